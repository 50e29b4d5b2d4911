#include "host/yapp_transfer.h"

#include <charconv>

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
  reader_.waiting_for_cancel();
  for (;;) {
    Frame f = reader_.next(checksums);
    if (f.kind == Kind::CN) port_.send_frame(frame(Kind::CA));
    if (f.kind == Kind::CA || f.kind == Kind::CN || f.kind == Kind::TimedOut || f.kind == Kind::Closed) return;
  }
}

bool Transfer::unexpected(const Frame& f) {
  result_.ok = false;
  result_.reason = failure_of(f);
  if (f.kind == Kind::CN)
    port_.send_frame(frame(Kind::CA));
  else if (f.kind != Kind::Closed && f.kind != Kind::NR)
    cancel(f.kind == Kind::TimedOut ? "timeout" : "protocol error");
  return false;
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
