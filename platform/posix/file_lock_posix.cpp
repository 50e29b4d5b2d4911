// Locks as open-file-description record locks: unlike classic fcntl locks
// they belong to the descriptor, so closing some other descriptor of the
// same file (the label file's reader, say) does not drop them, and two
// FileLock objects of one process exclude each other as two processes do.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/dos_files.h"
#include "platform/file_lock.h"
#include "platform/posix/positional_write.h"

namespace dos {

namespace {

#ifdef F_OFD_SETLK
constexpr int kSetLock = F_OFD_SETLK;
#else
constexpr int kSetLock = F_SETLK;  // systems without OFD locks: per process
#endif

long long now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void sleep_ms(long long ms) {
  timespec pause{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

bool lock_byte(int fd, int slot, short type) {
  struct flock request{};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = slot;
  request.l_len = 1;
  request.l_pid = 0;  // required to be 0 for OFD locks
  int result;
  do {
    result = fcntl(fd, kSetLock, &request);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

int open_lock_file(const char* host_path, bool* created) {
  *created = false;
  int fd = open(host_path, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0 || errno != ENOENT) return fd;
  fd = open(host_path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd >= 0) {
    *created = true;
    return fd;
  }
  // Another process created it a moment ago.
  if (errno == EEXIST) return open(host_path, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  return -1;
}

}  // namespace

bool FileLock::acquire_host_path(const char* host_lock_path, LockSlot slot, int timeout_ms) {
  release();
  busy_ = false;
  failure_.clear();
  bool created = false;
  int fd = open_lock_file(host_lock_path, &created);
  if (fd < 0) {
    failure_ = std::strerror(errno);
    return false;
  }
  // The case-matching listings must see the new lock file.
  if (created) forget_directory_cache();

  const int byte = static_cast<int>(slot);
  const long long deadline = now_ms() + (timeout_ms > 0 ? timeout_ms : 0);
  long long pause = 1;
  while (!lock_byte(fd, byte, F_WRLCK)) {
    bool busy = errno == EACCES || errno == EAGAIN;
    long long left = deadline - now_ms();
    if (!busy || left <= 0) {
      busy_ = busy;
      if (!busy) failure_ = std::strerror(errno);
      close(fd);
      return false;
    }
    // No fcntl waits with a time limit: poll, quickly at first, since a
    // writer holds the lock for one short step.
    sleep_ms(pause < left ? pause : left);
    if (pause < 20) pause *= 2;
  }
  handle_ = fd;
  slot_ = byte;
  // The holder before may have created, replaced or removed the files the
  // lock guards: the case-matching listings this process took before no
  // longer stand.
  forget_directory_cache();
  return true;
}

long FileLock::read_at(uint64_t offset, void* buffer, size_t size) {
  if (handle_ == kNoHandle || offset < kFirstStateByte) return -1;
  for (;;) {
    ssize_t n = pread(static_cast<int>(handle_), buffer, size, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

bool FileLock::write_at(uint64_t offset, const void* buffer, size_t size) {
  if (handle_ == kNoHandle || offset < kFirstStateByte) return false;
  return write_all_at(static_cast<int>(handle_), buffer, size, offset);
}

bool FileLock::flush_to_disk() {
  if (handle_ == kNoHandle) return false;
  return fsync(static_cast<int>(handle_)) == 0 || errno == EINVAL || errno == EROFS;
}

void FileLock::release() {
  if (handle_ == kNoHandle) return;
  int fd = static_cast<int>(handle_);
  lock_byte(fd, slot_, F_UNLCK);
  close(fd);
  handle_ = kNoHandle;
}

}  // namespace dos
