// Whole command lines against the station: the first byte picks the user's
// settings, the first word is what the state file holds, the other words
// are the command word and its arguments, exactly as the host passes them.
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "labels/label_file.h"
#include "module/commands.h"
#include "module/host_contract.h"
#include "module/user_settings.h"
#include "module/virtual_path.h"
#include "platform/dos_files.h"
#include "platform/text_file.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_station.h"

namespace {

// Users of every privilege: none, LABEL and real paths, DOS, both; with one,
// two or no drives, and a personal directory or none.
const char* const kSettings[] = {
    "WO=N0CALL\r\nPR=E:\\\r\nUS=C:\\ D:\\\r\nSY=0\r\n",
    "WO=N0CALL\r\nPR=E:\\DOCS\r\nUS=C:\\\r\nSY=2\r\n",
    "WO=N0CALL\r\nUS=C:\\GAMES\\ D:\\ E:\\\r\nSY=4\r\n",
    "WO=N0CALL\r\nPR=E:\\\r\nUS=C:\\ D:\\\r\nSY=6\r\n",
    "SY=0\r\n",
    "PR=F:\\\r\nUS=D:\\NEWS\\\r\nSY=-1\r\n",
};

std::string read_host_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = fuzz::station_root();
  if (size < 1) return 0;
  const unsigned flavour = data[0] % (sizeof kSettings / sizeof kSettings[0]);
  std::vector<std::string> words = fuzz::split(data + 1, size - 1, '\n', 16);
  if (words.size() < 2) return 0;

  fuzz::write_file("pg/USRINFO.DAT", kSettings[flavour]);
  fuzz::write_file("pg/FUZZUSER", words[0] + "\r\n");
  fuzz::write_file("pg/YAPPLBL.SYS", fuzz::seed_label_file());
  dos::init_platform();
  dos::forget_directory_cache();

  std::vector<std::vector<char>> storage;
  std::vector<char*> argv;
  for (size_t i = 1; i < words.size(); ++i) {
    storage.emplace_back(words[i].begin(), words[i].end());
    storage.back().push_back('\0');
  }
  for (auto& w : storage) argv.push_back(w.data());
  argv.push_back(nullptr);

  brimlo::Session session;
  char state_name[] = "FUZZUSER";
  session.state_file = state_name;
  int status = -1;
  try {
    dos::TextFile settings;
    FUZZ_CHECK(settings.open(brimlo::kSettingsFile, "r"));
    brimlo::read_settings(settings, session.settings);
    brimlo::build_personal_root(session, dos::current_drive());
    brimlo::derive_privileges(session.settings);
    brimlo::load_state(session);
    status = static_cast<int>(brimlo::interpret_command(session, static_cast<int>(argv.size() - 1), argv.data()));
  } catch (const brimlo::RunEnded& ended) {
    status = static_cast<int>(ended.status);
  }
  dos::flush_output();

  FUZZ_CHECK(status >= 0 && status <= 3);
  FUZZ_CHECK(std::memchr(session.virtual_path, '\0', sizeof session.virtual_path));
  // What the next run starts from fits the path buffer.
  std::string state = read_host_file(root + "/pg/FUZZUSER");
  std::string first_line = state.substr(0, state.find('\n'));
  FUZZ_CHECK(first_line.size() <= static_cast<size_t>(brimlo::kVirtualPathSize) || state == words[0] + "\r\n");
  // The label file is only ever rewritten in whole records.
  FUZZ_CHECK(read_host_file(root + "/pg/YAPPLBL.SYS").size() % labels::kRecordSize == 0);
  return 0;
}
