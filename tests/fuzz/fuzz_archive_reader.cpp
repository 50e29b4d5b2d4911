// An archive as an uploader could send it: whatever the bytes, the walk ends
// within its bounds, the description is a clean label or nothing, and the
// viewer's list sends no control byte but its line ends to the link.
#include <string>

#include "archive/contents_list.h"
#include "archive/file_id.h"
#include "labels/label_file.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_station.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::station_root() + "/pg/FUZZ.ARC";
  fuzz::write_file("pg/FUZZ.ARC", data, size);
  constexpr archive_walk::Limits kSmall = {1 << 20, 200, std::chrono::seconds(5)};

  std::string description = file_id::archive_description(path, kSmall);
  FUZZ_CHECK(description.size() <= static_cast<size_t>(labels::kLabelWidth));
  FUZZ_CHECK(description.empty() || (description.front() != ' ' && description.back() != ' '));
  for (unsigned char c : description) FUZZ_CHECK(c >= 0x20 && c != 0x7F);

  std::string list;
  contents_list::write(path, "FUZZ.ARC", kSmall, [&](std::string_view bytes) { list += bytes; });
  FUZZ_CHECK(!list.empty());
  for (size_t i = 0; i < list.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(list[i]);
    if (c == '\r') FUZZ_CHECK(i + 1 < list.size() && list[i + 1] == '\n');
    else if (c == '\n') FUZZ_CHECK(i > 0 && list[i - 1] == '\r');
    else FUZZ_CHECK(c >= 0x20 && c != 0x7F);
  }
  return 0;
}
