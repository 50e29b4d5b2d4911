#include "platform/canonical_path.h"

namespace dos {

bool place_within(const std::string& place, const std::string& bound) {
  if (place.compare(0, bound.size(), bound) != 0) return false;
  // "D:\" holds all of D:; "D:\FILES" holds "D:\FILES\X", not "D:\FILESX".
  return place.size() == bound.size() || bound.back() == '\\' || place[bound.size()] == '\\';
}

}  // namespace dos
