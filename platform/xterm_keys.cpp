#include "platform/xterm_keys.h"

#include "platform/console.h"
#include "platform/cp437.h"

namespace console {
namespace {

// "ESC [ number ~" keys (vt220 style), by number.
struct TildeKey {
  int number;
  int scan;
};
constexpr TildeKey kTildeKeys[] = {
    {1, key::kHome},  {2, key::kIns},       {3, key::kDel},  {4, key::kEnd},
    {5, key::kPageUp}, {6, key::kPageDown}, {7, key::kHome}, {8, key::kEnd},
    {11, key::kF1},   {12, key::kF1 + 1},   {13, key::kF1 + 2}, {14, key::kF1 + 3},
    {15, key::kF1 + 4}, {17, key::kF1 + 5}, {18, key::kF1 + 6}, {19, key::kF1 + 7},
    {20, key::kF1 + 8}, {21, key::kF10},    {23, key::kF11}, {24, key::kF12},
};

// "ESC [ letter" and "ESC O letter" keys (cursor keys in normal and
// application mode, the first four function keys), by final byte.
struct LetterKey {
  char final_byte;
  int scan;
};
constexpr LetterKey kLetterKeys[] = {
    {'A', key::kUp},      {'B', key::kDown},  {'C', key::kRight}, {'D', key::kLeft},
    {'H', key::kHome},    {'F', key::kEnd},   {'P', key::kF1},    {'Q', key::kF1 + 1},
    {'R', key::kF1 + 2},  {'S', key::kF1 + 3},
};

constexpr char kEscape = 0x1B;

void push_scan(std::vector<int>& out, int scan) {
  out.push_back(0);
  out.push_back(scan);
}

void push_letter(std::vector<int>& out, char final_byte) {
  for (const LetterKey& k : kLetterKeys)
    if (k.final_byte == final_byte) return push_scan(out, k.scan);
}

// bytes[0] is ESC, bytes[1] is '[' or 'O'.  Gives the length of the
// sequence, 0 when it is not finished yet.
size_t decode_sequence(std::string_view bytes, std::vector<int>& out) {
  if (bytes[1] == 'O') {
    if (bytes.size() < 3) return 0;
    push_letter(out, bytes[2]);
    return 3;
  }
  // CSI: parameter bytes 0x30..0x3F, intermediates 0x20..0x2F, one final
  // byte 0x40..0x7E.  Modifiers ("1;5D") do not change the key.
  size_t i = 2;
  int first_number = -1;
  int number = 0;
  bool in_first = true, seen_digit = false;
  while (i < bytes.size()) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x30 && c <= 0x3F) {
      if (c >= '0' && c <= '9' && in_first) {
        number = number * 10 + (c - '0');
        seen_digit = true;
        if (number > 1000) number = 1000;
      } else if (in_first) {
        in_first = false;
        if (seen_digit) first_number = number;
      }
      ++i;
      continue;
    }
    if (c >= 0x20 && c <= 0x2F) {
      ++i;
      continue;
    }
    if (in_first && seen_digit) first_number = number;
    if (c == '~') {
      for (const TildeKey& k : kTildeKeys)
        if (k.number == first_number) push_scan(out, k.scan);
    } else if (c >= 0x40 && c <= 0x7E) {
      push_letter(out, static_cast<char>(c));
    }
    // Anything else breaks the sequence off; it is dropped with it.
    return i + 1;
  }
  return 0;
}

}  // namespace

size_t decode_xterm_key(std::string_view bytes, bool complete, std::vector<int>& out) {
  if (bytes.empty()) return 0;
  const unsigned char first = static_cast<unsigned char>(bytes[0]);

  if (first == kEscape) {
    if (bytes.size() == 1) {
      if (!complete) return 0;
      out.push_back(key::kEsc);
      return 1;
    }
    if (bytes[1] == '[' || bytes[1] == 'O') {
      size_t used = decode_sequence(bytes, out);
      if (used > 0) return used;
      if (!complete) return 0;
    }
    // No sequence follows: the ESC key itself.
    out.push_back(key::kEsc);
    return 1;
  }
  if (first == '\r') {
    if (bytes.size() == 1 && !complete) return 0;
    out.push_back(key::kEnter);
    return bytes.size() > 1 && bytes[1] == '\n' ? 2 : 1;
  }
  if (first == '\n') {
    out.push_back(key::kEnter);
    return 1;
  }
  if (first == 0x7F || first == 0x08) {
    out.push_back(key::kBackspace);
    return 1;
  }
  if (first == 0) return 1;
  if (first < 0x80) {
    out.push_back(first);
    return 1;
  }

  char32_t code_point = 0;
  bool truncated = false;
  const size_t length = decode_utf8(bytes, code_point, &truncated);
  if (length == 0) {
    if (truncated && !complete) return 0;
    out.push_back(first);  // not UTF-8: a code page 437 byte as it stands
    return 1;
  }
  int byte = unicode_to_cp437(code_point);
  if (byte > 0) out.push_back(byte);
  return length;
}

namespace {
constexpr int kSequenceMs = 50;
}  // namespace

bool XtermKeyStream::key_waiting(int poll_ms) {
  pump(poll_ms);
  return !keys_.empty() || at_end_;
}

int XtermKeyStream::read_key() {
  while (keys_.empty() && !at_end_) pump(-1);
  if (keys_.empty()) {
    // End of input acts as F10, as often as it is asked.
    keys_.push_back(0);
    keys_.push_back(key::kF10);
  }
  int k = keys_.front();
  keys_.pop_front();
  return k;
}

void XtermKeyStream::pump(int timeout_ms) {
  decode(false);
  if (!keys_.empty() || at_end_) return;
  // With the start of a sequence waiting, only its rest is waited for.
  if (pending_.empty()) {
    if (!fill(timeout_ms)) return;
    decode(false);
  }
  // An ESC or CR whose sequence may go on: give the rest a moment.
  while (keys_.empty() && !pending_.empty() && !at_end_) {
    if (!fill(kSequenceMs)) {
      decode(true);
      break;
    }
    decode(false);
  }
}

bool XtermKeyStream::fill(int timeout_ms) {
  switch (reader_(timeout_ms, pending_)) {
    case Fill::Got:
      return true;
    case Fill::Nothing:
      return false;
    case Fill::Ended:
      break;
  }
  at_end_ = true;
  decode(true);
  return true;
}

void XtermKeyStream::decode(bool complete) {
  bool whole = complete || at_end_;
  std::vector<int> codes;
  size_t used = 0;
  while (used < pending_.size()) {
    size_t n = decode_xterm_key(std::string_view(pending_).substr(used), whole, codes);
    if (n == 0) break;
    used += n;
  }
  pending_.erase(0, used);
  keys_.insert(keys_.end(), codes.begin(), codes.end());
}

}  // namespace console
