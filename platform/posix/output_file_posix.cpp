#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <new>

#include "platform/posix/path_lookup.h"
#include "platform/posix/positional_write.h"

namespace dos {

namespace {

constexpr size_t kBlockSize = 256 * 1024;
// The copy goes to the disk while it is made, a piece at a time, so that
// the sync at the end has little left to wait for (measured: a fifth off a
// 128 MB copy and sync).
constexpr uint64_t kWritebackPiece = 8u << 20;
constexpr std::align_val_t kBlockAlignment{4096};

int descriptor(long long handle) { return static_cast<int>(handle); }

// Asks the host to start writing a piece to the disk, without waiting: the
// sync later waits for it and reports what failed.
void start_writeback(int fd, uint64_t from, uint64_t length) {
#if defined(__linux__)
  sync_file_range(fd, static_cast<off64_t>(from), static_cast<off64_t>(length), SYNC_FILE_RANGE_WRITE);
#else
  (void)fd, (void)from, (void)length;
#endif
}

// The copy through an aligned buffer, from byte `done` on.
int64_t block_copy(int in, int out, uint64_t done, uint64_t limit) {
  unsigned char* buffer = static_cast<unsigned char*>(::operator new(kBlockSize, kBlockAlignment));
  int64_t result = -1;
  for (;;) {
    if (done >= limit) {
      result = static_cast<int64_t>(done);
      break;
    }
    size_t wanted = static_cast<size_t>(std::min<uint64_t>(kBlockSize, limit - done));
    ssize_t n = ::pread(in, buffer, wanted, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (n == 0) {
      result = static_cast<int64_t>(done);
      break;
    }
    if (!write_all_at(out, buffer, static_cast<size_t>(n), done)) break;
    done += static_cast<uint64_t>(n);
    if (done % kWritebackPiece == 0) start_writeback(out, done - kWritebackPiece, kWritebackPiece);
  }
  ::operator delete(buffer, kBlockAlignment);
  return result;
}

#if defined(__linux__)
// What the kernel answers when it will not copy between these two files
// (another file system, an old kernel, a file system without the call):
// the bytes then come through this process instead.
bool copy_refused(int error) {
  return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP || error == ENOTSUP;
}
#endif

// The refusals of DOS before a file is written: none for a directory and,
// whoever runs the program, none for a read-only file.  `exists` tells
// whether it is there.
bool may_write(const Resolved& r, bool& exists) {
  struct stat st;
  exists = !r.missing && stat(r.host.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (exists && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
    errno = EACCES;
    return false;
  }
  return true;
}

}  // namespace

bool OutputFile::create(const char* dos_path) {
  close();
  Resolved r;
  bool exists = false;
  if (!resolve_dos_path(dos_path, r) || r.root || !may_write(r, exists)) return false;
  int fd = ::open(r.host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  if (!exists) directory_changed(r.parent);
  handle_ = fd;
  return true;
}

bool OutputFile::open_for_update(const char* dos_path, bool& created) {
  close();
  created = false;
  Resolved r;
  bool exists = false;
  if (!resolve_dos_path(dos_path, r) || r.root || !may_write(r, exists)) return false;
  int fd = ::open(r.host.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  if (!exists) directory_changed(r.parent);
  created = !exists;
  handle_ = fd;
  return true;
}

int64_t OutputFile::copy_from(InputFile& source, uint64_t limit) {
  if (!is_open() || !source.is_open()) return -1;
  int in = descriptor(source.handle_), out = descriptor(handle_);
  uint64_t done = 0;
#if defined(__linux__)
  while (done < limit) {
    size_t wanted = static_cast<size_t>(std::min<uint64_t>(limit - done, kWritebackPiece));
    loff_t in_at = static_cast<loff_t>(done), out_at = static_cast<loff_t>(done);
    ssize_t n = copy_file_range(in, &in_at, out, &out_at, wanted, 0);
    if (n > 0) {
      start_writeback(out, done, static_cast<uint64_t>(n));
      done += static_cast<uint64_t>(n);
      continue;
    }
    // Nothing copied at the very start may also be a file whose size the
    // kernel does not know (some special file systems): the reads tell.
    if (n == 0 && done > 0) return static_cast<int64_t>(done);
    if (n == 0) break;
    if (errno == EINTR) continue;
    if (!copy_refused(errno)) return -1;
    break;
  }
#endif
  return block_copy(in, out, done, limit);
}

int64_t OutputFile::copy_through_buffer(InputFile& source, uint64_t limit) {
  if (!is_open() || !source.is_open()) return -1;
  return block_copy(descriptor(source.handle_), descriptor(handle_), 0, limit);
}

bool OutputFile::write_at(uint64_t offset, const void* buffer, size_t size) {
  return is_open() && offset <= static_cast<uint64_t>(LLONG_MAX) &&
         write_all_at(descriptor(handle_), static_cast<const unsigned char*>(buffer), size, offset);
}

bool OutputFile::flush_to_disk() {
  if (!is_open()) return false;
  // Pipes and devices cannot be synced; they hold nothing to lose on the disk.
  return fsync(descriptor(handle_)) == 0 || errno == EINVAL || errno == EROFS;
}

bool OutputFile::close() {
  if (!is_open()) return true;
  int fd = descriptor(handle_);
  handle_ = kNoHandle;
  return ::close(fd) == 0;
}

}  // namespace dos
