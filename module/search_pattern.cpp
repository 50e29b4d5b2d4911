/*
 * Turns a DOS path into a normalised directory prefix and a wildcard pattern that starts with that
 * prefix. Both are assembled through a bounded builder over the caller's buffers, so an overlong
 * path yields false instead of being cut. The path is walked once for its directory components,
 * then the last one is split into name and extension. On false the output may be half filled, with
 * its prefix length not yet set.
 */
#include "module/search_pattern.h"

#include <cstring>

namespace brimlo {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

class Builder {
 public:
  explicit Builder(char* buffer) : buffer_(buffer) {}
  bool put(const char* text, size_t length) {
    // Keeps one byte for the zero, so 95 characters at most; a refused piece leaves the buffer as
    // it was.
    if (length_ + length >= kPatternSize) return false;
    std::memcpy(buffer_ + length_, text, length);
    length_ += length;
    buffer_[length_] = '\0';
    return true;
  }
  size_t length() const { return length_; }
  void cut(size_t length) {
    length_ = length;
    buffer_[length_] = '\0';
  }

 private:
  char* buffer_;
  size_t length_ = 0;
};

}  // namespace

bool build_search_pattern(const char* path, SearchPattern& out) {
  Builder prefix(out.prefix);
  // Terminates the prefix even when the path is empty and nothing is ever put.
  prefix.cut(0);
  const char* p = path;
  if (p[0] != '\0' && p[1] == ':') {
    if (!prefix.put(p, 2)) return false;
    p += 2;
  }
  bool absolute = is_separator(*p);
  if (absolute && !prefix.put("\\", 1)) return false;

  const char* end = p + std::strlen(p);
  const char* final_start = end;
  while (final_start > p && !is_separator(final_start[-1])) --final_start;
  size_t final_length = static_cast<size_t>(end - final_start);
  bool final_is_directory = (final_length == 1 && final_start[0] == '.') ||
                            (final_length == 2 && final_start[0] == '.' && final_start[1] == '.');
  const char* directory_end = final_is_directory ? end : final_start;

  // Start offsets of the components that ".." may take back.
  size_t starts[kPatternSize / 2];
  size_t depth = 0;
  for (const char* c = p; c < directory_end;) {
    while (c < directory_end && is_separator(*c)) ++c;
    const char* e = c;
    while (e < directory_end && !is_separator(*e)) ++e;
    size_t length = static_cast<size_t>(e - c);
    if (length == 0 || (length == 1 && c[0] == '.')) {
      // nothing: DOS drops "." and doubled separators
    } else if (length == 2 && c[0] == '.' && c[1] == '.' && (depth > 0 || absolute)) {
      // In "C:\A\..\B\X", "A\" began at offset 3, so the prefix shrinks to "C:\" before "B\"
      // follows; at the root nothing is removed.
      if (depth > 0) prefix.cut(starts[--depth]);
    } else {
      size_t start = prefix.length();
      // Each stored component takes at least two characters, so a successful put also keeps depth
      // within starts.
      if (!prefix.put(c, length) || !prefix.put("\\", 1)) return false;
      // A leading ".." of a relative path stays; nothing can take it back.
      if (!(length == 2 && c[0] == '.' && c[1] == '.')) starts[depth++] = start;
    }
    c = e;
  }
  out.prefix_length = prefix.length();

  const char* name = final_is_directory ? end : final_start;
  const char* dot = nullptr;
  for (const char* c = name; c < end; ++c)
    if (*c == '.') dot = c;
  // The last dot splits: "A.B.C" gives "A.B" and ".C", ".TXT" becomes "*.TXT", and "README." keeps
  // its bare dot.
  const char* name_end = dot ? dot : end;

  Builder pattern(out.pattern);
  pattern.cut(0);
  if (!pattern.put(out.prefix, out.prefix_length)) return false;
  bool fitted = name_end > name ? pattern.put(name, static_cast<size_t>(name_end - name)) : pattern.put("*", 1);
  if (!fitted) return false;
  return dot ? pattern.put(dot, static_cast<size_t>(end - dot)) : pattern.put(".*", 2);
}

}  // namespace brimlo
