#include "utility/shown_paths.h"

#include "platform/dos_files.h"

namespace sorvik {

namespace {

bool g_show_host_paths = false;

}  // namespace

void show_host_paths(bool on) { g_show_host_paths = on; }

std::string shown_path(const char* dos_path) {
  std::string host;
  if (!g_show_host_paths || !dos::host_path(dos_path, host)) return dos_path;
  return std::string(dos_path) + " (" + host + ")";
}

}  // namespace sorvik
