// The bytes an xterm sends for keys, turned into DOS key codes.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// Decodes the key at the front of bytes and appends its DOS codes to out: a
// character code, or 0 and a scan code; nothing for a sequence that names no
// key of the PC keyboard, or for a NUL.  Gives the number of bytes used, at
// least 1 when bytes is not empty.
//
// When complete is false, bytes may be the beginning of a longer sequence
// still to come; then 0 is given, and nothing appended, where more bytes
// could change the key (a lone ESC, an unfinished CSI or UTF-8 sequence, a
// CR that a LF may follow).  With complete true the bytes are all there is.
//
// Enter is "\r", "\n" or "\r\n"; Backspace is 0x7F or 0x08.  A UTF-8 letter
// becomes its code page 437 byte (dropped when the page lacks it); a byte
// that is not valid UTF-8 is taken as a code page 437 byte.  An ESC that no
// sequence follows is Esc, and the next byte is a key of its own.
size_t decode_xterm_key(std::string_view bytes, bool complete, std::vector<int>& out);

// The keys of a redirected console: a byte stream of xterm sequences, read
// by the host-specific reader, decoded as it comes.  The rest of an ESC or
// CR sequence gets a moment to arrive before the bytes stand as they are,
// and once the input has ended every key reads as F10, so that a field left
// waiting ends at once.
class XtermKeyStream {
 public:
  enum class Fill { Got, Nothing, Ended };
  // Appends what input there is to bytes, waiting up to timeout_ms (-1:
  // without limit); Nothing when the time passed, Ended at the end of input.
  using Reader = std::function<Fill(int timeout_ms, std::string& bytes)>;

  explicit XtermKeyStream(Reader reader) : reader_(std::move(reader)) {}

  // Waits up to poll_ms for a key.
  bool key_waiting(int poll_ms);
  // Waits for the next key code.
  int read_key();

 private:
  void pump(int timeout_ms);
  bool fill(int timeout_ms);
  void decode(bool complete);

  Reader reader_;
  bool at_end_ = false;
  std::string pending_;
  std::deque<int> keys_;
};

}  // namespace console
