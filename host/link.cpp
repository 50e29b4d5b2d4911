/*
 * Turns the bytes from the transport into typed lines, key presses or single frame bytes, and
 * sends text out with the configured line end and character set. read_line and read_byte share the
 * note of a half-finished line end, so a CR LF split between the two still counts once. The partly
 * typed line and its flags outlive a call: after a timeout the next read_line goes on where the
 * last one stopped.
 */
#include "host/link.h"

#include "platform/cp437_text.h"

namespace host {

void Link::line_end_started(unsigned char b) { pending_ = b == '\r' ? Pending::AfterCr : Pending::AfterLf; }

bool Link::completes_line_end(unsigned char b) {
  const Pending pending = pending_;
  // Cleared by whatever byte comes, so only the very next one can complete the pair: CR LF LF is
  // two line ends, not one.
  pending_ = Pending::None;
  return (pending == Pending::AfterCr && (b == '\n' || b == 0)) || (pending == Pending::AfterLf && b == '\r');
}

Link::Read Link::read_line(std::string& line, int timeout_ms) {
  for (;;) {
    while (transport_.waiting()) {
      const unsigned char b = transport_.take();
      if (completes_line_end(b)) continue;
      if (b == '\r' || b == '\n') {
        line_end_started(b);
        si_started_ = false;
        // A line marked by drop_typed_line ends here without being returned, and reading goes on
        // with the next.
        if (drop_line_) {
          drop_line_ = overlong_ = false;
          partial_line_.clear();
          continue;
        }
        const bool refused = overlong_;
        line = refused ? std::string() : partial_line_;
        partial_line_.clear();
        overlong_ = false;
        if (refused) return Read::TooLong;
        // Converted only now, when the line's characters are complete; a line that does not
        // convert is returned as an empty Line.
        if (settings_.charset == Charset::Utf8) {
          std::string bytes, reason;
          if (!cp437_text::utf8_to_cp437(line, bytes, reason)) bytes.clear();
          line = bytes;
        }
        return Read::Line;
      }
      if (b == 0x08 || b == 0x7F) {
        // A UTF-8 character goes whole: its continuation bytes, then its lead.
        if (settings_.charset == Charset::Utf8)
          while (!partial_line_.empty() && (static_cast<unsigned char>(partial_line_.back()) & 0xC0) == 0x80)
            partial_line_.pop_back();
        if (!partial_line_.empty()) partial_line_.pop_back();
        continue;
      }
      // An SI that a YAPP client sends at the prompt, before anything is
      // typed on the line, is no typing: the session answers it.
      const bool si_started = si_started_;
      // The old flag is saved first, since this byte may be the second of the pair. ENQ itself is
      // dropped below as a control byte, so partial_line_ stays empty.
      si_started_ = b == yapp::ENQ && partial_line_.empty();
      if (si_started && yapp::two_byte_kind(yapp::ENQ, b) == yapp::Kind::SI) return Read::YappOffer;
      if (b < 0x20) continue;
      // Counts bytes as received, before any conversion: with a limit of 255 the 256th sets the
      // flag, and backspacing does not clear it.
      if (partial_line_.size() >= settings_.max_line)
        overlong_ = true;
      else
        partial_line_ += static_cast<char>(b);
    }
    bool timed_out = false;
    // Reached only when no byte waits, so the timeout runs anew for each wait, not for the whole
    // line.
    if (!transport_.fill(timeout_ms, timed_out)) return timed_out ? Read::TimedOut : Read::Closed;
  }
}

int Link::read_byte(int timeout_ms) {
  for (;;) {
    if (transport_.waiting()) {
      const unsigned char b = transport_.take();
      // The rest of the line end that started the transfer.
      if (completes_line_end(b)) continue;
      si_started_ = false;
      return b;
    }
    bool timed_out = false;
    if (!transport_.fill(timeout_ms, timed_out)) return timed_out ? kTimedOut : kClosed;
  }
}

void Link::drop_typed_line(int first) {
  // `first` has already been taken from the link. If it was a line end, nothing is left to drop;
  // otherwise the next read_line discards up to the line end.
  if (first == '\r' || first == '\n') {
    line_end_started(static_cast<unsigned char>(first));
    return;
  }
  partial_line_.clear();
  overlong_ = false;
  drop_line_ = true;
}

void Link::give_back(std::string_view bytes) { transport_.give_back(bytes); }

int Link::read_key(int timeout_ms) {
  int key = read_byte(timeout_ms);
  if (key < 0) return key;
  if (key == '\r' || key == '\n') {
    line_end_started(static_cast<unsigned char>(key));
    return key;
  }
  // A packet terminal sends the key with its line end: both are one press.
  while (transport_.waiting()) {
    const unsigned char b = transport_.take();
    if (b == '\r' || b == '\n') {
      line_end_started(b);
      break;
    }
  }
  return key;
}

bool Link::byte_ready() {
  if (transport_.waiting()) return true;
  bool timed_out = false;
  // fill alone is not taken as proof of a byte, so waiting() is asked again.
  return transport_.fill(0, timed_out) && transport_.waiting();
}

bool Link::send_text(std::string_view text) {
  const std::string_view eol = settings_.eol == LineEnd::Cr ? "\r" : settings_.eol == LineEnd::Lf ? "\n" : "\r\n";
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += eol;
      ++i;
    } else if (text[i] == '\n') {
      out += eol;
    } else {
      out += text[i];
    }
  }
  // Done last, on the finished line ends, which are ASCII and the same in both character sets.
  if (settings_.charset == Charset::Utf8) out = cp437_text::upper_half_to_utf8(out);
  return transport_.send(out, settings_.text_write_ms);
}

}  // namespace host
