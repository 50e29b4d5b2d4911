// A private folder for each session of the station front: the files of one
// connected user alone (his settings, his state file) lie there, apart from
// the station's files and from every other session's.  A live session holds
// a lock on a file in its folder; the folder of a session that was killed
// before it could remove it holds none, and the next session sweeps it.
// Linux only, like the front.
#pragma once

#include <string>

namespace session_folder {

class Folder {
 public:
  Folder() = default;
  ~Folder() { remove(); }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // Makes a new folder, mode 0700, in `parent` and holds its lock.
  // `parent` is made (mode 0700) when missing, and refused when it is not a
  // directory of this user's that nobody else may write into.  False with
  // the reason, naming the path.
  bool create(const std::string& parent, std::string& error);
  // Empty before create and after remove.
  const std::string& path() const { return path_; }
  // Removes the folder with all in it and lets its lock go; nothing when
  // there is none.
  void remove();

 private:
  std::string path_;
  int lock_fd_ = -1;
};

// Removes every folder in `parent` whose session holds its lock no more and
// gives how many.  It never waits: while another session sweeps or makes
// its folder this one passes, and a later session sweeps instead.  Only
// folders as Folder makes them are looked at, whatever else `parent` holds.
int sweep(const std::string& parent);

// The parent used when the configuration names none: a folder of this
// user's own on the system's memory file system (/dev/shm), else in its
// directory for temporary files.
std::string default_parent();

}  // namespace session_folder
