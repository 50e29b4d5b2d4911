#include <cstring>

#include "module/commands.h"
#include "module/host_contract.h"
#include "module/virtual_path.h"
#include "platform/child_programs.h"
#include "platform/text_file.h"

namespace brimlo {

namespace {

constexpr size_t kCommandLineLimit = 75;  // a 76-byte buffer

// The command line the processor gets: a blank, then every word followed by
// one blank.  False when it would pass the limit.
bool build_command_line(Arguments args, char (&line)[kCommandLineLimit + 1]) {
  size_t length = 0;
  line[length++] = ' ';
  for (int i = 0; i < args.count; ++i) {
    size_t word_length = std::strlen(args.words[i]);
    if (length + word_length + 1 > kCommandLineLimit) return false;
    std::memcpy(line + length, args.words[i], word_length);
    length += word_length;
    line[length++] = ' ';
  }
  line[length] = '\0';
  return true;
}

}  // namespace

ExitStatus run_dos_command(Session& session, Arguments args) {
  char line[kCommandLineLimit + 1];
  if (build_command_line(args, line)) {
    // The privilege is tested before the letter P here: a privileged user
    // on P:\X\ works in the real directory P:\X.
    char directory[kRealPathSize];
    bool have_directory;
    if (session.settings.privileged) {
      have_directory = std::strlen(session.virtual_path) < sizeof directory;
      if (have_directory) std::strcpy(directory, session.virtual_path);
    } else {
      have_directory = resolve_virtual_path(session, session.virtual_path, directory);
    }
    // Without a directory the command runs where DOS already is.
    if (have_directory) set_working_directory(directory);
    dos::flush_output();
    dos::run_command_processor(line);  // neither a failure nor the exit code is reported
  }
  print_plain_prompt(session.virtual_path);
  return ExitStatus::Continue;
}

ExitStatus view_archive(Session& session, Arguments args) {
  const char* name = args.at(0);
  if (name && name[0] != '\0') {
    // The file name joins the current path as typed, no separator added.
    // resolve_virtual_path refuses, for a user who is not privileged, a
    // name that climbs out of the drive, and every viewer path over 79.
    char virtual_file[kVirtualPathSize + kRealPathSize];
    size_t path_length = std::strlen(session.virtual_path), name_length = std::strlen(name);
    char viewer_path[kRealPathSize];
    if (path_length + name_length < sizeof virtual_file) {
      std::memcpy(virtual_file, session.virtual_path, path_length);
      std::memcpy(virtual_file + path_length, name, name_length + 1);
      if (resolve_virtual_path(session, virtual_file, viewer_path)) {
        dos::flush_output();
        dos::run_viewer(viewer_path, "/C");
      }
    }
  }
  print_plain_prompt(session.virtual_path);
  return ExitStatus::Continue;
}

}  // namespace brimlo
