// brimlo: one run per command line that the remote user types.  The host
// passes the state file name, the continuation flag and the words of the
// line, and acts on the exit status.
#include <cstdint>

#include "module/commands.h"
#include "module/host_contract.h"
#include "module/user_settings.h"
#include "module/virtual_path.h"
#include "platform/ascii.h"
#include "platform/dos_files.h"
#include "platform/critical_error.h"
#include "platform/text_file.h"

namespace {

brimlo::ExitStatus run(int argc, char** argv) {
  using namespace brimlo;
  dos::install_critical_error_handler();
  if (argc < 3) {
    // Nothing is read or written: the banner alone.
    print_banner();
    return ExitStatus::BbsPrompt;
  }
  dos::init_platform();

  dos::TextFile settings_file;
  if (!settings_file.open(kSettingsFile, "r")) fatal_error(1);

  int16_t continuation = 0;  // no digits read as 0
  read_decimal16(argv[2], &continuation);

  ascii::upper_in_place(argv[1]);
  Session session;
  session.state_file = argv[1];

  read_settings(settings_file, session.settings);
  build_personal_root(session, dos::current_drive());
  derive_privileges(session.settings);

  if (continuation != 0) {
    load_state(session);
  } else {
    // The greeting comes first, so a state file that cannot be created is
    // reported after it.
    print_greeting();
    save_state(session, kInitialPath);
  }

  if (argc == 3) {
    print_plain_prompt(session.virtual_path);
    return ExitStatus::Continue;
  }
  return interpret_command(session, argc - 3, argv + 3);
}

}  // namespace

int main(int argc, char** argv) {
  brimlo::ExitStatus status;
  try {
    status = run(argc, argv);
  } catch (const brimlo::RunEnded& ended) {
    status = ended.status;
  }
  dos::flush_output();
  return static_cast<int>(status);
}
