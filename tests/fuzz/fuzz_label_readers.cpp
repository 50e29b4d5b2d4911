// The label file as a damaged disk or a foreign writer could leave it, read
// by every reader: the record reader and the circular lookup, LIST, NEWS
// and FIND, and LABEL's update-or-append.
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "labels/label_file.h"
#include "labels/record_blocks.h"
#include "module/commands.h"
#include "module/user_settings.h"
#include "module/virtual_path.h"
#include "platform/dos_files.h"
#include "platform/text_file.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_station.h"

namespace {

size_t host_size(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return static_cast<size_t>(in.tellg());
}

// Runs one handler with its words, as the interpreter would.
void run(brimlo::ExitStatus (*handler)(brimlo::Session&, brimlo::Arguments), brimlo::Session session,
         std::vector<std::string> words) {
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  try {
    handler(session, brimlo::Arguments{static_cast<int>(argv.size()), argv.data()});
  } catch (const brimlo::RunEnded& ended) {
    FUZZ_CHECK(ended.status == brimlo::ExitStatus::BbsPrompt);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = fuzz::station_root();
  const size_t whole = size / labels::kRecordSize;

  // The record reader and the lookup, straight over the bytes.
  if (size > 0) {
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    FUZZ_CHECK(file);
    labels::LabelRecord record;
    size_t count = 0;
    while (labels::read_record(file, record)) ++count;
    FUZZ_CHECK(count == whole);
    if (whole > 0) {
      labels::LabelRecord first;
      std::memcpy(&first, data, sizeof first);
      // A record that holds its zero byte is found wherever the file stands.
      if (std::memchr(first.path, '\0', sizeof first.path))
        FUZZ_CHECK(labels::lookup_circular(file, first.path, record));
    }
    FUZZ_CHECK(!labels::lookup_circular(file, "Q:\\NO\\SUCH\\PATH.ZIP", record));
    std::fclose(file);
  }

  // The module's readers, over the file in the working directory.
  fuzz::write_file("pg/YAPPLBL.SYS", data, size);
  fuzz::write_file("pg/USRINFO.DAT", "PR=E:\\\r\nUS=C:\\ D:\\\r\nSY=2\r\n");
  dos::init_platform();
  dos::forget_directory_cache();
  {
    // The block reader, with blocks that cut records, sees every whole one.
    labels::RecordBlocks blocks(300);
    FUZZ_CHECK(blocks.open(labels::kLabelFileName));
    const labels::LabelRecord* run_of_records = nullptr;
    size_t count = 0;
    long n;
    while ((n = blocks.next(run_of_records)) > 0) {
      FUZZ_CHECK(std::memcmp(run_of_records, data + count * labels::kRecordSize, labels::kRecordSize) == 0);
      count += static_cast<size_t>(n);
    }
    FUZZ_CHECK(n == 0 && count == whole);
  }
  brimlo::Session session;
  {
    dos::TextFile settings;
    FUZZ_CHECK(settings.open("USRINFO.DAT", "r"));
    brimlo::read_settings(settings, session.settings);
  }
  brimlo::build_personal_root(session, dos::current_drive());
  brimlo::derive_privileges(session.settings);
  run(brimlo::list_files, session, {"GAMES\\"});
  run(brimlo::list_files, session, {});
  run(brimlo::news_files, session, {"0"});
  run(brimlo::find_files, session, {"ZIP"});
  run(brimlo::find_files, session, {"radio", "/L"});

  // LABEL's update keeps the file's length or adds exactly one record at
  // the last whole-record boundary.
  labels::LabelRecord stored;
  if (labels::set_label("YAPPLBL.SYS", "C:\\GAMES\\SPACE.ZIP", "Fuzzed label", stored) ==
      labels::SetLabelResult::Stored) {
    size_t after = host_size(root + "/pg/YAPPLBL.SYS");
    FUZZ_CHECK(after == size || after == (whole + 1) * labels::kRecordSize);
    FUZZ_CHECK(std::strcmp(stored.path, "C:\\GAMES\\SPACE.ZIP") == 0);
    FUZZ_CHECK(std::strlen(stored.label) == labels::kLabelWidth);
  }
  return 0;
}
