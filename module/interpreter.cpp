#include <cstring>

#include "module/commands.h"
#include "module/host_contract.h"
#include "module/virtual_path.h"
#include "platform/ascii.h"
#include "platform/dos_files.h"
#include "platform/text_file.h"

namespace brimlo {

namespace {

// What a row of the chain gets: the command word field (cut to 69
// characters), argument 3 itself (upper-cased, whole) and the later words.
struct Command {
  Session& session;
  const char* word;
  const char* whole_word;
  Arguments args;
};

ExitStatus drive_change(Command& c) { return change_drive(c.session, c.word); }

ExitStatus farewell(Command& c) {
  dos::delete_file(state_file_name(c.session).c_str());  // a missing file is no failure
  // "Thanks for use" as users' scripts know it: not to be mended.
  dos::out_printf("\nThanks for use %s\n", kIdentification);
  return ExitStatus::BbsPrompt;
}

ExitStatus end_link(Command& c) {
  dos::delete_file(state_file_name(c.session).c_str());
  dos::out_printf("%s\n\n", kEndLinkLine);
  return ExitStatus::EndLink;
}

ExitStatus system_info(Command&) {
  dos::out_printf("%s\n\n", kInfoDirective);
  return ExitStatus::HostDirective;
}

// The help as users have always read it, "Available command", "Ascii" and
// "yapp" included: the lines are compared byte for byte, not to be mended.
constexpr const char* kHelpLines[] = {
    "?   = This help",
    "I   = System info",
    "F   = BBS prompt",
    "B   = end link",
    "DIR = list dir",
    "CD directory = change dir",
    "C:,D:, etc, change drive",
    "LIST = List files with description",
    "NEWS = List new files",
    "FIND = Find file",
    "VIEW filename = View archive filename",
    "YGET filename = To send yapp file",
    "YPUT filename = To receive yapp file",
    "TYPE filename = To read Ascii file",
};

// Shown to privileged users only; the DOS line follows the privilege, not
// the DOS right itself.
constexpr const char* kPrivilegedHelpLines[] = {
    "LABEL filename.ext  description  = label to file",
    "DOS command to execute  =  execute dos command",
};

ExitStatus help(Command& c) {
  dos::out_printf("%s\n Available command:\n", kIdentification);
  for (const char* line : kHelpLines) dos::out_printf("%s\n", line);
  dos::out_printf("\n");
  if (c.session.settings.privileged)
    for (const char* line : kPrivilegedHelpLines) dos::out_printf("%s\n", line);
  print_plain_prompt(c.session.virtual_path);
  return ExitStatus::Continue;
}

ExitStatus system_mode(Command& c) {
  save_state(c.session, kInitialPath);
  dos::out_printf("%s\n", kOperatorDirective);
  return ExitStatus::HostDirective;
}

ExitStatus dos_command(Command& c) {
  if (c.session.settings.dos_allowed) return run_dos_command(c.session, c.args);
  dos::out_printf("\nInvalid command: %s\n", c.word);
  print_plain_prompt(c.session.virtual_path);
  return ExitStatus::Continue;
}

// A path argument for a host directive; false (path unchanged) when it is
// refused.  The host follows every link on the path it is given.
bool apply_argument_for_host(Session& session, const char* argument) {
  char previous[kVirtualPathSize];
  std::memcpy(previous, session.virtual_path, sizeof previous);
  if (!apply_path_argument(session, argument)) return false;
  if (host_may_follow(session, session.virtual_path)) return true;
  std::memcpy(session.virtual_path, previous, sizeof previous);
  return false;
}

ExitStatus list_directory(Command& c) {
  if (const char* argument = c.args.at(0)) {
    if (!apply_argument_for_host(c.session, argument)) {
      print_plain_prompt(c.session.virtual_path);
      return ExitStatus::Continue;
    }
    dos::out_printf("%s %s\n", kListDirective, c.session.virtual_path);
  } else {
    if (!host_may_follow(c.session, c.session.virtual_path)) {
      print_plain_prompt(c.session.virtual_path);
      return ExitStatus::Continue;
    }
    // The pattern is appended only in the directive: the path may already
    // be 69 characters long.
    dos::out_printf("%s %s*.*\n", kListDirective, c.session.virtual_path);
  }
  return ExitStatus::HostDirective;
}

// YGET, YPUT and TYPE: the host acts on a virtual path; the disk is looked
// at here only for links out of the areas.
ExitStatus file_directive(Command& c, const char* directive) {
  const char* argument = c.args.at(0);
  if (!argument) return ExitStatus::HostDirective;
  if (!apply_argument_for_host(c.session, argument)) {
    print_plain_prompt(c.session.virtual_path);
    return ExitStatus::Continue;
  }
  dos::out_printf("%s %s\n", directive, c.session.virtual_path);
  return ExitStatus::HostDirective;
}

ExitStatus send_file(Command& c) { return file_directive(c, kDownloadDirective); }
ExitStatus receive_file(Command& c) { return file_directive(c, kUploadDirective); }
ExitStatus type_file(Command& c) { return file_directive(c, kTypeDirective); }

ExitStatus label(Command& c) { return label_files(c.session, c.args); }
ExitStatus list(Command& c) { return list_files(c.session, c.args); }
ExitStatus news(Command& c) { return news_files(c.session, c.args); }
ExitStatus find(Command& c) { return find_files(c.session, c.args); }
ExitStatus view(Command& c) { return view_archive(c.session, c.args); }
ExitStatus cd(Command& c) { return change_directory(c.session, c.whole_word, c.args); }

enum class Test { SecondIsColon, Equals, BeginsWith };

struct Row {
  Test test;
  const char* text;
  bool needs_privilege;  // the row's test fails for other users
  ExitStatus (*run)(Command&);
};

// The chain, tested in this order; no word passes two tests.
constexpr Row kChain[] = {
    {Test::SecondIsColon, "", false, drive_change},
    {Test::Equals, "F", false, farewell},
    {Test::Equals, "B", false, end_link},
    {Test::Equals, "I", false, system_info},
    {Test::Equals, "?", false, help},
    {Test::Equals, "H", false, help},
    {Test::BeginsWith, "SY", false, system_mode},
    {Test::Equals, "DOS", false, dos_command},
    {Test::Equals, "DIR", false, list_directory},
    {Test::Equals, "YGET", false, send_file},
    {Test::Equals, "YPUT", false, receive_file},
    {Test::Equals, "LABEL", true, label},
    {Test::Equals, "LIST", false, list},
    {Test::BeginsWith, "NEW", false, news},
    {Test::Equals, "FIND", false, find},
    {Test::Equals, "TYPE", false, type_file},
    {Test::Equals, "VIEW", false, view},
    {Test::BeginsWith, "CD", false, cd},
};

bool passes(const Row& row, const char* word) {
  switch (row.test) {
    case Test::SecondIsColon:
      return word[0] != '\0' && word[1] == ':';
    case Test::Equals:
      return std::strcmp(word, row.text) == 0;
    case Test::BeginsWith:
      return std::strncmp(word, row.text, std::strlen(row.text)) == 0;
  }
  return false;
}

}  // namespace

ExitStatus interpret_command(Session& session, int argc, char** argv) {
  char* whole_word = argv[0];
  ascii::upper_in_place(whole_word);
  // No command is told apart by more than its first five characters, so the
  // cut copy decides every test as the whole word would.
  char word[kVirtualPathSize];
  std::strncpy(word, whole_word, sizeof word - 1);
  word[sizeof word - 1] = '\0';

  std::strcpy(session.previous_path, session.virtual_path);

  Command command{session, word, whole_word, Arguments{argc - 1, argv + 1}};
  for (const Row& row : kChain) {
    if (!passes(row, word)) continue;
    if (row.needs_privilege && !session.settings.privileged) continue;
    return row.run(command);
  }
  print_invalid_command(whole_word, session.virtual_path);
  return ExitStatus::Continue;
}

}  // namespace brimlo
