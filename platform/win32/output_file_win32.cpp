#include "platform/output_file.h"

#include <windows.h>

#include <algorithm>
#include <new>
#include <string>

#include "platform/dos_files.h"

namespace dos {

namespace {

constexpr DWORD kBlockSize = 256 * 1024;
constexpr std::align_val_t kBlockAlignment{4096};

HANDLE handle_of(long long value) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(value)); }

OVERLAPPED at_offset(uint64_t offset) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

bool write_all_at(HANDLE handle, const unsigned char* bytes, size_t size, uint64_t offset) {
  while (size > 0) {
    DWORD wanted = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    // On a handle opened without FILE_FLAG_OVERLAPPED the offset is taken
    // from here and the call still waits for its bytes.
    OVERLAPPED at = at_offset(offset);
    DWORD put = 0;
    if (!WriteFile(handle, bytes, wanted, &put, &at) || put == 0) return false;
    bytes += put;
    size -= put;
    offset += put;
  }
  return true;
}

// A directory and, as DOS does, a read-only file are not written.
bool may_write(DWORD attributes) {
  return attributes == INVALID_FILE_ATTRIBUTES ||
         !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
}

}  // namespace

bool OutputFile::create(const char* dos_path) {
  close();
  std::string host;
  if (!host_path(dos_path, host)) return false;
  DWORD attributes = GetFileAttributesA(host.c_str());
  if (!may_write(attributes)) return false;
  HANDLE handle = CreateFileA(host.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  if (attributes == INVALID_FILE_ATTRIBUTES) forget_directory_cache();
  handle_ = static_cast<long long>(reinterpret_cast<intptr_t>(handle));
  return true;
}

bool OutputFile::open_for_update(const char* dos_path, bool& created) {
  close();
  created = false;
  std::string host;
  if (!host_path(dos_path, host)) return false;
  DWORD attributes = GetFileAttributesA(host.c_str());
  if (!may_write(attributes)) return false;
  // Readers keep their handles meanwhile, and one may be replacing it.
  HANDLE handle = CreateFileA(host.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  created = GetLastError() != ERROR_ALREADY_EXISTS;
  if (created) forget_directory_cache();
  handle_ = static_cast<long long>(reinterpret_cast<intptr_t>(handle));
  return true;
}

// Windows copies through this process always: the copy calls of the host
// work on whole files by name, not on the start of an open one.
int64_t OutputFile::copy_from(InputFile& source, uint64_t limit) { return copy_through_buffer(source, limit); }

int64_t OutputFile::copy_through_buffer(InputFile& source, uint64_t limit) {
  if (!is_open() || !source.is_open()) return -1;
  HANDLE in = handle_of(source.handle_), out = handle_of(handle_);
  unsigned char* buffer = static_cast<unsigned char*>(::operator new(kBlockSize, kBlockAlignment));
  uint64_t done = 0;
  int64_t result = -1;
  for (;;) {
    if (done >= limit) {
      result = static_cast<int64_t>(done);
      break;
    }
    DWORD wanted = static_cast<DWORD>(std::min<uint64_t>(kBlockSize, limit - done));
    OVERLAPPED at = at_offset(done);
    DWORD got = 0;
    if (!ReadFile(in, buffer, wanted, &got, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) result = static_cast<int64_t>(done);
      break;
    }
    if (got == 0) {
      result = static_cast<int64_t>(done);
      break;
    }
    if (!write_all_at(out, buffer, got, done)) break;
    done += got;
  }
  ::operator delete(buffer, kBlockAlignment);
  return result;
}

bool OutputFile::write_at(uint64_t offset, const void* buffer, size_t size) {
  return is_open() && write_all_at(handle_of(handle_), static_cast<const unsigned char*>(buffer), size, offset);
}

bool OutputFile::flush_to_disk() {
  if (!is_open()) return false;
  HANDLE handle = handle_of(handle_);
  // Pipes and devices hold nothing to lose on the disk.
  if (GetFileType(handle) != FILE_TYPE_DISK) return true;
  return FlushFileBuffers(handle) != 0;
}

bool OutputFile::close() {
  if (!is_open()) return true;
  HANDLE handle = handle_of(handle_);
  handle_ = kNoHandle;
  return CloseHandle(handle) != 0;
}

}  // namespace dos
