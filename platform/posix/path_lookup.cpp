/*
 * Turns a DOS path into the host path it reaches, and a host file's path back into a DOS one.
 * resolve_dos_path() picks the drive, puts the current directory before a relative path, takes the
 * parent directory from a memo or walks to it with lookup_component(), then looks up the last
 * component. A missing component is marked in the result, not refused, so the path of a file still
 * to be created resolves too. Memos and cached listings answer without asking the host, so
 * directory_changed() must follow a change to a directory.
 */
#include "platform/posix/path_lookup.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/ascii.h"
#include "platform/dos_files.h"
#include "platform/dos_rules.h"
#include "platform/posix/drive_map.h"
#include "platform/posix/listing_cache.h"

namespace dos {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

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
  // The pointer holds only until the next add() or clear(), so the caller copies what it needs at
  // once.
  const DirectoryMemo* find(const std::string& key) const {
    for (const auto& memo : memos_)
      if (memo.key == key) return &memo;
    return nullptr;
  }
  // The entry added first makes room, however recently it was used. resolve_parent() adds a key
  // only after find() missed it, so none is there twice.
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

// Takes the drive off the front of the path: "c:foo" gives drive 2 and leaves "foo". Without a
// colon in second place the drive stays -1, which is no failure; "1:foo" is one.
bool parse_drive(std::string_view& path, int& drive) {
  drive = -1;
  if (path.size() >= 2 && path[1] == ':') {
    char letter = ascii::upper(path[0]);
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

bool is_user_file(const PlatformState& state, std::string_view name) {
  if (state.user_folder.empty()) return false;
  return std::any_of(state.user_names.begin(), state.user_names.end(),
                     [&](const std::string& user_name) { return ascii::equal_ignoring_case(user_name, name); });
}

bool resolve_bare_name(std::string_view name, Resolved& r) {
  if (unspellable_name(name)) return false;
  const PlatformState& state = platform_state();
  if (is_user_file(state, name)) {
    // On no drive: nothing but another of the user's files is beside it.
    r.drive = -1;
    r.parent = state.user_folder;
  } else {
    r.drive = state.working_drive;
    r.parent = state.working_directory.empty() ? "." : state.working_directory;
  }
  // The lookup comes first because it fills r.name, from which the host path is built.
  r.missing = !lookup_component(r.parent, name, r.name);
  r.host = join_host_path(r.parent, r.name);
  return true;
}

// The host directory holding the last piece, from the memo or walked; below
// a missing component the rest is kept as written.
void resolve_parent(int drive, const std::vector<std::string_view>& pieces, Resolved& r) {
  // For C:\FILES\GAMES\A.TXT the key is C:\FILES\GAMES. It holds the drive's letter and not its
  // root, so a changed root needs forget_directory_cache().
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
    return;
  }
  r.parent = platform_state().drives.roots[drive];
  std::string found;
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    if (r.parent_missing) {
      found.assign(pieces[i]);
    } else {
      r.parent_missing = !lookup_component(r.parent, pieces[i], found);
    }
    r.parent = join_host_path(r.parent, found);
    r.dos += '\\';
    r.dos += found;
  }
  // A missing parent is remembered too, and stays missing until the memos are cleared or this one
  // is pushed out.
  memos.add({key, r.parent, r.dos, r.parent_missing});
}

}  // namespace

std::string join_host_path(const std::string& directory, std::string_view name) {
  std::string out;
  out.reserve(directory.size() + 1 + name.size());
  out = directory;
  if (out != "/") out += '/';
  out += name;
  return out;
}

bool lookup_component(const std::string& directory, std::string_view name, std::string& found) {
  found.assign(name);
  ListingCache& cache = listing_cache();
  // A cached listing decides alone, even that a name is absent.
  if (auto listing = cache.find(directory)) {
    std::string_view hit = listing->lookup(name);
    if (hit.empty()) return false;
    found.assign(hit);
    return true;
  }
  // The exact spelling costs one call and spares the listing.
  if (faccessat(AT_FDCWD, join_host_path(directory, name).c_str(), F_OK, 0) == 0) return true;
  // Only a name that was not found can be there in another case, and only if it has letters: "123"
  // needs no listing.
  if (errno != ENOENT || !ascii::has_letter(name)) return false;
  auto listing = cache.load(directory);
  if (!listing) return false;
  std::string_view hit = listing->lookup(name);
  if (hit.empty()) return false;
  found.assign(hit);
  return true;
}

void directory_changed(const std::string& host_directory) {
  listing_cache().forget(host_directory);
  // Every memo goes, since a deeper path may lead through this directory.
  directory_memos().clear();
}

void release_directory_listing(const char* dos_directory) {
  Resolved r;
  // The false takes a bare name from the drive's current directory. The memos stay, as nothing on
  // the disk has changed.
  if (resolve_dos_path(dos_directory, r, false) && !r.missing) listing_cache().release(r.host);
}

void forget_directory_cache() {
  listing_cache().clear();
  directory_memos().clear();
}

// Expects a fresh r: resolve_parent() appends to r.dos and reads r.parent_missing before setting
// it.
bool resolve_dos_path(const char* dos_path, Resolved& r, bool bare_in_working_directory) {
  if (!dos_path) return false;
  const PlatformState& state = platform_state();
  std::string_view rest(dos_path);
  int drive;
  if (!parse_drive(rest, drive)) return false;
  if (drive < 0 && bare_in_working_directory && is_bare_name(rest)) return resolve_bare_name(rest, r);

  // Both a parsed letter and the current drive (only ever set to a letter)
  // lie in A: to Z:; the drive may still be missing from the table.
  if (drive < 0) drive = state.current_drive;
  if (state.drives.roots[drive].empty()) return false;
  r.drive = drive;

  std::vector<std::string_view> pieces;
  pieces.reserve(16);
  // With \A current on C:, the path C:B starts from A, while C:\B does not.
  if (rest.empty() || !is_separator(rest.front())) fold_path_components(state.current_directories[drive], pieces);
  fold_path_components(rest, pieces);
  for (std::string_view piece : pieces)
    if (unspellable_name(piece)) return false;

  if (pieces.empty()) {
    r.root = true;
    r.host = state.drives.roots[drive];
    r.dos = "\\";
    return true;
  }

  resolve_parent(drive, pieces, r);
  std::string_view last = pieces.back();
  if (r.parent_missing) {
    r.name.assign(last);
    r.missing = true;
  } else {
    r.missing = !lookup_component(r.parent, last, r.name);
  }
  r.host = join_host_path(r.parent, r.name);
  r.dos += '\\';
  r.dos += r.name;
  return true;
}

// From here on resolve_bare_name() finds this name, in whatever case, in the user folder. The name
// comes back unchanged, and a second call adds nothing.
std::string user_file(const char* bare_name) {
  PlatformState& state = platform_state();
  if (!state.user_folder.empty() && !is_user_file(state, bare_name)) {
    state.user_names.push_back(ascii::upper_case(bare_name));
  }
  return bare_name;
}

bool host_path(const char* dos_path, std::string& out) {
  Resolved r;
  if (!resolve_dos_path(dos_path, r)) return false;
  out = std::move(r.host);
  return true;
}

bool dos_path_of_host_file(const char* native_path, std::string& out) {
  const PlatformState& state = platform_state();
  std::string full = normalize_host_path(native_path ? native_path : "", state.working_directory);
  size_t slash = full.rfind('/');
  if (slash == std::string::npos || slash + 1 == full.size()) return false;
  std::string name = full.substr(slash + 1);
  if (unspellable_name(name)) return false;
  int drive = -1;
  std::string directory;
  if (!locate_host_directory(state.drives, slash == 0 ? "/" : full.substr(0, slash), drive, directory)) return false;
  out = std::string(1, static_cast<char>('A' + drive)) + ":" + directory + (directory == "\\" ? "" : "\\") + name;
  return true;
}

}  // namespace dos
