// The command handlers that the interpreter hands a command to.  Each prints
// its whole reply and its prompt line; `args` are the words after the
// command word, exactly as the host passed them.
#pragma once

#include "module/session.h"

namespace brimlo {

struct Arguments {
  int count = 0;
  char** words = nullptr;
  const char* at(int i) const { return i < count ? words[i] : nullptr; }
};

// Interpreter: argv[0] is the command word (upper-cased in place).
ExitStatus interpret_command(Session& session, int argc, char** argv);

// Navigation.
ExitStatus change_drive(Session& session, const char* command_word);
ExitStatus change_directory(Session& session, const char* command_word, Arguments args);
// CD's new path from the current virtual path and the typed argument
// (upper-cased here): "..", "..\rest", ".", "\abs", "rel".  Into `new_path`
// (kVirtualPathSize bytes); false when the argument is over 78 characters or
// the result over 69.  Neither confinement nor the disk is looked at.
bool cd_new_path(const char* current, const char* typed, char* new_path);

// Child programs.
ExitStatus run_dos_command(Session& session, Arguments args);
ExitStatus view_archive(Session& session, Arguments args);

// Label listings and LABEL.
ExitStatus list_files(Session& session, Arguments args);
ExitStatus news_files(Session& session, Arguments args);
ExitStatus find_files(Session& session, Arguments args);
ExitStatus label_files(Session& session, Arguments args);

}  // namespace brimlo
