// USRINFO.DAT as the host could write it, read by the settings reader.
#include <cstring>

#include "module/user_settings.h"
#include "platform/text_file.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_station.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::station_root();
  fuzz::write_file("pg/USRINFO.DAT", data, size);
  dos::TextFile file;
  FUZZ_CHECK(file.open("USRINFO.DAT", "r"));
  brimlo::UserSettings settings;
  brimlo::read_settings(file, settings);
  brimlo::derive_privileges(settings);

  FUZZ_CHECK(settings.drive_count >= 0 && settings.drive_count <= brimlo::kDriveSlots);
  FUZZ_CHECK(std::memchr(settings.personal_dir, '\0', sizeof settings.personal_dir));
  for (const auto& root : settings.drive_roots) FUZZ_CHECK(std::memchr(root, '\0', sizeof root));
  // Every root in use holds a word: US= counts only the words it stored.
  for (int i = 0; i < settings.drive_count; ++i) FUZZ_CHECK(settings.drive_roots[i][0] != '\0');
  FUZZ_CHECK(settings.privileged == ((settings.sy_bits & 2) != 0));
  FUZZ_CHECK(settings.dos_allowed == ((settings.sy_bits & 4) != 0));
  return 0;
}
