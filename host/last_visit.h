// "New since your last visit": the front remembers when each callsign last
// logged in (VISITS.DAT in the PG folder, replaced whole under its own
// lock) and tells a returning user how many files got their labels since,
// and which NEWS shows them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/area_paths.h"
#include "host/config.h"

namespace host {

constexpr const char* kVisitsFileName = "VISITS.DAT";
constexpr const char* kVisitsLockName = "VISITS.LCK";

// Records `now` as the callsign's visit and gives the one before; nothing
// for a first visit, or when the file cannot be read or written (a visit
// is then not remembered: the notice is a courtesy, never a reason to
// refuse the login).
std::optional<int64_t> record_visit(const StationConfig& config, const std::string& base_call, int64_t now);

// The files of the user's drives and P: whose records were stamped after
// `since` and that still exist, as NEWS finds them.
long files_new_since(const StationConfig& config, const AreaPaths& paths, int64_t since);

// What the user is told: the count and the NEWS that covers the time since
// the visit (at most the 30 days NEWS takes).
std::string last_visit_notice(long new_files, int64_t last_visit, int64_t now);

}  // namespace host
