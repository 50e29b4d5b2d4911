#include "labels/record_path.h"

#include <cstring>
#include <vector>

#include "platform/ascii.h"
#include "platform/dos_rules.h"

namespace labels {

std::string record_path(std::string_view dos_path) {
  const size_t drive = dos_path.size() >= 2 && dos_path[1] == ':' ? 2 : 0;
  std::vector<std::string_view> pieces;
  dos::fold_path_components(dos_path.substr(drive), pieces);
  std::string out(dos_path.substr(0, drive));
  for (std::string_view piece : pieces) out.append(1, '\\').append(piece);
  if (pieces.empty()) out.append(1, '\\');
  return ascii::upper_case(out);
}

bool path_in_folder(std::string_view prefix, std::string_view name, char* out) {
  if (prefix.size() + name.size() >= static_cast<size_t>(kPathSize)) return false;
  std::memcpy(out, prefix.data(), prefix.size());
  std::memcpy(out + prefix.size(), name.data(), name.size());
  out[prefix.size() + name.size()] = '\0';
  return true;
}

}  // namespace labels
