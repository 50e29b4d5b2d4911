// The state file as a damaged disk or another program could leave it: the
// reader must keep within the path buffer, and what it took must come back
// unchanged after a save.
#include <cstring>

#include "module/host_contract.h"
#include "module/session.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_station.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::station_root();
  fuzz::write_file("pg/FUZZSTAT", data, size);
  brimlo::Session session;
  session.state_file = "FUZZSTAT";
  try {
    brimlo::load_state(session);
  } catch (const brimlo::RunEnded&) {
    FUZZ_CHECK(!"the state file exists, so loading it is no fatal error");
  }
  FUZZ_CHECK(std::memchr(session.virtual_path, '\0', sizeof session.virtual_path));
  brimlo::print_plain_prompt(session.virtual_path);

  std::string loaded = session.virtual_path;
  try {
    brimlo::save_state(session, loaded.c_str());
    brimlo::Session again;
    again.state_file = "FUZZSTAT";
    brimlo::load_state(again);
    FUZZ_CHECK(loaded == again.virtual_path);
  } catch (const brimlo::RunEnded&) {
    FUZZ_CHECK(!"saving and loading in the working directory cannot fail");
  }
  return 0;
}
