/*
 * Writes replies, notes, prompts and progress to standard output, flushing after each piece.
 * interactive_ chooses between the terminal and the transcript form. An open progress line has no
 * line feed yet, so note and prompt close it first.
 */
#include "host/transcript.h"

#include <cstdio>

#include "host/cp437.h"

namespace host {

namespace {
// An echo longer than this shows its beginning and its length.
constexpr size_t kEchoLimit = 160;
}  // namespace

void Transcript::write(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

void Transcript::show_cp437(std::string_view bytes) { write(cp437_to_utf8(bytes)); }

void Transcript::note(std::string_view utf8_line) {
  finish_progress();
  write("*** " + std::string(utf8_line) + "\n");
}

void Transcript::prompt(std::string_view utf8_text) {
  finish_progress();
  write(std::string(utf8_text) + (interactive_ ? " " : "\n"));
}

void Transcript::echo(std::string_view raw_line, size_t full_length) {
  if (interactive_) return;
  // Both lengths are tested, as raw_line may hold less than full_length counts; a line of exactly
  // 160 bytes is still shown whole.
  if (full_length > kEchoLimit || raw_line.size() > kEchoLimit)
    write("> " + printable_utf8(raw_line.substr(0, kEchoLimit)) + "... (" + std::to_string(full_length) +
          " bytes)\n");
  else
    write("> " + printable_utf8(raw_line) + "\n");
}

void Transcript::progress(std::string_view utf8_line) {
  if (interactive_) {
    write("\r*** " + std::string(utf8_line));
    progress_open_ = true;
  } else {
    write("*** " + std::string(utf8_line) + "\n");
  }
}

void Transcript::finish_progress() {
  if (!progress_open_) return;
  progress_open_ = false;
  write("\n");
}

}  // namespace host
