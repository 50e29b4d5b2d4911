// The one door to libarchive: an archive's members, one after another, with
// bounds on the work a hostile file can cause.  The viewer's listing and an
// archive's own description are both built on it.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace archive_walk {

// The archive kinds a station meets: ZIP, LHA/LZH, RAR, 7z and tar, a tar
// inside gzip, and a lone gzip-compressed file.
struct Limits {
  uint64_t unpacked_bytes;          // decompressed data, summed over the walk
  uint32_t members;                 // members looked at
  std::chrono::milliseconds time;   // from the open to the end of the walk
};

struct Member {
  // Code page 437 bytes, control characters shown as '?'; a name that the
  // archive does not give is "?".
  std::string name;
  uint64_t size = 0;
  bool size_known = false;
  std::time_t modified = 0;
  bool modified_known = false;
  bool directory = false;
  std::string_view format;  // as Result::format
};

enum class End {
  Complete,      // every member seen (or the visitor stopped the walk)
  Missing,       // no such file
  Unreadable,    // the file cannot be opened or read
  NotArchive,    // a file of no kind read here
  Damaged,       // the archive ends or breaks before its last member
  OverLimit,     // a bound of Limits was reached
};

struct Result {
  End end = End::Complete;
  std::string format;  // "ZIP", "LHA", "RAR", "7-Zip", "tar", "gzip"; empty when not an archive
  uint32_t members = 0;
};

// Reads the data of the member being visited; see read_member.
class MemberData;

// Called for each member in archive order; false ends the walk (as Complete).
using Visitor = std::function<bool(const Member&, MemberData&)>;

// Walks the archive at a host path.
Result walk(const std::string& host_path, const Limits& limits, const Visitor& visit);

// Up to `size` bytes of the visited member's data from where the last call
// left off; 0 at its end.  -1 when the data cannot be read (damaged,
// encrypted, or a bound of the walk reached): the walk then ends with the
// matching End.
long read_member(MemberData& data, char* buffer, size_t size);

}  // namespace archive_walk
