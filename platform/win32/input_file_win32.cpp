#include "platform/input_file.h"

#include <windows.h>

#include <string>

#include "platform/dos_files.h"

namespace dos {

namespace {

HANDLE handle_of(long long value) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(value)); }

}  // namespace

bool InputFile::open(const char* dos_path) {
  close();
  std::string host;
  if (!host_path(dos_path, host)) return false;
  // Others may go on reading and writing it, as with a stdio stream.
  HANDLE handle = CreateFileA(host.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(handle);
    return false;
  }
  handle_ = static_cast<long long>(reinterpret_cast<intptr_t>(handle));
  return true;
}

long InputFile::read(void* buffer, size_t size) {
  if (!is_open()) return -1;
  // One call moves at most a DWORD of bytes; the caller asks again.
  DWORD wanted = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!ReadFile(handle_of(handle_), buffer, wanted, &got, nullptr)) return -1;
  return static_cast<long>(got);
}

long InputFile::read_at(uint64_t offset, void* buffer, size_t size) {
  if (!is_open()) return -1;
  DWORD wanted = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
  // On a handle opened without FILE_FLAG_OVERLAPPED the offset is taken
  // from here and the call still waits for its bytes.
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (!ReadFile(handle_of(handle_), buffer, wanted, &got, &at)) return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  return static_cast<long>(got);
}

bool InputFile::seek(uint64_t offset) {
  if (!is_open()) return false;
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(handle_of(handle_), distance, nullptr, FILE_BEGIN) != 0;
}

void InputFile::close() {
  if (!is_open()) return;
  CloseHandle(handle_of(handle_));
  handle_ = kNoHandle;
}

}  // namespace dos
