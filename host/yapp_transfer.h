// What the sender (host/yapp_send.cpp) and the receiver
// (host/yapp_receive.cpp) share: the frame reader with the transfer's
// timeouts, the result, and the ways a transfer ends early.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/yapp.h"
#include "host/yapp_frame.h"

namespace host::yapp {

class Transfer {
 protected:
  Transfer(YappPort& port, const YappOptions& options)
      : port_(port),
        options_(options),
        reader_(port, options.timeout_ms, std::min(options.timeout_ms, 2 * options.si_retry_ms), options.si_retry_ms) {}

  // A frame of this side's; false when the link is lost (the reason is set).
  bool send(std::string_view frame);
  // CW: ends the transfer from this side with CN and the reason, then
  // waits for the peer's CA (drain).  With `drain_later_` (an upload) the
  // wait is yapp_drain's, after the outcome is logged: result_.drain takes
  // what it needs.
  void cancel(const std::string& reason, bool checksums = false);
  // A frame the current state does not expect: a CN is answered, a broken
  // link is left alone, anything else aborts.  Always false: the transfer
  // failed, and the reason is set.
  bool unexpected(const Frame& f, bool checksums = false);

  bool drain_later_ = false;

  YappPort& port_;
  const YappOptions& options_;
  FrameReader reader_;
  YappResult result_;
};

// CW after this side's CN: what the peer still sends on its way to the CA
// is read and dropped, so that none of it is taken for a typed line.
void drain(YappPort& port, FrameReader& reader, bool checksums, size_t owed, int timeout_ms);

// The fields of a body separated by NUL bytes.
std::vector<std::string> fields_of(std::string_view body);
// A whole ASCII decimal number.
bool parse_decimal(const std::string& text, uint64_t& value);

}  // namespace host::yapp
