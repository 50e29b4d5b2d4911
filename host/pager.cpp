#include "host/pager.h"

namespace host {

// The pause comes before the first byte of the line after a full page, so
// a text that ends with a page ends without one.
bool Pager::pause() {
  lines_ = 0;
  if (!link_.send_text("-- more: any key, A aborts --\r\n")) return result_ = Paged::LinkEnded, false;
  const int key = link_.read_key(wait_ms_);
  if (key < 0) return result_ = Paged::LinkEnded, false;
  if (key == 'A' || key == 'a') return result_ = Paged::Aborted, false;
  return true;
}

bool Pager::send(std::string_view piece) {
  if (result_ != Paged::Shown) return false;
  if (page_lines_ <= 0) return link_.send_text(piece) || (result_ = Paged::LinkEnded, false);
  size_t start = 0, at = 0;
  while (at < piece.size()) {
    if (lines_ >= page_lines_) {
      if (at > start && !link_.send_text(piece.substr(start, at - start))) return result_ = Paged::LinkEnded, false;
      start = at;
      if (!pause()) return false;
    }
    const size_t lf = piece.find('\n', at);
    if (lf == std::string_view::npos) break;
    at = lf + 1;
    ++lines_;
  }
  if (start < piece.size() && !link_.send_text(piece.substr(start))) return result_ = Paged::LinkEnded, false;
  return true;
}

Paged send_paged(Link& link, std::string_view text, int page_lines, int wait_ms) {
  Pager pager(link, page_lines, wait_ms);
  pager.send(text);
  return pager.result();
}

}  // namespace host
