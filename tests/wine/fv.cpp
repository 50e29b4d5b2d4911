// A stand-in for the archive viewer in the Wine lane: prints the name it was
// found under and every argument it received, each in brackets, with a bare
// LF, so that a test sees how the module's command line was split.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  char module[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, module, sizeof module);
  const char* name = module;
  for (DWORD i = 0; i < n; ++i)
    if (module[i] == '\\' || module[i] == '/') name = module + i + 1;
  std::printf("%s", name);
  for (int i = 1; i < argc; ++i) std::printf("[%s]", argv[i]);
  std::printf("\n");
  return 0;
}
