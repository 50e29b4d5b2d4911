/*
 * Identifies a directory by its volume serial number and file index, which do not depend on the
 * path used to reach it, and tests containment by comparing final paths.
 */
#include <windows.h>

#include "platform/ascii.h"
#include "platform/directory_identity.h"
#include "platform/dos_files.h"

namespace dos {

bool identify_directory(const char* dos_path, DirectoryIdentity& out, bool with_location) {
  std::string host;
  if (!host_path(dos_path, host)) return false;
  // Backup semantics open a directory; the handle follows junctions and
  // links to the directory they lead to.
  HANDLE handle = CreateFileA(host.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  char final_path[MAX_PATH * 2];
  bool ok = GetFileInformationByHandle(handle, &info) != 0 && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  DWORD length = ok && with_location
                     ? GetFinalPathNameByHandleA(handle, final_path, sizeof final_path, FILE_NAME_NORMALIZED)
                     : 0;
  CloseHandle(handle);
  // A length at or above the buffer size means the path did not fit. Every failure returns before
  // out is touched.
  if (!ok || (with_location && (length == 0 || length >= sizeof final_path))) return false;
  out.volume = info.dwVolumeSerialNumber;
  out.node = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  out.location.assign(final_path, with_location ? length : 0);
  while (out.location.size() > 1 && out.location.back() == '\\') out.location.pop_back();
  return true;
}

// Both identities need with_location: two empty locations compare as equal and give true.
bool lies_within(const DirectoryIdentity& inner, const DirectoryIdentity& outer) {
  const std::string& a = inner.location;
  const std::string& b = outer.location;
  if (a.size() < b.size()) return false;
  // Windows names ignore letter case.
  for (size_t i = 0; i < b.size(); ++i)
    if (ascii::upper(a[i]) != ascii::upper(b[i])) return false;
  // A matching prefix must end at a component boundary: C:\A holds C:\A\B, but not C:\AB, where
  // the character after the prefix is B.
  return a.size() == b.size() || a[b.size()] == '\\' || b.back() == '\\';
}

}  // namespace dos
