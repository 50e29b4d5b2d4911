#include <algorithm>
#include <cstring>

#include "module/commands.h"
#include "module/host_contract.h"
#include "module/virtual_path.h"
#include "platform/ascii.h"
#include "platform/text_file.h"

namespace brimlo {

namespace {

constexpr size_t kCdArgumentLimit = 78;

// Appends text, refusing anything that would not fit a virtual path.
bool append(char* path, const char* text) {
  size_t length = std::strlen(path), extra = std::strlen(text);
  if (length + extra > kVirtualPathSize - 1) return false;
  std::memcpy(path + length, text, extra + 1);
  return true;
}

}  // namespace

bool cd_new_path(const char* current, const char* typed, char* new_path) {
  size_t typed_length = std::strlen(typed);
  if (typed_length > kCdArgumentLimit || std::strlen(current) > kVirtualPathSize - 1) return false;
  char argument[kCdArgumentLimit + 2];  // and the backslash CD may add
  ascii::upper_copy(argument, typed);
  auto end_with_backslash = [&] {
    size_t length = std::strlen(argument);
    if (length == 0 || argument[length - 1] != '\\') std::strcat(argument, "\\");
  };

  std::strcpy(new_path, current);
  if (argument[0] == '.' && argument[1] == '.') {
    // Parent step: the backslash before the last directory, searched from
    // the character before the trailing backslash down to the second one;
    // a drive root has none and stays.
    for (size_t i = std::strlen(new_path); i >= 3; --i) {
      if (new_path[i - 2] == '\\') {
        new_path[i - 1] = '\0';
        break;
      }
    }
    // Only "..\rest" goes on; "...", "..X" act as "..".
    if (argument[2] == '\\') {
      end_with_backslash();
      if (!append(new_path, argument + 3)) return false;
    }
  } else if (std::strcmp(argument, ".") == 0) {
    // stays
  } else {
    end_with_backslash();
    // A drive letter inside the argument means nothing: CD never changes
    // the drive, so "D:\X" is only a name below the current path.
    if (argument[0] == '\\') new_path[std::min<size_t>(2, std::strlen(new_path))] = '\0';
    if (!append(new_path, argument)) return false;
  }
  return true;
}

ExitStatus change_drive(Session& session, const char* command_word) {
  char letter = command_word[0];
  if (!drive_letter_valid(session, letter)) {
    // "Available drive", singular, as users know it: not to be mended.
    dos::out_printf("\nInvalid drive letter\nAvailable drive from C to %c\n",
                    static_cast<char>('B' + session.settings.drive_count));
    print_plain_prompt(session.virtual_path);
    return ExitStatus::Continue;
  }
  // Whatever follows the colon is discarded, and the drive is not looked at.
  const char new_path[] = {letter, ':', '\\', '\0'};
  save_state(session, new_path);
  std::strcpy(session.virtual_path, new_path);
  print_plain_prompt(session.virtual_path);
  return ExitStatus::Continue;
}

ExitStatus change_directory(Session& session, const char* command_word, Arguments args) {
  // The first argument word, else what the command word carries after "CD".
  const char* typed = args.at(0) ? args.at(0) : command_word + 2;
  char new_path[kVirtualPathSize];
  bool accepted = typed[0] != '\0' && cd_new_path(session.virtual_path, typed, new_path);
  // A drive root is accepted as it stands, also on a letter that has no root
  // (it resolves to nothing); any deeper path must stay inside the drives.
  if (accepted && !session.settings.privileged && !is_drive_root(new_path) &&
      !path_confined(session, new_path))
    accepted = false;
  if (accepted && target_exists(session, new_path)) {
    save_state(session, new_path);
    std::strcpy(session.virtual_path, new_path);
    print_plain_prompt(session.virtual_path);
  } else {
    print_echo_prompt(session.previous_path);
  }
  return ExitStatus::Continue;
}

}  // namespace brimlo
