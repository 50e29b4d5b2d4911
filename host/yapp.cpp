#include "host/yapp.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

#include "host/area_paths.h"
#include "platform/ascii.h"

namespace host {

namespace {

using yapp::ACK;
using yapp::Frame;
using yapp::FrameReader;
using yapp::Kind;

FrameReader reader_for(YappPort& port, const YappOptions& options) {
  return FrameReader(port, options.timeout_ms, std::min(options.timeout_ms, 2 * options.si_retry_ms));
}

// The printable part of a reason from the peer.
std::string reason_text(std::string_view body) {
  std::string text;
  for (char c : body)
    if (c >= 0x20 && c < 0x7F) text += c;
  return text;
}

// The fields of a body separated by NUL bytes.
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

// Ends the transfer from this side: CN with the reason, then waits for the
// peer's CA (or its own CN, which is answered) or for the timeout.
// Data frames still on their way are read as such, so that the CA after
// them is seen.
void cancel(YappPort& port, FrameReader& reader, const std::string& reason, bool checksums = false) {
  port.send_frame(yapp::cancel(reason));
  reader.waiting_for_cancel();
  for (;;) {
    Frame f = reader.next(checksums);
    if (f.kind == Kind::CN) port.send_frame(yapp::frame(Kind::CA));
    if (f.kind == Kind::CA || f.kind == Kind::CN || f.kind == Kind::TimedOut || f.kind == Kind::Closed) return;
  }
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

// Gives the outcome of a frame that the current state does not expect: a
// CN is answered, a broken link is left alone, anything else aborts.
YappResult unexpected(YappPort& port, FrameReader& reader, const Frame& f, YappResult result) {
  result.ok = false;
  result.reason = failure_of(f);
  if (f.kind == Kind::CN)
    port.send_frame(yapp::frame(Kind::CA));
  else if (f.kind != Kind::Closed && f.kind != Kind::NR)
    cancel(port, reader, f.kind == Kind::TimedOut ? "timeout" : "protocol error");
  return result;
}

char hex_digit(unsigned v) { return "0123456789ABCDEF"[v & 15]; }

std::string hex4(uint16_t v) {
  return {hex_digit(v >> 12), hex_digit(v >> 8), hex_digit(v >> 4), hex_digit(v)};
}

}  // namespace

YappResult yapp_send(YappPort& port, const YappSource& source, const YappOptions& options) {
  YappResult result;
  result.name = source.dos_name;
  FrameReader reader = reader_for(port, options);

  // S: the user starts his client's download by hand, often some seconds
  // after the command: SI goes out again until he does.  What his client
  // answers begins with ACK, NAK or CAN; anything else was typed by a
  // person whose terminal takes no transfer, and who is told at once.
  Frame f;
  for (int tries = 1;; ++tries) {
    if (!port.send_frame(yapp::frame(Kind::SI))) return result.reason = "link lost", result;
    const int first = port.read_byte(options.si_retry_ms);
    if (first >= 0 && first != ACK && first != yapp::NAK && first != yapp::CAN) {
      port.drop_typed_line(first);
      result.typed = true;
      result.reason = "a line was typed instead of starting the transfer";
      return result;
    }
    f = reader.rest_of(first, false);
    if (f.kind != Kind::TimedOut || tries >= options.si_tries) break;
  }
  bool checksums = false;
  uint64_t offset = 0;
  if (f.kind == Kind::RR) {
    // SH
    std::string header = source.dos_name + '\0' + std::to_string(source.size) + '\0' + hex4(source.dos_date) +
                         hex4(source.dos_time) + '\0';
    if (!port.send_frame(yapp::frame(Kind::HD, header))) return result.reason = "link lost", result;
    // A client that started between two SI answers both.
    do f = reader.next(false);
    while (f.kind == Kind::RR);
    if (f.kind == Kind::RE) {
      std::vector<std::string> fields = fields_of(f.body);
      if (fields.size() < 2 || !parse_decimal(fields[1], offset) || offset > source.size)
        return unexpected(port, reader, Frame{}, result);
      checksums = fields.size() >= 3 && fields[2] == "C";
    } else if (f.kind == Kind::RT) {
      checksums = true;
    } else if (f.kind != Kind::RF) {
      return unexpected(port, reader, f, result);
    }
  } else if (f.kind == Kind::RT) {
    checksums = true;
  } else if (f.kind != Kind::RF) {
    return unexpected(port, reader, f, result);
  }

  // SD: data frames straight from a large read buffer; nothing is awaited,
  // but a cancel from the peer is looked for after every frame, so that
  // only the frames already on their way follow the CA.
  if (offset > 0 && !source.file->seek(offset)) return unexpected(port, reader, Frame{}, result);
  std::vector<char> buffer(64 * 1024);
  std::string frame;
  frame.reserve(options.block + 3);
  uint64_t left = source.size - offset;
  while (left > 0) {
    long got = source.file->read(buffer.data(), static_cast<size_t>(std::min<uint64_t>(buffer.size(), left)));
    if (got <= 0) {
      result.reason = "the file cannot be read";
      cancel(port, reader, "read error");
      return result;
    }
    left -= static_cast<uint64_t>(got);
    for (long at = 0; at < got;) {
      size_t n = std::min<size_t>(options.block, static_cast<size_t>(got - at));
      yapp::data_frame(frame, buffer.data() + at, n, checksums);
      if (!port.send_frame(frame)) return result.reason = "link lost", result;
      at += static_cast<long>(n);
      result.bytes += n;
      if (port.byte_ready()) {
        Frame in = reader.next(false);
        if (in.kind == Kind::CN || in.kind == Kind::Closed) return unexpected(port, reader, in, result);
      }
    }
  }
  // SE, ST
  if (!port.send_frame(yapp::frame(Kind::EF))) return result.reason = "link lost", result;
  f = reader.next(false);
  if (f.kind != Kind::AF) return unexpected(port, reader, f, result);
  if (!port.send_frame(yapp::frame(Kind::ET))) return result.reason = "link lost", result;
  f = reader.next(false);
  if (f.kind == Kind::CN) port.send_frame(yapp::frame(Kind::CA));
  result.ok = true;
  return result;
}

}  // namespace host
