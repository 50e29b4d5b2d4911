// One run of the module, as the host starts it: in the PG folder, with the
// drive table in its environment, standard input closed off (a DOS command it
// starts must not eat the user's next lines), and its whole reply captured.
#pragma once

#include <string>
#include <vector>

namespace host {

struct ModuleRun {
  bool started = false;
  std::string error;   // why it did not start
  std::string output;  // standard output, byte for byte
  int status = -1;     // exit status; -1 when it did not exit normally
};

ModuleRun run_module(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& work_dir, const std::string& dos_drives);

}  // namespace host
