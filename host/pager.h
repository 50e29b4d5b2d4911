// Long text for the remote user (a listing, a typed file, the station
// information), paused every `page` lines when the user asked for it: any
// key goes on, A stops the text.
#pragma once

#include <string_view>

#include "host/link.h"

namespace host {

enum class Paged { Shown, Aborted, LinkEnded };

// `text` has the module's line ends (CR LF or LF); `wait_ms` bounds each
// pause, as the idle time does at the prompt.
Paged send_paged(Link& link, std::string_view text, int page_lines, int wait_ms);

}  // namespace host
