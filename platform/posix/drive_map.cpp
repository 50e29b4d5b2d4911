/*
 * Turns the DOS_DRIVES value into a table of host directories per drive letter and maps between
 * that table and the process's own position. load_platform_state is the entry: it fills the one
 * PlatformState that platform_state hands out, with the working directory first, then the table,
 * then the current drive. Parsing and locating compare path text alone; folder_problem and its two
 * callers are what asks the file system about a drive's directory. Both sides of each comparison
 * must therefore be plain absolute paths, which normalize_host_path produces for the roots.
 */
#include "platform/posix/drive_map.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ascii.h"
#include "platform/dos_rules.h"

namespace dos {

namespace {

// One "LETTER=DIRECTORY" entry; false (with the reason in warnings) when it
// is not of that form.
bool parse_entry(std::string_view entry, const std::string& working_directory, DriveMap& map,
                 std::vector<std::string>* warnings) {
  auto refuse = [&](const char* why) {
    if (warnings)
      warnings->push_back("DOS_DRIVES entry \"" + std::string(entry) + "\" " + why + "; passed over");
    return false;
  };
  char c = 0;
  std::string_view directory;
  // A refused entry returns before the map is touched, so the other entries still count. The test
  // of directory.front() further down needs at least one character, which the NoDirectory case has
  // to guarantee.
  switch (read_drive_entry(entry, c, directory)) {
    case DriveEntryProblem::NotLetterEquals: return refuse("is not LETTER=DIRECTORY");
    case DriveEntryProblem::NoDirectory: return refuse("names no directory");
    case DriveEntryProblem::NoLetter: return refuse("has no drive letter A to Z");
    case DriveEntryProblem::None: break;
  }
  // Without a working directory a relative entry has nothing to stand on.
  if (directory.front() != '/' && working_directory.empty())
    return refuse("is relative, and the working directory is unknown");
  std::string root = normalize_host_path(directory, working_directory);
  std::string& slot = map.roots[c - 'A'];
  // The old root is still in the slot here, so the warning can name both; the move below empties
  // root and must come after it.
  if (warnings && !slot.empty())
    warnings->push_back(std::string("DOS_DRIVES names drive ") + c + ": twice; " + root + " replaces " + slot);
  slot = std::move(root);
  return true;
}

}  // namespace

// Rebuilds the path piece by piece, each with its own leading '/', so repeated and trailing
// slashes vanish by themselves. An absolute path ignores base.
std::string normalize_host_path(std::string_view path, std::string_view base) {
  std::string joined;
  if (path.empty() || path.front() != '/') {
    joined.assign(base);
    joined += '/';
  }
  joined.append(path);

  std::string out;
  out.reserve(joined.size());
  size_t i = 0;
  while (i < joined.size()) {
    while (i < joined.size() && joined[i] == '/') ++i;
    size_t end = joined.find('/', i);
    if (end == std::string::npos) end = joined.size();
    std::string_view piece(joined.data() + i, end - i);
    i = end;
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      // Cuts the last piece off: with "/a/b/c" in out, ".." leaves "/a/b". When out is already
      // empty there is no slash to find and it stays empty, so "/../x" becomes "/x".
      size_t slash = out.rfind('/');
      out.resize(slash == std::string::npos ? 0 : slash);
      continue;
    }
    out += '/';
    out += piece;
  }
  return out.empty() ? "/" : out;
}

DriveMap parse_drive_table(const char* value, const std::string& working_directory,
                           std::vector<std::string>* warnings) {
  DriveMap map;
  bool any = false;
  const std::string_view table = value ? value : "";
  // Tells an unset or blank value, where the fallback to C: is normal and silent, from one that
  // was set but gave no usable entry.
  const bool given = !ascii::trim(table).empty();
  for (std::string_view entry : drive_table_entries(table))
    if (parse_entry(entry, working_directory, map, warnings)) any = true;
  if (!any) {
    map.roots['C' - 'A'] = "/";
    // The fallback shows the whole host tree: never take it silently.
    if (given && warnings) warnings->push_back("DOS_DRIVES holds no usable entry; drive C: is the host's root /");
  }
  return map;
}

std::string folder_problem(const std::string& root) {
  struct stat st;
  // ENOTDIR means that a component before the last is not a directory, so the path cannot exist
  // either; other errors, such as a refused search permission, keep the system's own wording.
  if (stat(root.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? "does not exist" : std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "is not a directory";
  return "";
}

void check_drive_folders(const DriveMap& map, std::vector<std::string>& warnings) {
  for (int d = 0; d < kDriveLetters; ++d) {
    const std::string& root = map.roots[d];
    if (root.empty()) continue;
    std::string problem = folder_problem(root);
    if (!problem.empty())
      warnings.push_back(std::string("DOS_DRIVES drive ") + static_cast<char>('A' + d) + ": " + root + " " + problem);
  }
}

std::string drive_folder_problem(int drive) {
  // An impossible drive number and an unmapped drive both give "", the same answer as a usable
  // folder.
  if (drive < 0 || drive >= kDriveLetters) return "";
  const std::string& root = platform_state().drives.roots[drive];
  if (root.empty()) return "";
  std::string problem = folder_problem(root);
  if (problem.empty()) return "";
  return std::string("DOS_DRIVES drive ") + static_cast<char>('A' + drive) + ": " + root + " " + problem;
}

// Picks the root first, then spells the remainder in DOS form. The two output arguments are
// written only on success, so a caller keeps its old values when the result is false.
bool locate_host_directory(const DriveMap& map, const std::string& host_directory,
                           int& drive, std::string& dos_directory) {
  int best = -1;
  size_t best_length = 0;
  for (int d = 0; d < kDriveLetters; ++d) {
    const std::string& root = map.roots[d];
    if (root.empty()) continue;
    bool holds;
    if (root == "/") {
      holds = !host_directory.empty() && host_directory.front() == '/';
    } else {
      // The character after the prefix must be '/' or the end: root "/srv/bbs" holds
      // "/srv/bbs/files" but not "/srv/bbs2".
      holds = host_directory.compare(0, root.size(), root) == 0 &&
              (host_directory.size() == root.size() || host_directory[root.size()] == '/');
    }
    // The strict comparison keeps the first letter when two drives have equal roots.
    if (holds && (best < 0 || root.size() > best_length)) {
      best = d;
      best_length = root.size();
    }
  }
  if (best < 0) return false;

  std::string_view rest(host_directory);
  // The remainder must begin with '/' for the loop below. Root "/srv" leaves "/bbs" of "/srv/bbs",
  // but root "/" is itself that slash and so nothing is removed.
  rest.remove_prefix(map.roots[best] == "/" ? 0 : best_length);
  std::string dos;
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the '/'
    size_t slash = rest.find('/');
    std::string_view piece = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (piece.empty()) continue;
    if (unspellable_name(piece)) return false;
    dos += '\\';
    dos += piece;
  }
  drive = best;
  dos_directory = dos.empty() ? "\\" : dos;
  return true;
}

PlatformState& platform_state() {
  static PlatformState state;
  return state;
}

void load_platform_state() {
  PlatformState& state = platform_state();
  // Starts from a fresh state, so a repeated load keeps no drives or directories of the previous
  // one.
  state = PlatformState();
  std::vector<char> buffer(4096);
  while (!getcwd(buffer.data(), buffer.size())) {
    // ERANGE alone means that the buffer is too small. It doubles from 4096 bytes up to 2 MiB;
    // after that, or on another error, the directory counts as unknown.
    if (errno != ERANGE || buffer.size() > (1u << 20)) {
      buffer[0] = '\0';
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  state.working_directory = buffer.data();
  if (!state.working_directory.empty() && state.working_directory.front() != '/')
    state.working_directory.clear();  // "(unreachable)" and the like

  std::vector<std::string> warnings;
  state.drives = parse_drive_table(std::getenv("DOS_DRIVES"), state.working_directory, &warnings);
  // Only what the value itself says: whether a folder exists is asked by
  // each program for the drives it uses.  The operator's mistakes go to
  // standard error, never into what the program answers on standard output.
  for (const std::string& warning : warnings) std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, warning.c_str());
  // Each drive starts at its root; the drive that holds the working directory gets its real
  // position at the end.
  for (std::string& directory : state.current_directories) directory = "\\";
  const char* user_folder = std::getenv("DOS_USER_FOLDER");
  if (user_folder && *user_folder && (*user_folder == '/' || !state.working_directory.empty()))
    state.user_folder = normalize_host_path(user_folder, state.working_directory);

  int drive;
  std::string directory;
  // Without a match working_drive stays -1 and current_drive keeps its default, even if that drive
  // is not mapped.
  if (!state.working_directory.empty() &&
      locate_host_directory(state.drives, state.working_directory, drive, directory)) {
    state.working_drive = drive;
    state.current_drive = drive;
    state.current_directories[drive] = directory;
  }
}

}  // namespace dos
