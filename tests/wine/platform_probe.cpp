// Drives the DOS file services from its command line and prints what they
// answer, one line per step, so that one test can hold the Linux and the
// Win32 implementation to the same answers (platform_contract_test.cpp).
// Built natively and, by the Wine lane, with mingw-w64.
//
//   platform_probe STEP...   with STEP one of
//     find PATTERN ATTR   every entry: NAME/ATTR/SIZE
//     when PATTERN        the first entry's DOS date and time words
//     attr PATH           ATTR, or "no"
//     cd PATH | drive N | dir N | rename FROM TO | replace FROM TO
//     link FROM TO | delete PATH | create PATH | read PATH
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos_files.h"
#include "platform/text_file.h"

namespace {

const char* answer(bool ok) { return ok ? "ok" : "no"; }

void find(const char* pattern, const char* attributes) {
  dos::DirSearch search;
  if (!search.find_first(pattern, static_cast<uint8_t>(std::strtoul(attributes, nullptr, 16)))) {
    dos::out_printf("find %s: none\n", pattern);
    return;
  }
  dos::out_printf("find %s:", pattern);
  while (const dos::DirEntry* entry = search.find_next())
    dos::out_printf(" %s/%02X/%llu", entry->name.c_str(), entry->attributes,
                    static_cast<unsigned long long>(entry->size));
  dos::out_printf("\n");
}

void when(const char* pattern) {
  dos::DirSearch search;
  const dos::DirEntry* entry = search.find_first(pattern, 0x10) ? search.find_next() : nullptr;
  if (entry)
    dos::out_printf("when %s: %04X %04X\n", pattern, entry->date, entry->time);
  else
    dos::out_printf("when %s: none\n", pattern);
}

}  // namespace

int main(int argc, char** argv) {
  dos::init_platform();
  for (int i = 1; i < argc; ++i) {
    std::string step = argv[i];
    const char* a = i + 1 < argc ? argv[i + 1] : "";
    const char* b = i + 2 < argc ? argv[i + 2] : "";
    if (step == "find") {
      find(a, b);
      i += 2;
    } else if (step == "when") {
      when(a);
      i += 1;
    } else if (step == "attr") {
      uint8_t attributes = 0;
      if (dos::get_attributes(a, &attributes))
        dos::out_printf("attr %s: %02X\n", a, attributes);
      else
        dos::out_printf("attr %s: no\n", a);
      i += 1;
    } else if (step == "cd") {
      dos::out_printf("cd %s: %s\n", a, answer(dos::change_directory(a)));
      i += 1;
    } else if (step == "drive") {
      dos::out_printf("drive %s: %s\n", a, answer(dos::select_drive(std::atoi(a))));
      i += 1;
    } else if (step == "dir") {
      dos::out_printf("dir %s: [%s] current %d\n", a, dos::current_directory(std::atoi(a)).c_str(),
                      dos::current_drive());
      i += 1;
    } else if (step == "rename" || step == "replace" || step == "link") {
      bool ok = step == "rename"    ? dos::rename_file(a, b)
                : step == "replace" ? dos::replace_file(a, b)
                                    : dos::link_or_copy_file(a, b);
      dos::out_printf("%s %s %s: %s\n", step.c_str(), a, b, answer(ok));
      i += 2;
    } else if (step == "delete") {
      dos::out_printf("delete %s: %s\n", a, answer(dos::delete_file(a)));
      i += 1;
    } else if (step == "create") {
      dos::TextFile file;
      bool ok = file.open(a, "w") && file.printf("made\n") > 0 && file.close();
      dos::out_printf("create %s: %s\n", a, answer(ok));
      i += 1;
    } else if (step == "read") {
      dos::TextFile file;
      char line[128];
      bool ok = file.open(a, "r") && file.read_line(line, sizeof line);
      if (ok) line[std::strcspn(line, "\n")] = '\0';
      dos::out_printf("read %s: %s\n", a, ok ? line : "no");
      i += 1;
    } else {
      dos::out_printf("unknown step %s\n", step.c_str());
      return 2;
    }
  }
  dos::flush_output();
  return 0;
}
