// canonical_path on Win32: the final path Windows gives an open handle of
// the part that exists, every symbolic link and junction followed.
#include "platform/canonical_path.h"

#include <windows.h>

#include <string>

#include "platform/dos_files.h"

namespace dos {

namespace {

std::wstring wide_of(const std::string& oem) {
  int n = MultiByteToWideChar(CP_OEMCP, 0, oem.data(), static_cast<int>(oem.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_OEMCP, 0, oem.data(), static_cast<int>(oem.size()), out.data(), n);
  return out;
}

bool oem_of(const std::wstring& wide, std::string& out) {
  if (wide.empty()) return false;
  BOOL used_default = FALSE;
  int length = static_cast<int>(wide.size());
  int n = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr, 0, nullptr,
                              &used_default);
  if (n <= 0 || used_default) return false;
  out.resize(static_cast<size_t>(n));
  WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide.data(), length, out.data(), n, nullptr,
                      &used_default);
  return !used_default;
}

// The final path of an existing file or directory, "X:\...", or false.
bool final_path_of(const std::wstring& path, std::wstring& out) {
  // No access asked for: only the name is wanted.  Backup semantics let a
  // directory open.
  HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  std::wstring buffer(MAX_PATH + 1, L'\0');
  DWORD n = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n >= buffer.size()) {
    buffer.assign(n + 1, L'\0');
    n = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  CloseHandle(handle);
  if (n == 0 || n >= buffer.size()) return false;
  buffer.resize(n);
  // "\\?\C:\..." for a drive; "\\?\UNC\..." (a share) lies on no drive.
  if (buffer.rfind(L"\\\\?\\", 0) == 0) buffer.erase(0, 4);
  if (buffer.size() < 3 || buffer[1] != L':' || buffer[2] != L'\\') return false;
  out = buffer;
  return true;
}

}  // namespace

bool canonical_path(const char* dos_path, std::string& out) {
  std::string host;
  if (!host_path(dos_path, host) || host.size() < 3 || host[1] != ':') return false;
  std::wstring existing = wide_of(host), missing, real;
  while (!final_path_of(existing, real)) {
    DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return false;
    // An entry that is there but leads nowhere (a broken link or junction):
    // what would be made through it lies wherever it points.
    if (GetFileAttributesW(existing.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    size_t cut = existing.find_last_of(L'\\');
    if (cut == std::wstring::npos || cut < 2 || existing.size() <= 3) return false;
    missing.insert(0, existing, cut, std::wstring::npos);
    existing.erase(cut == 2 ? 3 : cut);
  }
  if (real.size() > 3 && real.back() == L'\\') real.pop_back();
  if (real.size() == 3 && !missing.empty()) real.pop_back();  // "C:\" + "\X"
  real += missing;
  return oem_of(real, out);
}

}  // namespace dos
