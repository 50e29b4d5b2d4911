// An archive's own description: the first line with text of the
// FILE_ID.DIZ (or DESC.SDI) at its top level, made a label.
#pragma once

#include <string>

#include "archive/archive_walk.h"

namespace file_id {

// Bounds for one archive: a rebuild reads every new one, so they are kept
// far below what the viewer allows.
constexpr archive_walk::Limits kLimits = {
    .unpacked_bytes = uint64_t{64} << 20,
    .members = 20000,
    .time = std::chrono::seconds(2),
};

// The most of a description file read: its first line with text is all
// that is wanted.
constexpr size_t kReadLimit = 16 * 1024;

// Whether a member's name is a description file at the archive's top level:
// FILE_ID.DIZ or DESC.SDI in any letter case, "./" before it allowed,
// nothing else (a folder, a path that climbs or starts at a root).
bool is_description_file(const std::string& member_name);

// The archive's description; empty when the file is no archive, holds no
// description file at its top level, its first one gives no text, or the
// archive is damaged or passes a bound before the description is read
// whole (then no description rather than a wrong one).
std::string archive_description(const std::string& host_path,
                                const archive_walk::Limits& limits = kLimits);

}  // namespace file_id
