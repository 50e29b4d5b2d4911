/*
 * Sends the text in pages of at most page_lines line feeds, waiting for a key between pages but
 * not after the last one.
 */
#include "host/pager.h"

namespace host {

Paged send_paged(Link& link, std::string_view text, int page_lines, int wait_ms) {
  if (page_lines <= 0) return link.send_text(text) ? Paged::Shown : Paged::LinkEnded;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    for (int lines = 0; lines < page_lines && end < text.size(); ++lines) {
      // The search resumes just past the previous line feed: for "a\r\nb" the first line ends at
      // 3, and the unterminated rest ends at the text's end.
      size_t lf = text.find('\n', end);
      end = lf == std::string_view::npos ? text.size() : lf + 1;
    }
    if (!link.send_text(text.substr(start, end - start))) return Paged::LinkEnded;
    start = end;
    if (start >= text.size()) break;
    if (!link.send_text("-- more: any key, A aborts --\r\n")) return Paged::LinkEnded;
    int key = link.read_key(wait_ms);
    if (key < 0) return Paged::LinkEnded;
    if (key == 'A' || key == 'a') return Paged::Aborted;
  }
  return Paged::Shown;
}

}  // namespace host
