#include "module/host_contract.h"

#include <cstring>
#include <string>

#include "module/session.h"

#include "platform/dos_files.h"
#include "platform/text_file.h"

namespace brimlo {

namespace {

struct FatalMessage {
  FatalError error;
  const char* text;
};

// The state file's new text is written under its name and this, beside it.
constexpr const char* kStateSuffix = ".$$$";

constexpr FatalMessage kFatalMessages[] = {
    {FatalError::NoSettingsFile, "1:Unable to open USRINFO.DAT"},
    {FatalError::StateNotWritten, "3:Unable to create temporary files"},
    {FatalError::StateNotRead, "4:Unable to read temporary files"},
    {FatalError::LabelsNotRead, "5:Unable to read YAPPLBL.SYS"},
    {FatalError::LabelsNotWritten, "6:Unable to write YAPPLBL.SYS"},
};

}  // namespace

void print_plain_prompt(const char* path) { dos::out_printf("\n%s%s>\n", kPromptPrefix, path); }

void print_spaced_prompt(const char* path) { dos::out_printf("\n\n%s%s>\n", kPromptPrefix, path); }

void print_echo_prompt(const char* path) { dos::out_printf("\n%s\n%s%s>\n", path, kPromptPrefix, path); }

// "for available command", singular, here and in the greeting: kept as users
// know it.
void print_invalid_command(const char* word, const char* path) {
  dos::out_printf("\nInvalid command: %s\nType ? for available command\n%s%s>\n", word, kPromptPrefix, path);
}

void fatal_error(FatalError error) {
  const char* text = "";
  for (const FatalMessage& message : kFatalMessages)
    if (message.error == error) text = message.text;
  // The prefix's own blank makes "[Brimlo]  error." with two: kept so.
  dos::out_printf("\n%s error.\n%s", kPromptPrefix, text);
  throw RunEnded{ExitStatus::BbsPrompt};
}

std::string state_file_name(const Session& session, const char* suffix) {
  return dos::user_file((std::string(session.state_file) + suffix).c_str());
}

void save_state(const Session& session, const char* path) {
  // Written beside the old one and moved over it in one step: a full disk
  // or a failed write leaves the path the user had, never an empty file.
  const std::string temporary = state_file_name(session, kStateSuffix);
  const std::string state_file = state_file_name(session);
  dos::TextFile file;
  if (!file.open(temporary.c_str(), "w")) fatal_error(FatalError::StateNotWritten);
  file.printf("%s\n", path);
  // A state file that did not take the path would start the next run
  // somewhere else than the prompt shows, so a failed write counts as a
  // failed create.
  if (!file.close_on_disk() || !dos::replace_file(temporary.c_str(), state_file.c_str())) {
    dos::delete_file(temporary.c_str());
    fatal_error(FatalError::StateNotWritten);
  }
}

void load_state(Session& session) {
  dos::TextFile file;
  if (!file.open(state_file_name(session).c_str(), "r")) fatal_error(FatalError::StateNotRead);
  char line[kRealPathSize];  // the first line, at most 79 characters
  if (file.read_line(line, sizeof line)) {
    line[std::strcspn(line, "\n")] = '\0';
    // An empty line keeps the initial path, as "%[^\n]" matching nothing
    // does; a path that does not fit the buffer is not cut into another
    // path but replaced by the initial one.
    if (line[0] != '\0') {
      if (std::strlen(line) < sizeof session.virtual_path)
        std::memcpy(session.virtual_path, line, std::strlen(line) + 1);
      else
        std::strcpy(session.virtual_path, kInitialPath);
    }
  }
  file.close();
}

void print_banner() {
  // Code page 437 double-line frame: corners C9 BB C8 BC, bars CD and BA.
  dos::out_printf(
      "\n"
      "                    \xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\n"
      "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC"
      "             "
      "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\n"
      "\xBA          %30.30s            \xBA\n"
      "\xBA      DOS module from Kestrun v 1.20 or later       \xBA\n"
      "\xBA    Put this program into Kestrun PG directory      \xBA\n"
      "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB"
      "             "
      "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\n"
      "                    \xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\n",
      kIdentification);
}

void print_greeting() { dos::out_printf("%s\nType ? or H for available command\n", kIdentification); }

}  // namespace brimlo
