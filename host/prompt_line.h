// A line typed at one of the station's prompts (a command, the login, a
// description).  A YAPP client's SI there is answered not ready: no upload
// waits for it (the module refused the YU, or the transfer is over), and a
// client left without an answer sends SI again for minutes before it gives
// up.
#pragma once

#include <string>

#include "host/link.h"

namespace host {

// As Link::read_line, with every offer answered and the line read on; never
// YappOffer (Closed when the answer could not be sent).
Link::Read read_prompt_line(Link& link, std::string& line, int timeout_ms);

}  // namespace host
