// Windows cannot replace a file that someone holds open, so a long reader
// reads a private copy in the temporary folder, deleted when it is closed.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string>

#include "platform/dos_files.h"

namespace dos {

FILE* open_snapshot(const char* path) {
  std::string host;
  if (!host_path(path, host)) return nullptr;
  char folder[MAX_PATH + 1];
  char copy[MAX_PATH + 1];
  DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length > MAX_PATH || GetTempFileNameA(folder, "LBL", 0, copy) == 0) return nullptr;
  if (!CopyFileA(host.c_str(), copy, FALSE)) {
    DeleteFileA(copy);
    return nullptr;
  }
  HANDLE handle = CreateFileA(copy, GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DeleteFileA(copy);
    return nullptr;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  FILE* stream = _fdopen(fd, "rb");
  if (!stream) _close(fd);
  return stream;
}

}  // namespace dos
