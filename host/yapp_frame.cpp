#include "host/yapp_frame.h"

namespace host::yapp {

namespace {

constexpr int kBody = -1;  // a length byte and that many bytes follow the type

struct FrameBytes {
  Kind kind;
  unsigned char type;
  int second;  // the byte after the type, or kBody
};

constexpr FrameBytes kFrames[] = {
    {Kind::SI, ENQ, 1},     {Kind::RR, ACK, 1},     {Kind::RF, ACK, 2},     {Kind::RT, ACK, ACK},
    {Kind::AF, ACK, 3},     {Kind::AT, ACK, 4},     {Kind::CA, ACK, 5},     {Kind::EF, ETX, 1},
    {Kind::ET, EOT, 1},     {Kind::HD, SOH, kBody}, {Kind::DT, STX, kBody}, {Kind::NR, NAK, kBody},
    {Kind::CN, CAN, kBody},
};

const FrameBytes* row_of(Kind kind) {
  if (kind == Kind::RE) kind = Kind::NR;
  for (const FrameBytes& row : kFrames)
    if (row.kind == kind) return &row;
  return nullptr;
}

const FrameBytes* body_row_of(int type) {
  for (const FrameBytes& row : kFrames)
    if (row.type == type && row.second == kBody) return &row;
  return nullptr;
}

Frame ended(int status) {
  Frame frame;
  frame.kind = status == YappPort::kTimedOut ? Kind::TimedOut : Kind::Closed;
  return frame;
}

}  // namespace

Kind two_byte_kind(unsigned char type, unsigned char second) {
  for (const FrameBytes& row : kFrames)
    if (row.type == type && row.second == second) return row.kind;
  return Kind::Bad;
}

std::string frame(Kind kind) {
  const FrameBytes* row = row_of(kind);
  return {static_cast<char>(row->type), static_cast<char>(row->second)};
}

std::string frame(Kind kind, std::string_view body) {
  std::string bytes;
  bytes.reserve(body.size() + 2);
  bytes += static_cast<char>(row_of(kind)->type);
  bytes += static_cast<char>(body.size());
  bytes += body;
  return bytes;
}

std::string not_ready(std::string_view reason) { return frame(Kind::NR, reason.substr(0, 255)); }

std::string cancel(std::string_view reason) { return frame(Kind::CN, reason.substr(0, 255)); }

unsigned char checksum(const char* data, size_t size) {
  unsigned char sum = 0;
  for (size_t i = 0; i < size; ++i) sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(data[i]));
  return sum;
}

void data_frame(std::string& frame, const char* data, size_t size, bool checksums) {
  frame.assign(1, static_cast<char>(STX));
  frame += static_cast<char>(size == 256 ? 0 : size);
  frame.append(data, size);
  if (checksums) frame += static_cast<char>(checksum(data, size));
}

Frame FrameReader::next(bool checksums, int timeout_ms) {
  return rest_of(port_.read_byte(timeout_ms < 0 ? timeout_ms_ : timeout_ms), checksums);
}

Frame FrameReader::rest_of(int type, bool checksums) {
  Frame frame;
  // With checksums a client may send an empty data block as its checksum
  // alone, without STX and length: a NUL, which starts no frame.  One is
  // passed over; more are no frame.
  if (checksums && type == 0) type = port_.read_byte(timeout_ms_);
  if (type < 0) return ended(type);
  const int second = port_.read_byte(timeout_ms_);
  if (second < 0) return ended(second);
  const FrameBytes* row = body_row_of(type);
  if (!row) {
    frame.kind = two_byte_kind(static_cast<unsigned char>(type), static_cast<unsigned char>(second));
    return frame;
  }
  size_t length = type == STX && second == 0 ? 256 : static_cast<size_t>(second);
  if (type == STX && checksums) ++length;
  frame.body.resize(length);
  for (size_t i = 0; i < length; ++i) {
    // A data frame that stalls may be a sender's cancel: some clients
    // write a data frame's type and length, then, when the user presses a
    // key, their CN instead of the data.
    int b = port_.read_byte(type == STX ? stall_ms_ : timeout_ms_);
    if (b == YappPort::kTimedOut && type == STX) {
      if (cancel_within(frame, i)) return frame;
      b = timeout_ms_ > stall_ms_ ? port_.read_byte(timeout_ms_ - stall_ms_) : YappPort::kTimedOut;
    }
    if (b < 0) {
      owed_ = length - i;
      return ended(b);
    }
    frame.body[i] = static_cast<char>(b);
  }
  frame.kind = row->kind;
  if (row->kind == Kind::NR && frame.body.size() >= 2 && frame.body[0] == 'R' && frame.body[1] == '\0')
    frame.kind = Kind::RE;
  return frame;
}

// The rule for a data frame that stalled with `got` bytes of its body in:
// it was a cancel when what came ends in a whole CN frame whose reason is
// printable ASCII, followed by nothing but what a key press sends
// (printable ASCII, line ends, backspace).  Data may hold CAN bytes, but a
// stall and a whole printable CN with only typing after it are no data
// frame's; a CAN nearer the end than its length byte says is no CN.  The
// CN becomes `frame`, and what follows it is given back to the link: it is
// the user's next line.
bool FrameReader::cancel_within(Frame& frame, size_t got) {
  const std::string& body = frame.body;
  auto printable = [](unsigned char c) { return c >= 0x20 && c < 0x7F; };
  auto typed = [&](unsigned char c) { return printable(c) || c == '\r' || c == '\n' || c == 0x08 || c == 0x7F; };
  for (size_t p = 0; p + 1 < got; ++p) {
    if (static_cast<unsigned char>(body[p]) != CAN) continue;
    const size_t end = p + 2 + static_cast<unsigned char>(body[p + 1]);
    if (end > got) continue;
    bool whole = true;
    for (size_t i = p + 2; i < got && whole; ++i)
      whole = i < end ? printable(static_cast<unsigned char>(body[i])) : typed(static_cast<unsigned char>(body[i]));
    if (!whole) continue;
    port_.give_back(std::string_view(body).substr(end, got - end));
    frame.body = body.substr(p + 2, end - p - 2);
    frame.kind = Kind::CN;
    return true;
  }
  return false;
}

}  // namespace host::yapp
