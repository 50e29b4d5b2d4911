/*
 * Loops over link reads until one yields something other than an upload offer.
 */
#include "host/prompt_line.h"

#include "host/yapp_frame.h"

namespace host {

Link::Read read_prompt_line(Link& link, std::string& line, int timeout_ms) {
  for (;;) {
    // Each pass hands over the full timeout_ms again, so repeated offers can stretch the total
    // wait beyond it.
    const Link::Read read = link.read_line(line, timeout_ms);
    if (read != Link::Read::YappOffer) return read;
    if (!link.send_frame(yapp::not_ready("no upload is waiting"))) return Link::Read::Closed;
  }
}

}  // namespace host
