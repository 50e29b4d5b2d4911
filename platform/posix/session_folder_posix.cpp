#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/session_folder.h"

namespace session_folder {

namespace {

// A folder is "session.XXXXXX" as mkdtemp makes it; its lock file's name
// has a dot, so no state file (a callsign) and no USRINFO.DAT is ever it.
constexpr const char* kPrefix = "session.";
constexpr const char* kLockName = "SESSION.LCK";

int open_directory(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The parent, open: made when missing, and refused when another user could
// put or replace entries in it.  The descriptor is also the lock between
// sessions that make folders (shared) and a sweep (exclusive), so that a
// sweep never takes a folder whose lock is yet to be taken.
int open_parent(const std::string& parent, std::string& error) {
  if (mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "the sessions folder " + parent + " cannot be made: " + std::strerror(errno);
    return -1;
  }
  int fd = open_directory(parent);
  if (fd < 0) {
    error = "the sessions folder " + parent + " cannot be opened: " + std::strerror(errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 022) != 0) {
    close(fd);
    error = "the sessions folder " + parent + " is not this user's alone (owner, or writable by others)";
    return -1;
  }
  return fd;
}

void lock(int fd, int operation) {
  while (flock(fd, operation) != 0 && errno == EINTR) {
  }
}

}  // namespace

bool Folder::create(const std::string& parent, std::string& error) {
  remove();
  int parent_fd = open_parent(parent, error);
  if (parent_fd < 0) return false;
  lock(parent_fd, LOCK_SH);
  std::string name = parent + "/" + kPrefix + "XXXXXX";
  bool made = mkdtemp(name.data()) != nullptr;
  if (!made) {
    error = "no session folder can be made in " + parent + ": " + std::strerror(errno);
  } else {
    path_ = name;
    lock_fd_ = open((path_ + "/" + kLockName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock_fd_ < 0) {
      error = "the session folder " + path_ + " takes no lock: " + std::strerror(errno);
      made = false;
    } else {
      lock(lock_fd_, LOCK_EX);
    }
  }
  close(parent_fd);
  if (!made) remove();
  return made;
}

void Folder::remove() {
  if (!path_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    path_.clear();
  }
  if (lock_fd_ >= 0) close(lock_fd_);
  lock_fd_ = -1;
}

int sweep(const std::string& parent) {
  std::string error;
  int parent_fd = open_parent(parent, error);
  if (parent_fd < 0) return 0;
  if (flock(parent_fd, LOCK_EX | LOCK_NB) != 0) {
    close(parent_fd);
    return 0;
  }
  std::vector<std::string> stale;
  const int listing_fd = fcntl(parent_fd, F_DUPFD_CLOEXEC, 0);
  DIR* listing = listing_fd < 0 ? nullptr : fdopendir(listing_fd);
  if (!listing && listing_fd >= 0) close(listing_fd);
  if (listing) {
    while (const dirent* entry = readdir(listing)) {
      if (std::strncmp(entry->d_name, kPrefix, std::strlen(kPrefix)) != 0) continue;
      struct stat st;
      if (fstatat(parent_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
      const std::string folder = parent + "/" + entry->d_name;
      int fd = open((folder + "/" + kLockName).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
      // Without its lock file the folder's maker died before it took the
      // lock: while folders are made no sweep runs.
      if (fd < 0 ? errno == ENOENT : flock(fd, LOCK_EX | LOCK_NB) == 0) stale.push_back(folder);
      if (fd >= 0) close(fd);
    }
    closedir(listing);
  }
  for (const std::string& folder : stale) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  close(parent_fd);
  return static_cast<int>(stale.size());
}

// A memory file system where the system has one: the files live no longer
// than their session, and the module puts its state file on the disk after
// every change, which with many users at once costs more than the run.
std::string default_parent() {
  struct stat st;
  const char* base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
  return std::string(base) + "/station-host-" + std::to_string(geteuid());
}

}  // namespace session_folder
