// brimlo: one run per command line that the remote user types.  The host
// passes the state file name, the continuation flag and the words of the
// line, and acts on the exit status.
#include <cstdint>
#include <cstdio>
#include <string>

#include "module/commands.h"
#include "module/host_contract.h"
#include "module/user_settings.h"
#include "module/virtual_path.h"
#include "platform/ascii.h"
#include "platform/dos_files.h"
#include "platform/critical_error.h"
#include "platform/text_file.h"

namespace {

// A drive of the user's settings whose host folder is missing makes every
// command on it fail as if the user had typed a wrong path: the operator
// hears of it on standard error.  Only these drives are looked at, so an
// unprivileged run touches nothing on the way to areas it may not reach.
void warn_about_missing_drive_folders(const brimlo::Session& session) {
  bool seen[26] = {};
  auto check = [&](const char* path) {
    if (path[0] == '\0' || path[1] != ':') return;
    char letter = ascii::upper(path[0]);
    if (letter < 'A' || letter > 'Z' || seen[letter - 'A']) return;
    seen[letter - 'A'] = true;
    std::string problem = dos::drive_folder_problem(letter - 'A');
    if (!problem.empty()) std::fprintf(stderr, "brimlo: %s\n", problem.c_str());
  };
  for (int i = 0; i < session.settings.drive_count; ++i) check(session.settings.drive_roots[i]);
  check(session.personal_root);
}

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
  if (!settings_file.open(dos::user_file(kSettingsFile).c_str(), "r")) fatal_error(FatalError::NoSettingsFile);

  int16_t continuation = 0;  // no digits read as 0
  read_decimal16(argv[2], &continuation);

  ascii::upper_in_place(argv[1]);
  Session session;
  session.state_file = argv[1];

  read_settings(settings_file, session.settings, stderr);
  build_personal_root(session, dos::current_drive());
  derive_privileges(session.settings);
  warn_about_missing_drive_folders(session);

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
