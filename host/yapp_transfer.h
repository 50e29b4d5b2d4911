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
        reader_(port, options.timeout_ms, std::min(options.timeout_ms, 2 * options.si_retry_ms)) {}

  // A frame of this side's; false when the link is lost (the reason is set).
  bool send(std::string_view frame);
  // CW: ends the transfer from this side with CN and the reason, then
  // waits for the peer's CA (or its own CN, which is answered) or for the
  // timeout.  Data frames still on their way are read as such, so that the
  // CA after them is seen.
  void cancel(const std::string& reason, bool checksums = false);
  // A frame the current state does not expect: a CN is answered, a broken
  // link is left alone, anything else aborts.  Always false: the transfer
  // failed, and the reason is set.
  bool unexpected(const Frame& f);

  YappPort& port_;
  const YappOptions& options_;
  FrameReader reader_;
  YappResult result_;
};

// The fields of a body separated by NUL bytes.
std::vector<std::string> fields_of(std::string_view body);
// A whole ASCII decimal number.
bool parse_decimal(const std::string& text, uint64_t& value);

}  // namespace host::yapp
