// Files of the station front by host path: the config file it rewrites,
// the files a transfer reads and writes, with modes that the configuration
// gives and never the inherited umask.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace host_file {

// A file open by descriptor; closed with the object.
class File {
 public:
  File() = default;
  ~File() { close(); }
  File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool open_read(const std::string& path);
  // A new file only (never one that exists, nor through a symbolic link).
  bool create_new(const std::string& path, unsigned mode);
  // An existing regular file, for appending after `keep` bytes (the rest is
  // cut off).
  bool open_resume(const std::string& path, uint64_t keep);
  bool is_open() const { return fd_ >= 0; }
  // Gives the count, 0 at the end, -1 on error.
  long read(void* buffer, size_t size);
  bool write(const void* bytes, size_t size);
  bool seek(uint64_t offset);
  bool sync();
  void close();

 private:
  int fd_ = -1;
};

struct Status {
  bool exists = false;
  bool regular = false;
  bool directory = false;
  uint64_t size = 0;
  int64_t mtime = 0;  // seconds since 1970
  unsigned mode = 0;  // permission bits
};
Status status_of(const std::string& path);

bool remove_file(const std::string& path);

enum class Moved { Done, TargetExists, Failed };
// Gives `from` the name `to` in one step, and only while no file of that
// name exists: the target is never replaced, and no moment shows it half
// made.  Where the file system cannot rename that way, a hard link and the
// removal of the old name do it.
Moved rename_new(const std::string& from, const std::string& to);

// The system's words for why the last failed call here failed ("Permission
// denied"), for the log; ask at once, before anything else is called.
std::string last_error();

// One holder at a time for each of many names, across the processes of a
// station: one byte of a shared lock file, chosen by the name's hash, under
// a record lock of the open file description (so two NameLock objects of
// one process exclude each other too).  The system drops the lock when its
// holder dies.  Two names that share a byte (one chance in 2^62) only take
// turns.
class NameLock {
 public:
  enum class Outcome { Taken, Busy, Failed };
  NameLock() = default;
  ~NameLock() { release(); }
  NameLock(const NameLock&) = delete;
  NameLock& operator=(const NameLock&) = delete;

  // A single try.  Failed: the lock file can be neither opened nor made
  // with `mode` (last_error() says why); Busy: another holder has the name.
  Outcome try_take(const std::string& lock_file, const std::string& name, unsigned mode);
  void release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  uint64_t byte_ = 0;
};

// Reads a whole file; false when it cannot be read.
bool read_whole(const std::string& path, std::string& content);
// Replaces the file whole: a temporary file beside it, written, synced and
// renamed over it in one step, with `mode`.  `durable`: synced to disk
// first (a file rewritten before every use need not be).
bool replace_whole(const std::string& path, const std::string& content, unsigned mode, bool durable = true);

// Replaces a regular file whole where it lies; given the resolved path, a
// symbolic link to it stays a link and its target is replaced in the
// target's own directory.  The new file keeps the old one's owner, group
// and mode, less the permission bits `withheld`; it is written and synced
// beside the old one and must pass `check` (which reads it back by the path
// it is given) before it takes the old one's place in one step.  False with
// the reason when a step fails or `check` refuses; the old file then stays
// as it was.
bool replace_keeping_owner(const std::string& path, const std::string& content, unsigned withheld,
                           const std::function<bool(const std::string& written)>& check, std::string& error);

// The path with every symbolic link and ".." resolved; empty when it does
// not exist.
std::string resolved(const std::string& path);
// True when `path` (resolved, or its directory when the file is yet to be
// made) lies at or below the resolved `root`.
bool lies_below(const std::string& path, const std::string& root);

// Makes the directory the process's working directory.
bool change_directory(const std::string& path);

// Sets the process's environment variable (the drive table that the DOS
// services read).
void set_environment(const std::string& name, const std::string& value);

}  // namespace host_file
