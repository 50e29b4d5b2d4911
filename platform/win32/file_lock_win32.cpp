// Locks as LockFileEx byte-range locks on one byte per slot.  Windows drops
// them when the handle closes, also when the process dies.
#include <windows.h>

#include <string>

#include "platform/dos_files.h"
#include "platform/file_lock.h"

namespace dos {

namespace {

bool lock_byte(HANDLE file, int slot) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(slot);
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where) != 0;
}

}  // namespace

bool FileLock::acquire_host_path(const char* host_lock_path, LockSlot slot, int timeout_ms) {
  release();
  busy_ = false;
  failure_.clear();
  // Everyone may read, write and even delete it meanwhile: the lock is on
  // the byte range, not on the file's opening.
  HANDLE file = CreateFileA(host_lock_path, GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    failure_ = "system error " + std::to_string(GetLastError());
    return false;
  }

  const int byte = static_cast<int>(slot);
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout_ms > 0 ? timeout_ms : 0);
  DWORD pause = 1;
  while (!lock_byte(file, byte)) {
    DWORD error = GetLastError();
    ULONGLONG now = GetTickCount64();
    if (error != ERROR_LOCK_VIOLATION || now >= deadline) {
      busy_ = error == ERROR_LOCK_VIOLATION;
      if (!busy_) failure_ = "system error " + std::to_string(error);
      CloseHandle(file);
      return false;
    }
    ULONGLONG left = deadline - now;
    Sleep(pause < left ? pause : static_cast<DWORD>(left));
    if (pause < 20) pause *= 2;
  }
  handle_ = reinterpret_cast<long long>(file);
  slot_ = byte;
  return true;
}

namespace {

OVERLAPPED at_offset(uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

}  // namespace

// The slots' bytes are locked, so that others' reads and writes of them
// would fail: the state starts behind them.
long FileLock::read_at(uint64_t offset, void* buffer, size_t size) {
  if (handle_ == kNoHandle || offset < kFirstStateByte) return -1;
  OVERLAPPED at = at_offset(offset);
  DWORD got = 0;
  DWORD wanted = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, wanted, &got, &at))
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  return static_cast<long>(got);
}

bool FileLock::write_at(uint64_t offset, const void* buffer, size_t size) {
  if (handle_ == kNoHandle || offset < kFirstStateByte) return false;
  const unsigned char* bytes = static_cast<const unsigned char*>(buffer);
  while (size > 0) {
    OVERLAPPED at = at_offset(offset);
    DWORD put = 0;
    DWORD wanted = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    if (!WriteFile(reinterpret_cast<HANDLE>(handle_), bytes, wanted, &put, &at) || put == 0) return false;
    bytes += put;
    size -= put;
    offset += put;
  }
  return true;
}

bool FileLock::flush_to_disk() {
  return handle_ != kNoHandle && FlushFileBuffers(reinterpret_cast<HANDLE>(handle_)) != 0;
}

void FileLock::release() {
  if (handle_ == kNoHandle) return;
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(slot_);
  UnlockFileEx(file, 0, 1, 0, &where);
  CloseHandle(file);
  handle_ = kNoHandle;
}

}  // namespace dos
