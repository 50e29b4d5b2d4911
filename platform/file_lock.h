// Advisory locks between the processes that share a station's files: many
// brimlo runs, the operator's sorvik and the station front, each of which may
// be killed at any moment.
//
// A lock lives in a small lock file beside what it guards ("YAPPLBL.LCK"
// beside "YAPPLBL.SYS").  The lock file is created when missing and never
// removed or truncated: removing it would let two processes lock two
// different files of one name.  Its content means nothing to the lock.
//
// One lock file holds independent slots, so that, for example, the one
// rebuild that may run at a time does not stop users from writing labels.
// A lock belongs to the FileLock object that took it and ends with it, also
// when the process dies: the system drops it then, so no stale lock can stay
// behind.  POSIX: open-file-description record locks on one byte per slot;
// Windows: LockFileEx on the same byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dos {

enum class LockSlot : int {
  Writer = 0,   // changing the guarded file: held for one short step
  Rebuild = 1,  // the one rebuild that may run at a time: held for its whole run
};

class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the slot exclusively in the lock file named by a DOS path, trying
  // again until timeout_ms milliseconds have passed (0: a single try).  Once
  // taken, the directory listings the process keeps are forgotten
  // (forget_directory_cache): the holder before may have changed the files.
  // False when the lock file can be neither opened nor created, or when the
  // slot stays taken by someone else.  An object holds one lock at a time;
  // a held one is released first.
  bool acquire(const char* dos_lock_path, LockSlot slot, int timeout_ms);
  // The same for a lock file named by a host path, for the station front,
  // which names the host's files itself.
  bool acquire_host_path(const char* host_lock_path, LockSlot slot, int timeout_ms);
  void release();
  bool held() const { return handle_ != kNoHandle; }
  // Why the last acquire failed: busy() when the slot stayed taken by
  // someone else; otherwise failure() gives the system's words for what
  // stopped the lock file's opening or locking (a permission, a missing
  // folder).
  bool busy() const { return busy_; }
  const std::string& failure() const { return failure_; }

  // The lock file's bytes from kFirstStateByte on, which the slots never
  // cover, for state that the holder keeps there for others to read (a
  // change counter, a journal).  Only while held.  read_at: the count read,
  // 0 beyond the end, -1 on an error; write_at writes all or fails;
  // flush_to_disk has the host put what was written on the disk.
  static constexpr unsigned kFirstStateByte = 8;
  long read_at(uint64_t offset, void* buffer, size_t size);
  bool write_at(uint64_t offset, const void* buffer, size_t size);
  bool flush_to_disk();

 private:
  static constexpr long long kNoHandle = -1;
  long long handle_ = kNoHandle;  // a descriptor on POSIX, a HANDLE on Windows
  int slot_ = 0;
  bool busy_ = false;
  std::string failure_;
};

}  // namespace dos
