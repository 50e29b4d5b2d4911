#include "platform/posix/drive_map.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/ascii.h"
#include "platform/dos_rules.h"

namespace dos {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// One "LETTER=DIRECTORY" entry; false when it is not of that form.
bool parse_entry(std::string_view entry, const std::string& working_directory, DriveMap& map) {
  size_t eq = entry.find('=');
  if (eq == std::string_view::npos) return false;
  std::string_view letter = trim(entry.substr(0, eq));
  std::string_view directory = trim(entry.substr(eq + 1));
  if (letter.size() != 1 || directory.empty()) return false;
  char c = letter[0];
  c = ascii::upper(c);
  if (c < 'A' || c > 'Z') return false;
  // Without a working directory a relative entry has nothing to stand on.
  if (directory.front() != '/' && working_directory.empty()) return false;
  map.roots[c - 'A'] = normalize_host_path(directory, working_directory);
  return true;
}

}  // namespace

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
      size_t slash = out.rfind('/');
      out.resize(slash == std::string::npos ? 0 : slash);
      continue;
    }
    out += '/';
    out += piece;
  }
  return out.empty() ? "/" : out;
}

DriveMap parse_drive_table(const char* value, const std::string& working_directory) {
  DriveMap map;
  bool any = false;
  std::string_view rest = value ? value : "";
  while (!rest.empty()) {
    size_t semicolon = rest.find(';');
    std::string_view entry = rest.substr(0, semicolon);
    rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
    if (parse_entry(trim(entry), working_directory, map)) any = true;
  }
  if (!any) map.roots['C' - 'A'] = "/";
  return map;
}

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
      holds = host_directory.compare(0, root.size(), root) == 0 &&
              (host_directory.size() == root.size() || host_directory[root.size()] == '/');
    }
    if (holds && (best < 0 || root.size() > best_length)) {
      best = d;
      best_length = root.size();
    }
  }
  if (best < 0) return false;

  std::string_view rest(host_directory);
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
  state = PlatformState();
  std::vector<char> buffer(4096);
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) {
      buffer[0] = '\0';
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  state.working_directory = buffer.data();
  if (!state.working_directory.empty() && state.working_directory.front() != '/')
    state.working_directory.clear();  // "(unreachable)" and the like

  state.drives = parse_drive_table(std::getenv("DOS_DRIVES"), state.working_directory);
  for (std::string& directory : state.current_directories) directory = "\\";

  int drive;
  std::string directory;
  if (!state.working_directory.empty() &&
      locate_host_directory(state.drives, state.working_directory, drive, directory)) {
    state.working_drive = drive;
    state.current_drive = drive;
    state.current_directories[drive] = directory;
  }
}

}  // namespace dos
