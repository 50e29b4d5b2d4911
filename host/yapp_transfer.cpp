#include "host/yapp_transfer.h"

#include <charconv>
#include <chrono>

namespace host::yapp {

namespace {

// The printable part of a reason from the peer.
std::string reason_text(std::string_view body) {
  std::string text;
  for (char c : body)
    if (c >= 0x20 && c < 0x7F) text += c;
  return text;
}

std::string failure_of(const Frame& f) {
  switch (f.kind) {
    case Kind::TimedOut:
      return "no answer from the other station";
    case Kind::Closed:
      return "link lost";
    case Kind::CN:
      return "cancelled by the other station" + (f.body.empty() ? "" : ": " + reason_text(f.body));
    case Kind::NR:
      return "refused by the other station" + (f.body.empty() ? "" : ": " + reason_text(f.body));
    default:
      return "protocol error";
  }
}

}  // namespace

bool Transfer::send(std::string_view frame) {
  if (port_.send_frame(frame)) return true;
  result_.reason = "link lost";
  return false;
}

void Transfer::cancel(const std::string& reason, bool checksums) {
  port_.send_frame(yapp::cancel(reason));
  if (drain_later_)
    result_.drain = YappResult::Drain{true, checksums, reader_.owed()};
  else
    drain(port_, reader_, checksums, reader_.owed(), options_.timeout_ms);
}

bool Transfer::unexpected(const Frame& f, bool checksums) {
  result_.ok = false;
  result_.reason = failure_of(f);
  if (f.kind == Kind::CN)
    port_.send_frame(frame(Kind::CA));
  else if (f.kind != Kind::Closed && f.kind != Kind::NR)
    cancel(f.kind == Kind::TimedOut ? "timeout" : "protocol error", checksums);
  return false;
}

// A sender may not read the link while it sends (it finds the CN only when
// it waits for AF), so its data frames, end of file and end of transfer
// are taken as frames, by their length bytes, the rest of a frame a
// timeout cut short (`owed` bytes) first.  It ends with a CA, a CN
// (answered), the link's end, a quiet peer (the cancel wait), the
// transfer's timeout in all, or a byte that starts no frame: that begins a
// line typed before the prompt came back, which is dropped as one typed
// during a transfer.
void drain(YappPort& port, FrameReader& reader, bool checksums, size_t owed, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  reader.waiting_for_cancel();
  for (; owed > 0; --owed)
    if (reader.next_byte() < 0) return;
  while (Clock::now() < end) {
    const int first = reader.next_byte();
    if (first < 0) return;
    if (first != STX && first != ETX && first != EOT && first != ACK && first != CAN && first != ENQ && first != SOH &&
        first != NAK && !(checksums && first == 0)) {
      port.drop_typed_line(first);
      return;
    }
    Frame f = reader.rest_of(first, checksums);
    if (f.kind == Kind::CN) port.send_frame(frame(Kind::CA));
    if (f.kind != Kind::DT && f.kind != Kind::EF && f.kind != Kind::ET && f.kind != Kind::SI && f.kind != Kind::HD)
      return;
  }
}

std::vector<std::string> fields_of(std::string_view body) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start < body.size()) {
    size_t end = body.find('\0', start);
    if (end == std::string_view::npos) end = body.size();
    fields.emplace_back(body.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

bool parse_decimal(const std::string& text, uint64_t& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace host::yapp
