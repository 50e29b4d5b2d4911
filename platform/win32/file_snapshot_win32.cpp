// Windows cannot replace a file that someone holds open, so a long reader
// reads a private copy in the temporary folder, deleted when it is closed.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string>

#include "platform/dos_files.h"
#include "platform/win32/win32_state.h"

namespace dos {

FILE* open_snapshot(const char* path) {
  std::string host;
  if (!host_path(path, host)) return nullptr;
  char folder[MAX_PATH + 1];
  char copy[MAX_PATH + 1];
  DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length > MAX_PATH || GetTempFileNameA(folder, "LBL", 0, copy) == 0) return nullptr;
  // Copied by hand rather than by CopyFile: every read must succeed, so that
  // a file that cannot be read never passes for an empty one.
  HANDLE source = CreateFileA(host.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  HANDLE handle = CreateFileA(copy, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  bool copied = source != INVALID_HANDLE_VALUE && handle != INVALID_HANDLE_VALUE;
  static char buffer[1 << 16];
  for (DWORD got = 0; copied;) {
    copied = ReadFile(source, buffer, sizeof buffer, &got, nullptr) != 0;
    if (!copied || got == 0) break;
    DWORD put = 0;
    copied = WriteFile(handle, buffer, got, &put, nullptr) != 0 && put == got;
  }
  copied = copied && SetFilePointer(handle, 0, nullptr, FILE_BEGIN) == 0;
  if (source != INVALID_HANDLE_VALUE) CloseHandle(source);
  if (!copied) {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);  // deletes the copy
    DeleteFileA(copy);
    return nullptr;
  }
  return read_stream_of(handle);
}

long read_stream_at(FILE* stream, uint64_t offset, void* buffer, size_t size) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (handle == INVALID_HANDLE_VALUE) return -1;
  // The offset rides in the OVERLAPPED block: a read of a synchronous handle
  // so is one step, which other threads' reads cannot come between.  Reads
  // of at most 1 GiB each, until the count asked for or the end.
  unsigned char* into = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < size) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset + done);
    at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    DWORD got = 0;
    const size_t left = size - done;
    const DWORD asked = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    if (!ReadFile(handle, into + done, asked, &got, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return static_cast<long>(done);
}

}  // namespace dos
