#include "host/link.h"

#include "platform/cp437_text.h"
#include "platform/link_io.h"

namespace host {

namespace {

constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
constexpr unsigned char kBinary = 0, kSuppressGoAhead = 3, kEcho = 1;

// What the front agrees to: suppress-go-ahead, which every client wants, and
// binary, which keeps a transfer's bytes as they are.
bool agreed_option(unsigned char option) { return option == kSuppressGoAhead || option == kBinary; }

class StandardPort : public LinkPort {
 public:
  long read(unsigned char* buffer, size_t size, int timeout_ms) override {
    long n = link_io::read_link(buffer, size, timeout_ms);
    return n == link_io::kTimedOut ? kPortTimedOut : n == link_io::kLinkError ? kPortError : n;
  }
  bool write(const void* bytes, size_t size, int timeout_ms) override {
    return link_io::write_link(bytes, size, timeout_ms);
  }
};

}  // namespace

LinkPort& standard_port() {
  static StandardPort port;
  return port;
}

void Link::hide_typing(bool hide) {
  if (!settings_.telnet || hide == echo_offered_) return;
  // "I echo" makes a telnet client stop echoing locally; nothing is echoed
  // here, so the password stays off the screen.
  echo_offered_ = hide;
  ++echo_answers_due_;
  const unsigned char offer[3] = {kIac, hide ? kWill : kWont, kEcho};
  write_out(offer, sizeof offer, settings_.text_write_ms);
}

void Link::probe_telnet() {
  if (!settings_.telnet || probe_answer_due_ || client_telnet_) return;
  probe_answer_due_ = true;
  const unsigned char ask[3] = {kIac, kDo, kSuppressGoAhead};
  write_out(ask, sizeof ask, settings_.text_write_ms);
}

void Link::negotiate(unsigned char command, unsigned char option) {
  client_telnet_ = true;
  // The answer to our own probe needs none.
  if (option == kSuppressGoAhead && (command == kWill || command == kWont) && probe_answer_due_) {
    probe_answer_due_ = false;
    return;
  }
  // The client's answer to our own echo offer needs no answer.
  if (option == kEcho && (command == kDo || command == kDont) && echo_answers_due_ > 0) {
    --echo_answers_due_;
    return;
  }
  if (option == kEcho && command == kDo && echo_offered_) return;
  // Everything else is refused; refusals of refusals are not answered, so
  // no loop can start.
  if (option == kBinary && (command == kWill || command == kWont)) client_binary_ = command == kWill;
  unsigned char reply;
  if (command == kDo)
    reply = agreed_option(option) ? kWill : kWont;
  else if (command == kWill)
    reply = agreed_option(option) ? kDo : kDont;
  else
    return;
  const unsigned char answer[3] = {kIac, reply, option};
  write_out(answer, sizeof answer, settings_.text_write_ms);
}

void Link::decode(const unsigned char* raw, size_t size) {
  if (!settings_.telnet) {
    input_.append(reinterpret_cast<const char*>(raw), size);
    return;
  }
  for (size_t i = 0; i < size; ++i) {
    unsigned char b = raw[i];
    switch (telnet_) {
      case Telnet::Data:
        if (b == kIac) {
          telnet_ = Telnet::Iac;
        } else if (!(b == 0 && last_cr_ && !client_binary_)) {
          // A client not in binary mode sends a CR byte as CR NUL.
          input_ += static_cast<char>(b);
        }
        last_cr_ = b == '\r';
        break;
      case Telnet::Iac:
        if (b == kIac) {
          input_ += static_cast<char>(b);
          last_cr_ = false;
          telnet_ = Telnet::Data;
        } else if (b == kDo || b == kDont || b == kWill || b == kWont) {
          telnet_command_ = b;
          telnet_ = Telnet::Option;
        } else if (b == kSb) {
          telnet_ = Telnet::Sub;
        } else {
          telnet_ = Telnet::Data;  // NOP, GA, AYT and the like carry nothing
        }
        break;
      case Telnet::Option:
        negotiate(telnet_command_, b);
        telnet_ = Telnet::Data;
        break;
      case Telnet::Sub:
        if (b == kIac) telnet_ = Telnet::SubIac;
        break;
      case Telnet::SubIac:
        telnet_ = b == kSe ? Telnet::Data : Telnet::Sub;
        break;
    }
  }
}

bool Link::fill(int timeout_ms, bool& timed_out) {
  timed_out = false;
  if (taken_ > 0 && taken_ == input_.size()) {
    input_.clear();
    taken_ = 0;
  }
  if (closed_) return false;
  unsigned char raw[65536];
  long n = port_.read(raw, sizeof raw, timeout_ms);
  if (n == kPortTimedOut) {
    timed_out = true;
    return false;
  }
  if (n <= 0) {
    closed_ = true;
    return false;
  }
  decode(raw, static_cast<size_t>(n));
  return true;
}

void Link::line_end_started(unsigned char b) { pending_ = b == '\r' ? Pending::AfterCr : Pending::AfterLf; }

bool Link::completes_line_end(unsigned char b) {
  const Pending pending = pending_;
  pending_ = Pending::None;
  return (pending == Pending::AfterCr && (b == '\n' || b == 0)) || (pending == Pending::AfterLf && b == '\r');
}

Link::Read Link::read_line(std::string& line, int timeout_ms) {
  for (;;) {
    while (taken_ < input_.size()) {
      const unsigned char b = static_cast<unsigned char>(input_[taken_++]);
      if (completes_line_end(b)) continue;
      if (b == '\r' || b == '\n') {
        line_end_started(b);
        si_started_ = false;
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
      // A client's SI at the prompt: no upload waits for it (the module
      // refused the YU, or the transfer is over), and a client left without
      // an answer sends SI again for minutes before it gives up.
      const bool si_started = si_started_;
      si_started_ = b == 0x05 && partial_line_.empty();
      if (si_started && b == 0x01) {
        if (!send_frame(yapp_not_ready("no upload is waiting"))) {
          closed_ = true;
          return Read::Closed;
        }
        continue;
      }
      if (b < 0x20) continue;
      if (partial_line_.size() >= settings_.max_line)
        overlong_ = true;
      else
        partial_line_ += static_cast<char>(b);
    }
    bool timed_out = false;
    if (!fill(timeout_ms, timed_out)) return timed_out ? Read::TimedOut : Read::Closed;
  }
}

int Link::read_byte(int timeout_ms) {
  for (;;) {
    if (taken_ < input_.size()) {
      const unsigned char b = static_cast<unsigned char>(input_[taken_++]);
      // The rest of the line end that started the transfer.
      if (completes_line_end(b)) continue;
      si_started_ = false;
      return b;
    }
    bool timed_out = false;
    if (!fill(timeout_ms, timed_out)) return timed_out ? kTimedOut : kClosed;
  }
}

void Link::drop_typed_line(int first) {
  if (first == '\r' || first == '\n') {
    line_end_started(static_cast<unsigned char>(first));
    return;
  }
  partial_line_.clear();
  overlong_ = false;
  drop_line_ = true;
}

int Link::read_key(int timeout_ms) {
  int key = read_byte(timeout_ms);
  if (key < 0) return key;
  if (key == '\r' || key == '\n') {
    line_end_started(static_cast<unsigned char>(key));
    return key;
  }
  // A packet terminal sends the key with its line end: both are one press.
  while (taken_ < input_.size()) {
    const unsigned char b = static_cast<unsigned char>(input_[taken_++]);
    if (b == '\r' || b == '\n') {
      line_end_started(b);
      break;
    }
  }
  return key;
}

bool Link::byte_ready() {
  if (taken_ < input_.size()) return true;
  bool timed_out = false;
  return fill(0, timed_out) && taken_ < input_.size();
}

bool Link::write_out(const void* bytes, size_t size, int timeout_ms) {
  if (lost_) return false;
  if (port_.write(bytes, size, timeout_ms)) return true;
  // Whatever comes after a lost write would only wait out the time again,
  // or reach a peer that missed what came before.
  lost_ = closed_ = true;
  return false;
}

bool Link::send_raw(std::string_view bytes, int timeout_ms) {
  if (!settings_.telnet || bytes.find('\xFF') == std::string_view::npos)
    return write_out(bytes.data(), bytes.size(), timeout_ms);
  std::string escaped;
  escaped.reserve(bytes.size() + 16);
  for (char c : bytes) {
    escaped += c;
    if (c == '\xFF') escaped += c;
  }
  return write_out(escaped.data(), escaped.size(), timeout_ms);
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
  if (settings_.charset == Charset::Utf8) out = cp437_text::upper_half_to_utf8(out);
  return send_raw(out, settings_.text_write_ms);
}

bool Link::send_frame(std::string_view frame) { return send_raw(frame, settings_.frame_write_ms); }

}  // namespace host
