// What the host requires of a run: the prompt lines, the fatal errors, the
// state file and the identification line.
#pragma once

#include <string>

#include "module/session.h"

namespace brimlo {

constexpr const char* kPromptPrefix = "[Brimlo] ";
constexpr const char* kIdentification = "Brimlo v1.1.y2 by tarnwick";
constexpr const char* kInitialPath = "C:\\";
constexpr const char* kSettingsFile = "USRINFO.DAT";

// "\n%s%s>\n"
void print_plain_prompt(const char* path);
// "\n\n%s%s>\n"
void print_spaced_prompt(const char* path);
// "\n%s\n%s%s>\n"
void print_echo_prompt(const char* path);
// The long reply to a word that names no command, ending with the prompt.
void print_invalid_command(const char* word, const char* path);

// Prints "\n[Brimlo]  error.\n<message>" and ends the run with status 0
// (throws RunEnded).  Numbers 1, 3, 4, 5, 6.
[[noreturn]] void fatal_error(int number);

// The state file: one line, the current virtual path.  The name the file
// services know it by (the platform may keep a user's files apart), or
// that of the file `suffix` makes beside it.
std::string state_file_name(const Session& session, const char* suffix = "");
void save_state(const Session& session, const char* path);  // fatal 3
void load_state(Session& session);                          // fatal 4

// The frame printed when the module is started without its arguments.
void print_banner();
// The first run's greeting: the identification line and the help hint.
void print_greeting();

}  // namespace brimlo
