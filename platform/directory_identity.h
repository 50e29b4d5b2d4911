// Which directory a DOS path names on the host, past every symbolic link,
// junction and bind mount: a walk that must not go round a link loop, enter
// one directory twice, or follow a link out of the trees it was given tells
// directories apart by this, never by their names.
#pragma once

#include <cstdint>
#include <string>

namespace dos {

struct DirectoryIdentity {
  uint64_t volume = 0;   // the device (POSIX) or volume serial (Windows)
  uint64_t node = 0;     // the inode or file index on that volume
  std::string location;  // the host's own full path of it, links resolved

  bool same_directory(const DirectoryIdentity& other) const {
    return volume == other.volume && node == other.node;
  }
};

// False when the path names no directory or its directory cannot be reached.
// Without `with_location` the location is left empty, where the caller
// knows already that it lies within what it walks (a directory listed by
// its parent, not through a link): the volume and node alone cost less.
bool identify_directory(const char* dos_path, DirectoryIdentity& out, bool with_location = true);

// True when `inner` is `outer` or lies below it on the host, as the resolved
// locations say.
bool lies_within(const DirectoryIdentity& inner, const DirectoryIdentity& outer);

}  // namespace dos
