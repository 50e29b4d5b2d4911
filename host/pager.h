// Long text for the remote user (a listing, a typed file, the station
// information), paused every `page` lines when the user asked for it: any
// key goes on, A stops the text.  The text may come in pieces of any size,
// so that a file of any length goes out in bounded memory; the page runs
// on across them.
#pragma once

#include <string_view>

#include "host/link.h"

namespace host {

enum class Paged { Shown, Aborted, LinkEnded };

class Pager {
 public:
  // `wait_ms` bounds each pause, as the idle time does at the prompt.
  Pager(Link& link, int page_lines, int wait_ms) : link_(link), page_lines_(page_lines), wait_ms_(wait_ms) {}

  // The next piece, with the module's line ends (CR LF or LF); a CR LF
  // stays within one piece.  False once the text has ended early (the user
  // stopped it or the link ended): later pieces are not sent.
  bool send(std::string_view piece);
  Paged result() const { return result_; }

 private:
  bool pause();

  Link& link_;
  const int page_lines_;
  const int wait_ms_;
  int lines_ = 0;  // lines sent since the last pause
  Paged result_ = Paged::Shown;
};

// A whole text in one piece.
Paged send_paged(Link& link, std::string_view text, int page_lines, int wait_ms);

}  // namespace host
