/*
 * Wraps POSIX descriptors and paths for reading, writing, locking and replacing host files. File
 * owns one descriptor, with -1 for none, and whole-file reading and replacing are built on it.
 * Replacement goes through a temporary file beside the target and a rename, so a reader finds
 * either the old content or the new. NameLock locks one byte of a shared lock file per name.
 * Failures mostly leave their reason in errno, which last_error turns into text.
 */
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host_file.h"

namespace host_file {

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // Its own descriptor is closed first, or it would leak; the other object then gives up its
    // number, so that its close() cannot shut the file now held here.
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool File::open_read(const std::string& path) {
  close();
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd_ >= 0;
}

bool File::create_new(const std::string& path, unsigned mode) {
  close();
  // O_EXCL refuses a name already taken, even by a link. The file starts as 0600, so nobody else
  // can open it in the moment before fchmod sets the final mode.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) return false;
  fchmod(fd_, mode);  // the configured mode, whatever the umask
  return true;
}

bool File::open_resume(const std::string& path, uint64_t keep) {
  close();
  fd_ = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat st;
  // The type is checked before anything is cut. Truncating does not move the file position, hence
  // the seek: with keep 1000, bytes 0 to 999 stay and the next write lands at 1000.
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd_, static_cast<off_t>(keep)) != 0 ||
      lseek(fd_, static_cast<off_t>(keep), SEEK_SET) < 0) {
    close();
    return false;
  }
  return true;
}

// May deliver fewer bytes than asked for; 0 is the end of the file and a negative count a failure,
// with errno set.
long File::read(void* buffer, size_t size) {
  for (;;) {
    ssize_t n = ::read(fd_, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

bool File::write(const void* bytes, size_t size) {
  const char* at = static_cast<const char*>(bytes);
  while (size > 0) {
    // One call may take only part of the bytes, so the loop goes on from where it stopped. After a
    // failure the part already written stays in the file.
    ssize_t n = ::write(fd_, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool File::seek(uint64_t offset) { return lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0; }

bool File::sync() { return fsync(fd_) == 0; }

void File::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Status status_of(const std::string& path) {
  Status status;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return status;
  // For a link that leads somewhere, stat overwrites st, so type, size, time and mode are the
  // target's.
  if (S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0) {
    status.exists = true;  // a dangling link still takes the name
    return status;
  }
  status.exists = true;
  status.regular = S_ISREG(st.st_mode);
  status.directory = S_ISDIR(st.st_mode);
  status.size = static_cast<uint64_t>(st.st_size);
  status.mtime = st.st_mtime;
  status.mode = st.st_mode & 07777;
  return status;
}

bool remove_file(const std::string& path) { return unlink(path.c_str()) == 0; }

// Moves a file without ever replacing the target. The check and the rename are one step in the
// kernel, so no other process can take the name in between.
Moved rename_new(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Moved::Done;
  if (errno == EEXIST) return Moved::TargetExists;
  // File systems without the flag: a hard link refuses an existing target
  // as well, where a plain rename would replace it.
  if (errno != EINVAL && errno != ENOSYS) return Moved::Failed;
  // Until the unlink below, the file has both names.
  if (link(from.c_str(), to.c_str()) != 0) return errno == EEXIST ? Moved::TargetExists : Moved::Failed;
  unlink(from.c_str());
  return Moved::Done;
}

// Must be called before anything else that may change errno.
std::string last_error() { return std::strerror(errno); }

namespace {

// FNV-1a: stable across runs and builds, as the processes that share the
// lock file need.
uint64_t name_hash(const std::string& name) {
  uint64_t hash = 14695981039346656037ull;
  // The unsigned char keeps bytes above 127 from being sign-extended, and the product wraps modulo
  // 2^64, which is part of the hash.
  for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

bool lock_record(int fd, uint64_t byte, short type) {
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = static_cast<off_t>(byte);
  request.l_len = 1;
  int result;
  // F_OFD_SETLK does not wait: a byte locked elsewhere fails at once. The lock belongs to the open
  // description, so two opens in one process exclude each other, and the byte may lie past the end
  // of the file.
  do result = fcntl(fd, F_OFD_SETLK, &request);
  while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace

NameLock::Outcome NameLock::try_take(const std::string& lock_file, const std::string& name, unsigned mode) {
  release();
  int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return Outcome::Failed;
  // Far below the largest offset, so that the byte after it exists too.
  const uint64_t byte = name_hash(name) >> 2;
  if (!lock_record(fd, byte, F_WRLCK)) {
    // Closing may change errno, which decides the outcome and may still be asked for through
    // last_error.
    const int error = errno;
    ::close(fd);
    errno = error;
    return error == EAGAIN || error == EACCES ? Outcome::Busy : Outcome::Failed;
  }
  fd_ = fd;
  byte_ = byte;
  return Outcome::Taken;
}

void NameLock::release() {
  if (fd_ < 0) return;
  // The lock file itself is left in place: if it were removed, one process could hold the old file
  // and another a new one of the same name, both believing they have the lock.
  lock_record(fd_, byte_, F_UNLCK);
  ::close(fd_);
  fd_ = -1;
}

bool read_whole(const std::string& path, std::string& content) {
  File file;
  if (!file.open_read(path)) return false;
  // A failed open leaves content as it was; a failed read leaves the part read so far.
  content.clear();
  char buffer[16384];
  for (;;) {
    long n = file.read(buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) return true;
    content.append(buffer, static_cast<size_t>(n));
  }
}

bool replace_whole(const std::string& path, const std::string& content, unsigned mode, bool durable) {
  // The same directory means the same file system, which rename needs; the process number keeps
  // two processes off each other's temporary file.
  std::string temporary = path + ".tmp" + std::to_string(getpid());
  // A leftover of this name would make create_new fail.
  unlink(temporary.c_str());
  File file;
  if (!file.create_new(temporary, mode)) return false;
  bool ok = file.write(content.data(), content.size()) && (!durable || file.sync());
  file.close();
  if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;  // for last_error(), not the cleanup's
    unlink(temporary.c_str());
    errno = error;
    return false;
  }
  return true;
}

bool replace_keeping_owner(const std::string& path, const std::string& content, unsigned withheld,
                           const std::function<bool(const std::string& written)>& check, std::string& error) {
  struct stat old;
  // lstat does not follow links: the rename would replace a link itself and not the file behind
  // it.
  if (lstat(path.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) {
    error = path + " is not a regular file";
    return false;
  }
  const std::string temporary = path + ".tmp" + std::to_string(getpid());
  unlink(temporary.c_str());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = temporary + " cannot be created: " + std::strerror(errno);
    return false;
  }
  // Builds the message before the cleanup can change errno. It closes fd, so it serves only as
  // long as fd is open; the later steps clean up by themselves.
  auto fail = [&](const std::string& what) {
    error = what + ": " + std::strerror(errno);
    ::close(fd);
    unlink(temporary.c_str());
    return false;
  };
  // Owner and group first: a change of owner may clear mode bits.
  struct stat made;
  if (fstat(fd, &made) != 0) return fail(temporary + " cannot be examined");
  if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0)
    return fail(path + "'s owner and group cannot be kept");
  // With an old mode of 0664 and 0020 withheld, the new file gets 0644. Unlike open, fchmod is not
  // subject to the umask.
  if (fchmod(fd, (old.st_mode & 07777) & ~withheld) != 0) return fail(path + "'s mode cannot be kept");
  for (size_t done = 0; done < content.size();) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(temporary + " cannot be written");
    done += static_cast<size_t>(n);
  }
  // The content must be on disk before the rename, or a crash could leave the name with an
  // incomplete file.
  if (fsync(fd) != 0) return fail(temporary + " cannot be written");
  ::close(fd);
  // Runs while the old file is still in place, so a refusal costs only the temporary one. A reason
  // that check has put into error is kept.
  if (!check(temporary)) {
    unlink(temporary.c_str());
    if (error.empty()) error = temporary + " did not read back as written";
    return false;
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    error = path + " cannot be replaced: " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  // The rename itself reaches the disk with its directory.
  const size_t slash = path.find_last_of('/');
  // "a" gives ".", "/a" gives "/", and "/srv/a" gives "/srv".
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // By now the replacement has happened, so a directory that cannot be opened or synced does not
  // turn the result into a failure.
  if (dir_fd >= 0) {
    fsync(dir_fd);
    ::close(dir_fd);
  }
  return true;
}

std::string resolved(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// Compares both paths with links resolved, so a link inside root that leads out of it does not
// count as below. The root itself does, and a root that cannot be resolved holds nothing.
bool lies_below(const std::string& path, const std::string& root) {
  std::string real_root = resolved(root);
  if (real_root.empty()) return false;
  std::string real = resolved(path);
  if (real.empty()) {
    // A file yet to be made: its directory decides, and the name itself
    // must not be a link that points elsewhere.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) return false;
    size_t slash = path.find_last_of('/');
    real = resolved(slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash));
    if (real.empty()) return false;
  }
  // The root "/" needs its own case, since the test below looks for a '/' after the prefix and
  // "/srv" has an 's' there.
  if (real_root == "/") return true;
  return real == real_root || (real.size() > real_root.size() && real.compare(0, real_root.size(), real_root) == 0 &&
                               real[real_root.size()] == '/');
}

bool change_directory(const std::string& path) { return chdir(path.c_str()) == 0; }

void set_environment(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

}  // namespace host_file
