/*
 * Moves a link's bytes between a LinkPort and the code above it. fill() reads one chunk and leaves
 * it in input_ for take(), telnet decoded when that is on; send() and the telnet requests all
 * leave through write_out(). Answers to the client's negotiation go out from inside fill(), so
 * reading can also write, and a failed write closes the input side too.
 */
#include "host/transport.h"

#include "platform/link_io.h"

namespace host {

namespace {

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

void ByteTransport::hide_typing(bool hide) {
  if (!telnet_) return;
  const std::string offer = codec_.hide_typing(hide);
  if (!offer.empty()) write_out(offer.data(), offer.size(), answer_write_ms_);
}

void ByteTransport::probe_telnet() {
  if (!telnet_) return;
  const std::string ask = codec_.probe();
  if (!ask.empty()) write_out(ask.data(), ask.size(), answer_write_ms_);
}

bool ByteTransport::fill(int timeout_ms, bool& timed_out) {
  timed_out = false;
  // The buffer is emptied only once every byte has been taken; until then new data is appended
  // behind the unread rest, so taken_ stays a valid index.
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
  if (!telnet_) {
    input_.append(reinterpret_cast<const char*>(raw), static_cast<size_t>(n));
    return true;
  }
  codec_.decode(raw, static_cast<size_t>(n), input_,
                [this](std::string_view answer) { write_out(answer.data(), answer.size(), answer_write_ms_); });
  // True does not promise data: a chunk of negotiation alone, such as IAC DO 1, adds nothing to
  // input_, so waiting() must be tested before take().
  return true;
}

bool ByteTransport::write_out(const void* bytes, size_t size, int timeout_ms) {
  if (lost_) return false;
  if (port_.write(bytes, size, timeout_ms)) return true;
  // Whatever comes after a lost write would only wait out the time again,
  // or reach a peer that missed what came before.
  lost_ = closed_ = true;
  return false;
}

bool ByteTransport::send(std::string_view bytes, int timeout_ms) {
  if (!telnet_ || !TelnetCodec::needs_escape(bytes)) return write_out(bytes.data(), bytes.size(), timeout_ms);
  const std::string escaped = TelnetCodec::escaped(bytes);
  return write_out(escaped.data(), escaped.size(), timeout_ms);
}

}  // namespace host
