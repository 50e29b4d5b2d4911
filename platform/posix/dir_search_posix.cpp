// DOS find first / find next over a host directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/ascii.h"
#include "platform/dos_files.h"
#include "platform/dos_rules.h"
#include "platform/posix/attributes_posix.h"
#include "platform/posix/drive_map.h"
#include "platform/posix/listing_cache.h"
#include "platform/posix/path_lookup.h"
#include "platform/wildcard.h"

namespace dos {

namespace {

void fill_entry(DirEntry& entry, std::string_view name, uint8_t attributes, const struct stat& st) {
  entry.name = ascii::upper_case(name);
  entry.attributes = attributes;
  entry.time = dos_time_word(st.st_mtime);
  entry.date = dos_date_word(st.st_mtime);
  entry.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

}  // namespace

bool DirSearch::find_first(const char* pattern, uint8_t search_attributes) {
  entries_.clear();
  next_ = 0;
  unreadable_ = false;
  if (!pattern) return false;
  // Only the volume label answers a search for it, and a host has none.
  if (search_attributes == kAttrVolume) return false;

  std::string_view text(pattern);
  size_t start = (text.size() >= 2 && text[1] == ':') ? 2 : 0;
  size_t separator = text.find_last_of("\\/");
  size_t name_at = (separator == std::string_view::npos || separator < start) ? start : separator + 1;
  std::string_view name_pattern = text.substr(name_at);
  std::string directory_part(text.substr(0, name_at));
  if (name_pattern.empty()) return false;
  for (char c : name_pattern)
    if (c != '*' && c != '?' && unspellable_name(std::string_view(&c, 1))) return false;

  std::string directory;
  bool at_root;
  if (directory_part.empty()) {
    // A bare pattern searches the working directory, as a bare name opens there.
    const PlatformState& state = platform_state();
    directory = state.working_directory.empty() ? "." : state.working_directory;
    at_root = directory == "/";
  } else {
    Resolved r;
    if (!resolve_dos_path(directory_part.c_str(), r, false) || r.missing) return false;
    directory = std::move(r.host);
    at_root = r.root;
  }

  struct stat st;
  if (!has_wildcards(name_pattern) && name_pattern != "." && name_pattern != "..") {
    std::string found;
    if (!lookup_component(directory, name_pattern, found)) return false;
    if (stat(join_host_path(directory, found).c_str(), &st) != 0) return false;
    uint8_t attributes = attributes_of(st, found);
    if (!search_admits(attributes, search_attributes)) return false;
    entries_.emplace_back();
    fill_entry(entries_.back(), found, attributes, st);
    return true;
  }

  auto listing = listing_cache().load(directory);
  int fd = listing ? open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (fd < 0) {
    unreadable_ = errno != ENOENT && errno != ENOTDIR;
    return false;
  }
  size_t count = listing->order.size();
  for (size_t i = 0; i < count;) {
    // One entry per group of case twins: the one a lookup of the
    // upper-cased name reaches, so a listing shows what opening gets.
    std::string_view chosen = listing->name(i);
    size_t j = i + 1;
    for (; j < count && ascii::compare_ignoring_case(listing->name(j), chosen) == 0; ++j)
      if (ascii::in_upper_case(listing->name(j)) && !ascii::in_upper_case(chosen)) chosen = listing->name(j);
    i = j;

    if (unspellable_name(chosen)) continue;
    bool dot_entry = chosen == "." || chosen == "..";
    // A DOS root directory has no "." and "..".
    if (dot_entry && at_root) continue;
    if (!wildcard_match(name_pattern, chosen)) continue;
    if (fstatat(fd, std::string(chosen).c_str(), &st, 0) != 0) {
      // A directory that may be listed but not searched (read permission
      // without execute) hides what every one of its names is: it cannot be
      // read either.
      if (errno == EACCES && faccessat(AT_FDCWD, directory.c_str(), X_OK, AT_EACCESS) != 0) {
        entries_.clear();
        close(fd);
        unreadable_ = true;
        return false;
      }
      continue;
    }
    uint8_t attributes = attributes_of(st, chosen);
    if (!search_admits(attributes, search_attributes)) continue;
    entries_.emplace_back();
    fill_entry(entries_.back(), chosen, attributes, st);
  }
  close(fd);
  return !entries_.empty();
}

const DirEntry* DirSearch::find_next() {
  if (next_ >= entries_.size()) return nullptr;
  return &entries_[next_++];
}

}  // namespace dos
