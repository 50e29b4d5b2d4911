// What the operator sees: the module's replies and the harness's own lines,
// as UTF-8 with plain line ends, on a terminal or in the non-interactive
// transcript alike.  The harness's own lines begin with "*** ", so that they
// never read as the module's words.
#pragma once

#include <string>
#include <string_view>

namespace host {

class Transcript {
 public:
  explicit Transcript(bool interactive) : interactive_(interactive) {}
  bool interactive() const { return interactive_; }

  // Code page 437 bytes with CR LF line ends: a reply, a listing, a file.
  void show_cp437(std::string_view bytes);
  // One line of the harness's own, "*** " in front, line end added.
  void note(std::string_view utf8_line);
  // A prompt of the harness's own: on a terminal the cursor stays behind it;
  // in the transcript it is a line of its own.
  void prompt(std::string_view utf8_text);
  // In the transcript, each line read is shown after the prompt as "> line".
  void echo(std::string_view raw_line, size_t full_length);
  // A progress line that a terminal overwrites in place; finish() ends it.
  void progress(std::string_view utf8_line);
  void finish_progress();

 private:
  void write(std::string_view utf8);
  bool interactive_;
  bool progress_open_ = false;
};

}  // namespace host
