// The DOS file services on a POSIX host: open, rename, delete, and the
// replace-whole steps beyond DOS.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos_files.h"
#include "platform/posix/path_lookup.h"

namespace dos {

namespace {

// True for modes that can change the file: "r+b" counts through its '+', "rb" does not.
bool writes(const char* mode) { return std::strpbrk(mode, "wa+") != nullptr; }

}  // namespace

FILE* open_file(const char* path, const char* mode) {
  Resolved r;
  if (!mode || !resolve_dos_path(path, r) || r.root) return nullptr;
  struct stat st;
  // Taken before fopen, which may create the file; afterwards there would be no telling whether
  // the directory gained a name.
  bool exists = !r.missing && stat(r.host.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return nullptr;
  }
  // DOS refuses to write a read-only file, whoever runs the program.
  if (exists && writes(mode) && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
    errno = EACCES;
    return nullptr;
  }
  FILE* file = std::fopen(r.host.c_str(), mode);
  if (file && !exists && writes(mode)) directory_changed(r.parent);
  return file;
}

bool rename_file(const char* from, const char* to) {
  Resolved source, target;
  if (!resolve_dos_path(from, source) || !resolve_dos_path(to, target)) return false;
  // DOS renames within one drive only.
  if (source.drive != target.drive || source.missing || source.root || target.root) return false;
  if (!target.missing) {
    // The same entry under another spelling is renamed to itself.
    if (target.host == source.host) return true;
    errno = EEXIST;
    return false;  // DOS never replaces an existing entry
  }
  // RENAME_NOREPLACE makes the check for an existing target and the rename one step. Where the
  // kernel or file system does not know the flag (ENOSYS, EINVAL), a separate check comes before a
  // plain rename. That check does not follow links, so a dangling link also counts as an existing
  // target.
  if (renameat2(AT_FDCWD, source.host.c_str(), AT_FDCWD, target.host.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (faccessat(AT_FDCWD, target.host.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0) return false;
    if (std::rename(source.host.c_str(), target.host.c_str()) != 0) return false;
  }
  directory_changed(source.parent);
  directory_changed(target.parent);
  return true;
}

bool delete_file(const char* path) {
  Resolved r;
  if (!resolve_dos_path(path, r) || r.missing || r.root) return false;
  struct stat st;
  // lstat judges the entry itself, so a link to a directory is removed as a link while a real
  // directory is refused.
  if (lstat(r.host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  // DOS deletes no read-only file.
  if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
    errno = EACCES;
    return false;
  }
  if (unlink(r.host.c_str()) != 0) return false;
  directory_changed(r.parent);
  return true;
}

bool flush_to_disk(FILE* stream) {
  // The stream's own buffer must reach the kernel first, since fsync covers only what the kernel
  // already has.
  if (!stream || std::fflush(stream) != 0) return false;
  // Pipes and devices cannot be synced; they hold nothing to lose on the disk.
  return fsync(fileno(stream)) == 0 || errno == EINVAL || errno == EROFS;
}

// Gives the contents a second name without ever replacing an existing target. A hard link is tried
// first, and a byte copy follows where linking is not possible, for instance across file systems.
bool link_or_copy_file(const char* from, const char* to) {
  Resolved source, target;
  if (!resolve_dos_path(from, source) || !resolve_dos_path(to, target) || source.missing || source.root || target.root) return false;
  if (!target.missing) return false;
  bool done = link(source.host.c_str(), target.host.c_str()) == 0;
  // After EEXIST or ENOENT a copy would fail as well, so only other errors lead to one.
  if (!done && errno != EEXIST && errno != ENOENT) {
    int in = open(source.host.c_str(), O_RDONLY | O_CLOEXEC);
    // O_EXCL makes the copy refuse a target that has appeared since the lookup. It also means that
    // a valid out is a file made by this call, which is why the cleanup below may unlink it.
    int out = in < 0 ? -1 : open(target.host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    done = out >= 0;
    char buffer[65536];
    while (done) {
      ssize_t n = read(in, buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        done = false;
        break;
      }
      // write may take less than it was offered: if 40000 of 65536 bytes go out, the next round
      // sends the remaining 25536.
      for (ssize_t written = 0; done && written < n;) {
        ssize_t w = write(out, buffer + written, static_cast<size_t>(n - written));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) done = false;
        else written += w;
      }
    }
    // Some file systems report a failed write only at close, so its result decides success too.
    if (out >= 0 && close(out) != 0) done = false;
    if (in >= 0) close(in);
    if (!done && out >= 0) unlink(target.host.c_str());
  }
  if (done) directory_changed(target.parent);
  return done;
}

// Unlike rename_file, this puts the source over an existing target. The rename is a single step,
// so a reader opening the target name gets either the old file or the new one.
bool replace_file(const char* from, const char* to) {
  Resolved source, target;
  if (!resolve_dos_path(from, source) || !resolve_dos_path(to, target)) return false;
  if (source.drive != target.drive || source.missing || source.root || target.root) return false;
  struct stat st;
  if (!target.missing && stat(target.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
  if (std::rename(source.host.c_str(), target.host.c_str()) != 0) return false;
  // Source and target may lie in different directories, and the listings of both have changed.
  directory_changed(source.parent);
  directory_changed(target.parent);
  return true;
}

}  // namespace dos
