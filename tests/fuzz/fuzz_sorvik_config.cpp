// SORVIK.INI as an operator could write it.  The three value rules run over
// the lines straight from memory, and the file reader over the same bytes
// on disk must give what the rules give on the bytes as text mode reads
// them (CR dropped, nothing after a Ctrl-Z).
#include <cstring>
#include <string>

#include "platform/ascii.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_station.h"
#include "utility/sorvik_config.h"

namespace {

struct Lines {
  const std::string* text;
  size_t at = 0;
};

// fgets over a text: at most size - 1 characters, the line end kept.
char* next_line(void* context, char* buffer, int size) {
  Lines& lines = *static_cast<Lines*>(context);
  if (lines.at >= lines.text->size() || size < 2) return nullptr;
  int n = 0;
  while (n < size - 1 && lines.at < lines.text->size()) {
    char c = (*lines.text)[lines.at++];
    buffer[n++] = c;
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  return buffer;
}

bool upper_case(const char* text) {
  for (; *text; ++text)
    if (ascii::is_lower(*text)) return false;
  return true;
}

void check_config(const sorvik::SorvikConfig& config) {
  FUZZ_CHECK(std::memchr(config.label_directory, '\0', sizeof config.label_directory));
  size_t n = std::strlen(config.label_directory);
  FUZZ_CHECK(n > 0 && config.label_directory[n - 1] == '\\');
  FUZZ_CHECK(upper_case(config.label_directory));
  for (const auto& d : config.directories) {
    FUZZ_CHECK(!d.empty() && d.back() == '\\');
    FUZZ_CHECK(upper_case(d.c_str()));
  }
  FUZZ_CHECK(std::memchr(config.default_label, '\0', sizeof config.default_label));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::station_root();
  const std::string raw(reinterpret_cast<const char*>(data), size);

  // What text mode hands the reader.
  std::string text;
  for (char c : raw) {
    if (c == '\x1a') break;
    if (c != '\r') text += c;
  }
  // fgets stops at a zero byte's line as C strings do; the rules see the
  // line up to it, so compare only inputs without one.
  const bool comparable = text.find('\0') == std::string::npos;

  sorvik::SorvikConfig from_memory;
  Lines lines{&text};
  sorvik::ConfigStatus memory_status = sorvik::parse_config(next_line, &lines, from_memory);
  if (memory_status == sorvik::ConfigStatus::Ok) check_config(from_memory);

  fuzz::write_file("pg/SORVIK.INI", raw);
  sorvik::SorvikConfig from_file;
  sorvik::ConfigStatus file_status = sorvik::read_config("SORVIK.INI", from_file);
  FUZZ_CHECK(file_status != sorvik::ConfigStatus::CannotOpen);
  if (file_status == sorvik::ConfigStatus::Ok) check_config(from_file);
  if (comparable) {
    FUZZ_CHECK(file_status == memory_status);
    if (file_status == sorvik::ConfigStatus::Ok) {
      FUZZ_CHECK(std::strcmp(from_file.label_directory, from_memory.label_directory) == 0);
      FUZZ_CHECK(from_file.directories == from_memory.directories);
      FUZZ_CHECK(std::strcmp(from_file.default_label, from_memory.default_label) == 0);
    }
  }
  return 0;
}
