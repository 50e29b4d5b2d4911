// The orders the module leaves for the host in the last line of a reply that
// ends with status 3, and how the harness carries them out: W lists, YD
// "sends" a file into the downloads folder, YU "receives" one from the
// uploads folder, V types a text file, I shows the station, SYS has no
// operator's mode here.
#pragma once

#include <string>
#include <string_view>

#include "host/area_map.h"
#include "host/station_config.h"
#include "host/transcript.h"

namespace host {

enum class DirectiveKind { None, List, Download, Upload, Type, Info, Operator, Unknown };

struct Directive {
  DirectiveKind kind = DirectiveKind::None;
  std::string argument;  // the virtual path of W, YD, YU, V
  std::string line;      // the directive line as the module wrote it
};

struct SplitReply {
  std::string shown;  // the reply before the directive line
  Directive directive;
};

// Finds the directive: the last line that is not empty.  The reply before it
// is shown to the user; the directive itself is the host's business.
SplitReply split_directive(std::string_view reply);

// Downloads of at least this many bytes get progress lines.
constexpr uint64_t kProgressThreshold = 64 * 1024;

struct DirectiveContext {
  const StationConfig& config;
  const AreaMap& map;
  Transcript& out;
};

void carry_out(const Directive& directive, DirectiveContext& context);

// The station information of I, at the BBS prompt as in the file area.
void show_station_info(const StationConfig& config, Transcript& out);

// The plain listing that W shows, built from a directory search over a real
// DOS pattern; `shown` is the virtual pattern in its heading; an empty
// `whole_directory` listing shows its zero counts instead of "File not
// found".  Code page 437 bytes, CR LF line ends.
std::string directory_listing(const std::string& real_pattern, const std::string& shown, bool whole_directory);

}  // namespace host
