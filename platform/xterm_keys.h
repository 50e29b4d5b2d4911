// The bytes an xterm sends for keys, turned into DOS key codes.
#pragma once

#include <cstddef>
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

}  // namespace console
