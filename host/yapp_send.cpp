#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host/yapp.h"
#include "host/yapp_transfer.h"

namespace host {

namespace {

using yapp::Frame;
using yapp::Kind;

char hex_digit(unsigned v) { return "0123456789ABCDEF"[v & 15]; }

std::string hex4(uint16_t v) {
  return {hex_digit(v >> 12), hex_digit(v >> 8), hex_digit(v >> 4), hex_digit(v)};
}

// The sending side of YD: one method per state.
class Sender : yapp::Transfer {
 public:
  Sender(YappPort& port, const YappSource& source, const YappOptions& options)
      : Transfer(port, options), source_(source) {
    result_.name = source.dos_name;
  }

  YappResult run() {
    State next = s();
    if (next == State::SH) next = sh();
    if (next == State::SD && sd() && se()) st();
    return result_;
  }

 private:
  enum class State { SH, SD, Done };

  // S: the user starts his client's download by hand, often some seconds
  // after the command: SI goes out again until he does.  What his client
  // answers begins with ACK, NAK or CAN; anything else was typed by a
  // person whose terminal takes no transfer, and who is told at once.
  State s() {
    Frame f;
    for (int tries = 1;; ++tries) {
      if (!send(yapp::frame(Kind::SI))) return State::Done;
      const int first = port_.read_byte(options_.si_retry_ms);
      if (first >= 0 && first != yapp::ACK && first != yapp::NAK && first != yapp::CAN) {
        port_.drop_typed_line(first);
        result_.typed = true;
        result_.reason = "a line was typed instead of starting the transfer";
        return State::Done;
      }
      f = reader_.rest_of(first, false);
      if (f.kind != Kind::TimedOut || tries >= options_.si_tries) break;
    }
    if (f.kind == Kind::RR) return State::SH;
    return ready_for_data(f) ? State::SD : State::Done;
  }

  // SH: the header, with the file's DOS date and time for YAPP-C.
  State sh() {
    std::string header = source_.dos_name + '\0' + std::to_string(source_.size) + '\0';
    if (options_.checksums) header += hex4(source_.dos_date) + hex4(source_.dos_time) + '\0';
    if (!send(yapp::frame(Kind::HD, header))) return State::Done;
    // A client that started between two SI answers both.
    Frame f;
    do f = reader_.next(false);
    while (f.kind == Kind::RR);
    if (f.kind == Kind::RE) {
      std::vector<std::string> fields = yapp::fields_of(f.body);
      if (fields.size() < 2 || !yapp::parse_decimal(fields[1], offset_) || offset_ > source_.size)
        return unexpected(Frame{}), State::Done;
      checksums_ = fields.size() >= 3 && fields[2] == "C";
      return State::SD;
    }
    return ready_for_data(f) ? State::SD : State::Done;
  }

  // RF or RT from S or SH; anything else ends the transfer.
  bool ready_for_data(const Frame& f) {
    if (f.kind == Kind::RT) checksums_ = true;
    return f.kind == Kind::RT || f.kind == Kind::RF || unexpected(f);
  }

  // SD: data frames straight from a large read buffer; nothing is awaited,
  // but a cancel from the peer is looked for after every frame, so that
  // only the frames already on their way follow the CA.
  bool sd() {
    if (offset_ > 0 && !source_.file->seek(offset_)) return unexpected(Frame{});
    std::vector<char> buffer(64 * 1024);
    std::string frame;
    frame.reserve(options_.block + 3);
    uint64_t left = source_.size - offset_;
    while (left > 0) {
      long got = source_.file->read(buffer.data(), static_cast<size_t>(std::min<uint64_t>(buffer.size(), left)));
      if (got <= 0) {
        result_.reason = "the file cannot be read";
        cancel("read error");
        return false;
      }
      left -= static_cast<uint64_t>(got);
      for (long at = 0; at < got;) {
        size_t n = std::min<size_t>(options_.block, static_cast<size_t>(got - at));
        yapp::data_frame(frame, buffer.data() + at, n, checksums_);
        if (!send(frame)) return false;
        at += static_cast<long>(n);
        result_.bytes += n;
        if (port_.byte_ready()) {
          Frame in = reader_.next(false);
          if (in.kind == Kind::CN || in.kind == Kind::Closed) return unexpected(in);
        }
      }
    }
    return true;
  }

  // SE: the end of the file, which the receiver must see.
  bool se() {
    if (!send(yapp::frame(Kind::EF))) return false;
    Frame f = reader_.next(false);
    return f.kind == Kind::AF || unexpected(f);
  }

  // ST: the end of the transfer; one file is all this side sends.  The
  // file is over whatever the answer.
  void st() {
    if (!send(yapp::frame(Kind::ET))) return;
    Frame f = reader_.next(false);
    if (f.kind == Kind::CN) port_.send_frame(yapp::frame(Kind::CA));
    result_.ok = true;
  }

  const YappSource& source_;
  bool checksums_ = false;
  uint64_t offset_ = 0;
};

}  // namespace

YappResult yapp_send(YappPort& port, const YappSource& source, const YappOptions& options) {
  return Sender(port, source, options).run();
}

}  // namespace host
