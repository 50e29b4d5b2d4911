// DOS find first / find next over a host directory.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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

// The date and time words of the last modification time converted: files
// copied or unpacked together share their second, and a local-time
// conversion costs a listing more than the rest of its entry's making.
struct LastStamp {
  bool known = false;
  time_t seconds = 0;
  uint16_t date = 0;
  uint16_t time = 0;
};

void fill_entry(DirEntry& entry, std::string_view name, uint8_t attributes, const struct stat& st,
                LastStamp& last) {
  entry.name = ascii::upper_case(name);
  entry.attributes = attributes;
  if (!last.known || last.seconds != st.st_mtime) {
    dos_date_and_time_words(st.st_mtime, last.date, last.time);
    last.seconds = st.st_mtime;
    last.known = true;
  }
  entry.date = last.date;
  entry.time = last.time;
  entry.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

// The name pattern is the last component; false when there is none or it
// holds a byte no DOS name can, wildcards aside.
bool split_pattern(std::string_view pattern, std::string& directory_part, std::string_view& name_pattern) {
  size_t start = (pattern.size() >= 2 && pattern[1] == ':') ? 2 : 0;
  size_t separator = pattern.find_last_of("\\/");
  size_t name_at = (separator == std::string_view::npos || separator < start) ? start : separator + 1;
  name_pattern = pattern.substr(name_at);
  directory_part.assign(pattern.substr(0, name_at));
  if (name_pattern.empty()) return false;
  for (char c : name_pattern)
    if (c != '*' && c != '?' && unspellable_name(std::string_view(&c, 1))) return false;
  return true;
}

// The host directory searched; false when it does not exist.
bool search_directory(const std::string& directory_part, std::string& directory, bool& at_root) {
  if (directory_part.empty()) {
    // A bare pattern searches the working directory, as a bare name opens there.
    const PlatformState& state = platform_state();
    directory = state.working_directory.empty() ? "." : state.working_directory;
    at_root = directory == "/";
    return true;
  }
  Resolved r;
  if (!resolve_dos_path(directory_part.c_str(), r, false) || r.missing) return false;
  directory = std::move(r.host);
  at_root = r.root;
  return true;
}

// A name without wildcards: one lookup, no listing.
bool find_one_name(const std::string& directory, std::string_view name, uint8_t search,
                   std::vector<DirEntry>& entries) {
  std::string found;
  struct stat st;
  if (!lookup_component(directory, name, found)) return false;
  const std::string host = join_host_path(directory, found);
  if (lstat(host.c_str(), &st) != 0) return false;
  const bool link = S_ISLNK(st.st_mode);
  if (link && stat(host.c_str(), &st) != 0) return false;
  uint8_t attributes = attributes_of(st, found);
  if (!search_admits(attributes, search)) return false;
  entries.emplace_back();
  LastStamp none;
  fill_entry(entries.back(), found, attributes, st, none);
  entries.back().link = link;
  return true;
}

// One entry per group of case twins starting at i: the one a lookup of the
// upper-cased name reaches, so a listing shows what opening gets.  Gives the
// index past the group; each name is measured once.
size_t pick_case_twin(const Listing& listing, size_t i, std::string_view& chosen, size_t& chosen_index) {
  chosen = listing.name(i);
  chosen_index = i;
  size_t j = i + 1;
  for (; j < listing.order.size(); ++j) {
    const std::string_view twin = listing.name(j);
    if (ascii::compare_ignoring_case(twin, chosen) != 0) break;
    if (ascii::in_upper_case(twin) && !ascii::in_upper_case(chosen)) {
      chosen = twin;
      chosen_index = j;
    }
  }
  return j;
}

// The attributes of an entry whose kind the listing tells, as attributes_of
// gives them save the read-only bit; 0 when a status call must tell.
uint8_t attributes_by_kind(EntryKind kind, std::string_view name) {
  uint8_t attributes = 0;
  if (kind == EntryKind::File) attributes = kAttrArchive;
  if (kind == EntryKind::Directory) attributes = kAttrDirectory;
  if (attributes != 0 && name.front() == '.' && name != "." && name != "..") attributes |= kAttrHidden;
  return attributes;
}

// A directory that may be listed but not searched (read permission without
// execute) hides what every one of its names is: it cannot be read either.
bool listable_only(const Listing& listing) {
  return faccessat(AT_FDCWD, listing.directory.c_str(), X_OK, AT_EACCESS) != 0;
}

// A name's status read ahead of its entry, kept small: a window of them
// lives beside the 100,000 names of the largest listing.
struct AheadStatus {
  size_t chosen_index = 0;  // the listing's name
  int error = 0;            // the status call's errno, 0 when it succeeded
  bool link = false;
  mode_t mode = 0;
  time_t mtime = 0;
  off_t size = 0;
};

// Folders of fewer names are listed faster than threads start.
constexpr size_t kReadAheadFrom = 4096;
// Names whose statuses are read ahead at once: bounds the memory beside the
// listing, and each window's threads start anew.
constexpr size_t kReadAheadWindow = 4096;
constexpr unsigned kMostReaders = 4;

// Threads a read-ahead may use: no more than the processors the process may
// run on, so that a station pinned to one gets no threads at all.
unsigned status_readers() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::clamp(static_cast<unsigned>(CPU_COUNT(&set)), 1u, kMostReaders);
}

// The entry's status, a link followed to what it leads to; the listing's
// names end in a zero.
void read_status(int fd, const char* name, AheadStatus& out) {
  struct stat st;
  int status = fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW);
  out.link = status == 0 && S_ISLNK(st.st_mode);
  if (out.link) status = fstatat(fd, name, &st, 0);
  out.error = status == 0 ? 0 : errno;
  if (status != 0) return;
  out.mode = st.st_mode;
  out.mtime = st.st_mtime;
  out.size = st.st_size;
}

}  // namespace

// A search over a listing in progress: one entry is made at a time, so a
// search of a folder of 100,000 names holds the names and nothing per entry
// but a window of statuses read ahead, whose entries are made in turn.
struct DirSearch::Stream {
  std::shared_ptr<const Listing> listing;
  int fd = -1;
  bool at_root = false;
  std::string name_pattern;
  uint8_t search = 0;
  SearchDetail detail = SearchDetail::Full;
  size_t next = 0;  // the listing's next name to look at
  bool searchable_known = false;
  LastStamp last_stamp;
  // The statuses of a large folder's next names, read by several threads
  // at once: most of a long listing's time is its status calls.
  std::vector<AheadStatus> ahead;
  size_t ahead_next = 0;  // the next of ahead to give
  unsigned readers = 1;   // 1: each status read when its entry is made
  ~Stream() {
    if (fd >= 0) close(fd);
  }
};

namespace {

enum class Step { Entry, End, Unreadable };

// The entry of a name whose status was read; false when the search passes
// it over, true with the step when it ends there.
bool make_entry(DirSearch::Stream& s, std::string_view chosen, const AheadStatus& status, DirEntry& entry,
                Step& step) {
  if (status.error != 0) {
    if (status.error == EACCES && listable_only(*s.listing)) {
      step = Step::Unreadable;
      return true;
    }
    return false;
  }
  struct stat st {};
  st.st_mode = status.mode;
  st.st_mtime = status.mtime;
  st.st_size = status.size;
  uint8_t attributes = attributes_of(st, chosen);
  if (!search_admits(attributes, s.search)) return false;
  fill_entry(entry, chosen, attributes, st, s.last_stamp);
  entry.link = status.link;
  step = Step::Entry;
  return true;
}

// Whether the search needs the status of the chosen name, and if not, the
// attributes its kind gives (0 otherwise).
enum class Need { Skip, Status, Kind };

Need need_of(const DirSearch::Stream& s, std::string_view chosen, size_t chosen_index, uint8_t& by_kind) {
  by_kind = 0;
  if (unspellable_name(chosen)) return Need::Skip;
  // A DOS root directory has no "." and "..".
  if (s.at_root && (chosen == "." || chosen == "..")) return Need::Skip;
  if (!wildcard_match(s.name_pattern, chosen)) return Need::Skip;
  // A kind the listing tells is never a link, so no status call is needed.
  if (s.detail == SearchDetail::Names) by_kind = attributes_by_kind(s.listing->kind(chosen_index), chosen);
  return by_kind != 0 ? Need::Kind : Need::Status;
}

// Fills the window with the statuses of the next names that need one, from
// s.next on, read by the stream's threads each over its own slice, and
// stops at the first name that needs none, which the caller takes as
// usual.  The entries come out in the listing's order as before.
void read_ahead(DirSearch::Stream& s) {
  const Listing& listing = *s.listing;
  s.ahead.clear();
  s.ahead_next = 0;
  while (s.next < listing.order.size() && s.ahead.size() < kReadAheadWindow) {
    std::string_view chosen;
    size_t chosen_index;
    const size_t after = pick_case_twin(listing, s.next, chosen, chosen_index);
    uint8_t by_kind;
    const Need need = need_of(s, chosen, chosen_index, by_kind);
    if (need == Need::Kind) break;
    s.next = after;
    if (need == Need::Skip) continue;
    s.ahead.emplace_back().chosen_index = chosen_index;
  }
  const size_t count = s.ahead.size();
  auto read_slice = [&s, &listing, count](unsigned slice, unsigned slices) {
    const size_t from = count * slice / slices, to = count * (slice + 1) / slices;
    for (size_t i = from; i < to; ++i) read_status(s.fd, listing.name(s.ahead[i].chosen_index).data(), s.ahead[i]);
  };
  std::vector<std::thread> others;
  unsigned slices = count >= 2 * s.readers ? s.readers : 1;
  try {
    others.reserve(slices - 1);
    for (unsigned slice = 1; slice < slices; ++slice) others.emplace_back(read_slice, slice, slices);
  } catch (const std::exception&) {
    // No further thread to be had: the slices of those not started are
    // read here.
  }
  const unsigned started = static_cast<unsigned>(others.size());
  read_slice(0, slices);
  for (unsigned slice = started + 1; slice < slices; ++slice) read_slice(slice, slices);
  for (std::thread& reader : others) reader.join();
}

// The next entry made from the window's statuses; false when none is left.
bool take_ahead(DirSearch::Stream& s, DirEntry& entry, Step& step) {
  while (s.ahead_next < s.ahead.size()) {
    const AheadStatus& a = s.ahead[s.ahead_next++];
    if (make_entry(s, s.listing->name(a.chosen_index), a, entry, step)) return true;
  }
  return false;
}

// The next matching entry of a listing, with its status read through the
// open directory unless the listing's kind of entry is enough for the
// detail.
Step next_match(DirSearch::Stream& s, DirEntry& entry) {
  const Listing& listing = *s.listing;
  Step step = Step::End;
  // Names whose statuses were read ahead come first.
  if (take_ahead(s, entry, step)) return step;
  while (s.next < listing.order.size()) {
    std::string_view chosen;
    size_t chosen_index;
    const size_t at = s.next;
    s.next = pick_case_twin(listing, s.next, chosen, chosen_index);
    uint8_t by_kind;
    const Need need = need_of(s, chosen, chosen_index, by_kind);
    if (need == Need::Skip) continue;
    if (need == Need::Kind) {
      // Without status calls the directory's search permission is asked once.
      if (!s.searchable_known) {
        if (listable_only(listing)) return Step::Unreadable;
        s.searchable_known = true;
      }
      if (!search_admits(by_kind, s.search)) continue;
      entry = DirEntry{};
      entry.name = ascii::upper_case(chosen);
      entry.attributes = by_kind;
      return Step::Entry;
    }
    AheadStatus status;
    if (s.readers > 1) {
      // The window is read from this name on; the names it holds are
      // taken from it, each in its turn.
      s.next = at;
      read_ahead(s);
      if (take_ahead(s, entry, step)) return step;
      continue;
    }
    read_status(s.fd, chosen.data(), status);
    if (make_entry(s, chosen, status, entry, step)) return step;
  }
  return Step::End;
}

}  // namespace

DirSearch::DirSearch() = default;
DirSearch::~DirSearch() = default;

bool DirSearch::find_first(const char* pattern, uint8_t search_attributes, SearchDetail detail) {
  entries_.clear();
  next_ = 0;
  unreadable_ = false;
  stream_.reset();
  if (!pattern) return false;
  // Only the volume label answers a search for it, and a host has none.
  if (search_attributes == kAttrVolume) return false;

  std::string directory_part;
  std::string_view name_pattern;
  std::string directory;
  bool at_root = false;
  if (!split_pattern(pattern, directory_part, name_pattern) ||
      !search_directory(directory_part, directory, at_root))
    return false;
  if (!has_wildcards(name_pattern) && name_pattern != "." && name_pattern != "..")
    return find_one_name(directory, name_pattern, search_attributes, entries_);

  auto listing = listing_cache().load(directory);
  int fd = listing ? open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (fd < 0) {
    unreadable_ = errno != ENOENT && errno != ENOTDIR;
    return false;
  }
  stream_ = std::make_unique<Stream>();
  stream_->listing = std::move(listing);
  stream_->fd = fd;
  stream_->at_root = at_root;
  stream_->name_pattern.assign(name_pattern);
  stream_->search = search_attributes;
  stream_->detail = detail;
  if (stream_->listing->order.size() > kReadAheadFrom) stream_->readers = status_readers();
  // The first entry is made here, for find_next to give: a search that
  // matches nothing, or a directory that cannot be searched, fails at once.
  entries_.emplace_back();
  Step step = next_match(*stream_, entries_.back());
  if (step != Step::Entry) {
    unreadable_ = step == Step::Unreadable;
    entries_.clear();
    stream_.reset();
    return false;
  }
  return true;
}

const DirEntry* DirSearch::find_next() {
  if (next_ < entries_.size()) return &entries_[next_++];
  // Past the first entry of a listing: the one entry slot is made anew.
  if (!stream_ || entries_.empty()) return nullptr;
  if (next_match(*stream_, entries_.back()) != Step::Entry) {
    stream_.reset();
    return nullptr;
  }
  return &entries_.back();
}

}  // namespace dos
