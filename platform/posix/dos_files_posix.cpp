// DOS file services on a POSIX host: DOS paths become host paths through the
// drive table, with each component matched to the host's name ignoring the
// case of a to z.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/dos_files.h"
#include "platform/posix/drive_map.h"
#include "platform/wildcard.h"

namespace dos {

namespace {

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool has_letters(std::string_view name) {
  for (char c : name)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return false;
}

bool in_upper_case(std::string_view name) {
  for (char c : name)
    if (c >= 'a' && c <= 'z') return false;
  return true;
}

// Byte order of the upper-cased names; equal folded names are ordered by
// their own bytes, so a group of case twins starts with its first in byte
// order.
int compare_folded(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(fold(a[i]));
    unsigned char y = static_cast<unsigned char>(fold(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

bool listing_order(std::string_view a, std::string_view b) {
  int c = compare_folded(a, b);
  return c != 0 ? c < 0 : a < b;
}

std::string join(const std::string& directory, std::string_view name) {
  std::string out;
  out.reserve(directory.size() + 1 + name.size());
  out = directory;
  if (out != "/") out += '/';
  out += name;
  return out;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// ---------------------------------------------------------------------------
// Directory listings for the case-insensitive matching.  A run reads a
// directory once however many names it looks up there; the program's own
// creates, renames and deletes drop the listing they make stale, and so does
// every child program, which may have changed anything.

struct Listing {
  std::string directory;
  dev_t device = 0;
  ino_t inode = 0;
  std::string names;             // every name, each ended by a zero byte
  std::vector<uint32_t> order;   // offsets into names, in listing_order

  std::string_view name(size_t i) const { return std::string_view(names.data() + order[i]); }
  size_t bytes() const { return directory.size() + names.size() + order.size() * sizeof(uint32_t); }

  // The host name that a DOS component reaches: the exact spelling first,
  // else the twin already in upper case, else the first twin in byte order.
  std::string_view lookup(std::string_view wanted) const {
    auto it = std::lower_bound(order.begin(), order.end(), wanted, [this](uint32_t offset, std::string_view w) {
      return compare_folded(std::string_view(names.data() + offset), w) < 0;
    });
    std::string_view chosen;
    for (; it != order.end(); ++it) {
      std::string_view candidate(names.data() + *it);
      if (compare_folded(candidate, wanted) != 0) break;
      if (candidate == wanted) return candidate;
      if (chosen.empty() || (in_upper_case(candidate) && !in_upper_case(chosen))) chosen = candidate;
    }
    return chosen;
  }
};

std::shared_ptr<const Listing> read_listing(const std::string& directory) {
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  DIR* dir = fstat(fd, &st) == 0 ? fdopendir(fd) : nullptr;
  if (!dir) {
    close(fd);
    return nullptr;
  }
  auto listing = std::make_shared<Listing>();
  listing->directory = directory;
  listing->device = st.st_dev;
  listing->inode = st.st_ino;
  // A listing cut short by a read error is no listing: it would hide names.
  bool failed = false;
  for (;;) {
    errno = 0;
    struct dirent* entry = readdir(dir);
    if (!entry) {
      failed = errno != 0;
      break;
    }
    listing->order.push_back(static_cast<uint32_t>(listing->names.size()));
    listing->names.append(entry->d_name);
    listing->names.push_back('\0');
  }
  closedir(dir);
  if (failed) {
    errno = EIO;
    return nullptr;
  }
  const char* base = listing->names.data();
  std::sort(listing->order.begin(), listing->order.end(),
            [base](uint32_t a, uint32_t b) { return listing_order(base + a, base + b); });
  return listing;
}

class ListingCache {
 public:
  // Enough for a few directories of well over 10,000 names each.
  static constexpr size_t kByteLimit = 8u << 20;
  static constexpr size_t kListingLimit = 64;

  std::shared_ptr<const Listing> find(const std::string& directory) const {
    for (const auto& listing : listings_)
      if (listing->directory == directory) return listing;
    return nullptr;
  }

  // The cached listing, else a fresh one, kept when it fits the bound
  // (oldest listings make room first).
  std::shared_ptr<const Listing> load(const std::string& directory) {
    if (auto cached = find(directory)) return cached;
    auto listing = read_listing(directory);
    if (!listing || listing->bytes() > kByteLimit) return listing;
    while (!listings_.empty() && (bytes_ + listing->bytes() > kByteLimit || listings_.size() >= kListingLimit)) {
      bytes_ -= listings_.front()->bytes();
      listings_.erase(listings_.begin());
    }
    bytes_ += listing->bytes();
    listings_.push_back(listing);
    return listing;
  }

  // Drops every listing of this directory, under whatever spelling or
  // drive it was read.
  void forget(const std::string& directory) {
    struct stat st;
    bool known = stat(directory.c_str(), &st) == 0;
    for (size_t i = listings_.size(); i-- > 0;) {
      const Listing& l = *listings_[i];
      if (l.directory == directory || (known && l.device == st.st_dev && l.inode == st.st_ino)) {
        bytes_ -= l.bytes();
        listings_.erase(listings_.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }

  void clear() {
    listings_.clear();
    bytes_ = 0;
  }

 private:
  std::vector<std::shared_ptr<const Listing>> listings_;
  size_t bytes_ = 0;
};

ListingCache& listing_cache() {
  static ListingCache cache;
  return cache;
}

// ---------------------------------------------------------------------------
// DOS path -> host path.

struct DirectoryMemo {
  std::string key;        // "C:\FILES\GAMES" as the DOS path spelled it
  std::string host;       // host directory
  std::string dos;        // "\FILES\GAMES" in the host's spelling
  bool missing = false;   // a component was not found
};

// The last few directories resolved: listings and searches ask for many
// names in one directory, each through the whole path.
class DirectoryMemos {
 public:
  static constexpr size_t kSlots = 8;
  const DirectoryMemo* find(const std::string& key) const {
    for (const auto& memo : memos_)
      if (memo.key == key) return &memo;
    return nullptr;
  }
  void add(DirectoryMemo memo) {
    if (memos_.size() >= kSlots) memos_.erase(memos_.begin());
    memos_.push_back(std::move(memo));
  }
  void clear() { memos_.clear(); }

 private:
  std::vector<DirectoryMemo> memos_;
};

DirectoryMemos& directory_memos() {
  static DirectoryMemos memos;
  return memos;
}

// Everything the program changes in a directory goes through here.
void directory_changed(const std::string& host_directory) {
  listing_cache().forget(host_directory);
  directory_memos().clear();
}

// Finds one component in a host directory.  True with the host's spelling
// when it exists; false with the spelling as written when it does not.
bool lookup_component(const std::string& directory, std::string_view name, std::string& found) {
  found.assign(name);
  ListingCache& cache = listing_cache();
  if (auto listing = cache.find(directory)) {
    std::string_view hit = listing->lookup(name);
    if (hit.empty()) return false;
    found.assign(hit);
    return true;
  }
  // The exact spelling costs one call and spares the listing.
  if (faccessat(AT_FDCWD, join(directory, name).c_str(), F_OK, 0) == 0) return true;
  if (errno != ENOENT || !has_letters(name)) return false;
  auto listing = cache.load(directory);
  if (!listing) return false;
  std::string_view hit = listing->lookup(name);
  if (hit.empty()) return false;
  found.assign(hit);
  return true;
}

struct Resolved {
  int drive = -1;          // -1: a bare name outside every drive
  std::string host;        // the whole path on the host
  std::string parent;      // host directory holding the last component
  std::string name;        // last component in the host's spelling ("" for a root)
  std::string dos;         // the path's directory form "\A\B", host spelling
  bool root = false;       // a drive's root
  bool parent_missing = false;
  bool missing = false;    // the last component (or one before) does not exist
};

bool parse_drive(std::string_view& path, int& drive) {
  drive = -1;
  if (path.size() >= 2 && path[1] == ':') {
    char letter = fold(path[0]);
    if (letter < 'A' || letter > 'Z') return false;
    drive = letter - 'A';
    path.remove_prefix(2);
  }
  return true;
}

bool is_bare_name(std::string_view rest) {
  if (rest.empty() || rest == "." || rest == "..") return false;
  return std::none_of(rest.begin(), rest.end(), is_separator);
}

void add_pieces(std::string_view text, std::vector<std::string_view>& pieces) {
  size_t i = 0;
  while (i <= text.size()) {
    size_t end = i;
    while (end < text.size() && !is_separator(text[end])) ++end;
    std::string_view piece = text.substr(i, end - i);
    i = end + 1;
    if (piece.empty() || piece == ".") continue;
    // As on DOS, ".." at a drive's root stays at the root.
    if (piece == "..") {
      if (!pieces.empty()) pieces.pop_back();
      continue;
    }
    pieces.push_back(piece);
  }
}

// Resolves a whole DOS path.  bare_in_working_directory: a name without drive
// and separator lies in the process's working directory (file services);
// otherwise it is taken from the current directory like any relative path.
bool resolve(const char* dos_path, Resolved& r, bool bare_in_working_directory = true) {
  if (!dos_path) return false;
  const PlatformState& state = platform_state();
  std::string_view rest(dos_path);
  int drive;
  if (!parse_drive(rest, drive)) return false;

  if (drive < 0 && bare_in_working_directory && is_bare_name(rest)) {
    if (unspellable_name(rest)) return false;
    r.drive = state.working_drive;
    r.parent = state.working_directory.empty() ? "." : state.working_directory;
    r.missing = !lookup_component(r.parent, rest, r.name);
    r.host = join(r.parent, r.name);
    return true;
  }

  if (drive < 0) drive = state.current_drive;
  if (drive < 0 || drive >= kDriveLetters || state.drives.roots[drive].empty()) return false;
  r.drive = drive;

  std::vector<std::string_view> pieces;
  pieces.reserve(16);
  if (rest.empty() || !is_separator(rest.front())) add_pieces(state.current_directories[drive], pieces);
  add_pieces(rest, pieces);
  for (std::string_view piece : pieces)
    if (unspellable_name(piece)) return false;

  const std::string& root = state.drives.roots[drive];
  if (pieces.empty()) {
    r.root = true;
    r.host = root;
    r.dos = "\\";
    return true;
  }

  // The directory holding the last component, from the memo or walked.
  std::string key(1, static_cast<char>('A' + drive));
  key += ':';
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    key += '\\';
    key += pieces[i];
  }
  DirectoryMemos& memos = directory_memos();
  if (const DirectoryMemo* memo = memos.find(key)) {
    r.parent = memo->host;
    r.dos = memo->dos;
    r.parent_missing = memo->missing;
  } else {
    r.parent = root;
    std::string found;
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
      if (r.parent_missing) {
        found.assign(pieces[i]);  // below a missing component: as written
      } else {
        r.parent_missing = !lookup_component(r.parent, pieces[i], found);
      }
      r.parent = join(r.parent, found);
      r.dos += '\\';
      r.dos += found;
    }
    memos.add({key, r.parent, r.dos, r.parent_missing});
  }

  std::string_view last = pieces.back();
  if (r.parent_missing) {
    r.name.assign(last);
    r.missing = true;
  } else {
    r.missing = !lookup_component(r.parent, last, r.name);
  }
  r.host = join(r.parent, r.name);
  r.dos += '\\';
  r.dos += r.name;
  return true;
}

std::string upper_case(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = fold(c);
  return out;
}

uint8_t attributes_of(const struct stat& st, std::string_view name) {
  uint8_t attributes;
  if (S_ISDIR(st.st_mode)) {
    attributes = kAttrDirectory;
  } else if (S_ISREG(st.st_mode)) {
    attributes = kAttrArchive;
    if (!(st.st_mode & S_IWUSR)) attributes |= kAttrReadOnly;
  } else {
    // Pipes, sockets and devices are no files a DOS program could use; as
    // system entries they stay out of every ordinary listing.
    attributes = kAttrSystem;
  }
  if (!name.empty() && name.front() == '.' && name != "." && name != "..") attributes |= kAttrHidden;
  return attributes;
}

// The DOS rule: an entry is found when each of its hidden, system and
// directory bits is asked for; read-only and archive never keep one out.
bool search_admits(uint8_t attributes, uint8_t search) {
  constexpr uint8_t kSelective = kAttrHidden | kAttrSystem | kAttrDirectory;
  return (attributes & kSelective & ~search) == 0;
}

void fill_entry(DirEntry& entry, std::string_view name, uint8_t attributes, const struct stat& st) {
  entry.name = upper_case(name);
  entry.attributes = attributes;
  entry.time = dos_time_word(st.st_mtime);
  entry.date = dos_date_word(st.st_mtime);
  entry.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

bool writes(const char* mode) { return std::strpbrk(mode, "wa+") != nullptr; }

struct DosClock {
  uint16_t date;
  uint16_t time;
};

// The date word counts years from 1980 in seven bits: earlier times show as
// the first moment it can hold, later ones as the last.
constexpr DosClock kEarliestClock = {(0 << 9) | (1 << 5) | 1, 0};
constexpr DosClock kLatestClock = {(127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | (58 / 2)};

DosClock dos_clock(int64_t unix_seconds) {
  time_t t = static_cast<time_t>(unix_seconds);
  struct tm local;
  if (!localtime_r(&t, &local)) return unix_seconds < 0 ? kEarliestClock : kLatestClock;
  int year = local.tm_year + 1900;
  if (year < 1980) return kEarliestClock;
  if (year > 2107) return kLatestClock;
  uint16_t date = static_cast<uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  uint16_t time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  return {date, time};
}

}  // namespace

void init_platform() {
  load_platform_state();
  listing_cache().clear();
  directory_memos().clear();
}

void forget_directory_cache() {
  listing_cache().clear();
  directory_memos().clear();
}

int current_drive() { return platform_state().current_drive; }

bool select_drive(int drive) {
  PlatformState& state = platform_state();
  if (drive < 0 || drive >= kDriveLetters || state.drives.roots[drive].empty()) return false;
  state.current_drive = drive;
  return true;
}

bool change_directory(const char* path) {
  Resolved r;
  if (!resolve(path, r, false) || r.missing) return false;
  struct stat st;
  if (stat(r.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  platform_state().current_directories[r.drive] = r.dos;
  return true;
}

std::string current_directory(int drive) {
  const PlatformState& state = platform_state();
  if (drive < 0 || drive >= kDriveLetters || state.drives.roots[drive].empty()) return {};
  return upper_case(state.current_directories[drive]);
}

bool host_path(const char* dos_path, std::string& out) {
  Resolved r;
  if (!resolve(dos_path, r)) return false;
  out = std::move(r.host);
  return true;
}

bool get_attributes(const char* path, uint8_t* attributes) {
  Resolved r;
  if (!resolve(path, r) || r.missing) return false;
  struct stat st;
  if (stat(r.host.c_str(), &st) != 0) return false;
  if (attributes) *attributes = attributes_of(st, r.name);
  return true;
}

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
    if (!resolve(directory_part.c_str(), r, false) || r.missing) return false;
    directory = std::move(r.host);
    at_root = r.root;
  }

  struct stat st;
  if (!has_wildcards(name_pattern) && name_pattern != "." && name_pattern != "..") {
    std::string found;
    if (!lookup_component(directory, name_pattern, found)) return false;
    if (stat(join(directory, found).c_str(), &st) != 0) return false;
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
    for (; j < count && compare_folded(listing->name(j), chosen) == 0; ++j)
      if (in_upper_case(listing->name(j)) && !in_upper_case(chosen)) chosen = listing->name(j);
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

FILE* open_file(const char* path, const char* mode) {
  Resolved r;
  if (!mode || !resolve(path, r) || r.root) return nullptr;
  struct stat st;
  bool exists = !r.missing && stat(r.host.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return nullptr;
  }
  // DOS refuses to write a read-only file, whoever runs the program.
  if (exists && writes(mode) && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
    errno = EACCES;
    return nullptr;
  }
  FILE* file = std::fopen(r.host.c_str(), mode);
  if (file && !exists && writes(mode)) directory_changed(r.parent);
  return file;
}

bool rename_file(const char* from, const char* to) {
  Resolved source, target;
  if (!resolve(from, source) || !resolve(to, target)) return false;
  // DOS renames within one drive only.
  if (source.drive != target.drive || source.missing || source.root || target.root) return false;
  if (!target.missing) {
    // The same entry under another spelling is renamed to itself.
    if (target.host == source.host) return true;
    errno = EEXIST;
    return false;  // DOS never replaces an existing entry
  }
  if (renameat2(AT_FDCWD, source.host.c_str(), AT_FDCWD, target.host.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (faccessat(AT_FDCWD, target.host.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0) return false;
    if (std::rename(source.host.c_str(), target.host.c_str()) != 0) return false;
  }
  directory_changed(source.parent);
  directory_changed(target.parent);
  return true;
}

bool delete_file(const char* path) {
  Resolved r;
  if (!resolve(path, r) || r.missing || r.root) return false;
  struct stat st;
  if (lstat(r.host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  // DOS deletes no read-only file.
  if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
    errno = EACCES;
    return false;
  }
  if (unlink(r.host.c_str()) != 0) return false;
  directory_changed(r.parent);
  return true;
}

bool flush_to_disk(FILE* stream) {
  if (!stream || std::fflush(stream) != 0) return false;
  // Pipes and devices cannot be synced; they hold nothing to lose on the disk.
  return fsync(fileno(stream)) == 0 || errno == EINVAL || errno == EROFS;
}

bool link_or_copy_file(const char* from, const char* to) {
  Resolved source, target;
  if (!resolve(from, source) || !resolve(to, target) || source.missing || source.root || target.root) return false;
  if (!target.missing) return false;
  bool done = link(source.host.c_str(), target.host.c_str()) == 0;
  if (!done && errno != EEXIST && errno != ENOENT) {
    int in = open(source.host.c_str(), O_RDONLY | O_CLOEXEC);
    int out = in < 0 ? -1 : open(target.host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    done = out >= 0;
    char buffer[65536];
    while (done) {
      ssize_t n = read(in, buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        done = false;
        break;
      }
      for (ssize_t written = 0; done && written < n;) {
        ssize_t w = write(out, buffer + written, static_cast<size_t>(n - written));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) done = false;
        else written += w;
      }
    }
    if (out >= 0 && close(out) != 0) done = false;
    if (in >= 0) close(in);
    if (!done && out >= 0) unlink(target.host.c_str());
  }
  if (done) directory_changed(target.parent);
  return done;
}

bool replace_file(const char* from, const char* to) {
  Resolved source, target;
  if (!resolve(from, source) || !resolve(to, target)) return false;
  if (source.drive != target.drive || source.missing || source.root || target.root) return false;
  struct stat st;
  if (!target.missing && stat(target.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
  if (std::rename(source.host.c_str(), target.host.c_str()) != 0) return false;
  directory_changed(source.parent);
  directory_changed(target.parent);
  return true;
}

uint16_t dos_date_word(int64_t unix_seconds) { return dos_clock(unix_seconds).date; }
uint16_t dos_time_word(int64_t unix_seconds) { return dos_clock(unix_seconds).time; }

}  // namespace dos
