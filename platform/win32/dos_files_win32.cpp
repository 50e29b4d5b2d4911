// DOS file and directory services on Win32.
//
// Drives and paths are Windows' own: there is no drive table.  The DOS
// current drive and the current directory of every drive are kept here, as
// DOS keeps them, and the process's working directory never moves: bare
// names stay in the directory the program was started in, and a child
// program is given the DOS current directory when it starts.
//
// The ANSI file functions are switched to the OEM code page, so that names
// travel as the bytes a DOS program would see.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii.h"
#include "platform/dos_files.h"
#include "platform/dos_rules.h"
#include "platform/wildcard.h"
#include "platform/win32/win32_state.h"

namespace dos {

namespace {

// "X:" + "\A\B" from the components of an absolute DOS path, "." and ".."
// applied as DOS applies them.
bool join_components(int drive, std::string_view absolute, std::string& out) {
  std::vector<std::string_view> parts;
  fold_path_components(absolute, parts);
  for (std::string_view piece : parts)
    if (unspellable_name(piece)) return false;
  out.assign(1, static_cast<char>('A' + drive));
  out += ':';
  if (parts.empty()) out += '\\';
  for (std::string_view piece : parts) {
    out += '\\';
    out += piece;
  }
  return true;
}

bool bare_name(std::string_view path) {
  return path.find_first_of("\\/:") == std::string_view::npos && path != "." && path != "..";
}

// The Win32 path behind a DOS path.  Bare names are taken from the working
// directory when bare_names_in_working_directory is set.
bool resolve(const char* dos_path, bool bare_names_in_working_directory, std::string& out,
             int* drive_out = nullptr) {
  if (!dos_path || !*dos_path) return false;
  Win32State& state = win32_state();
  std::string path(dos_path);
  std::replace(path.begin(), path.end(), '/', '\\');

  if (bare_names_in_working_directory && bare_name(path)) {
    if (unspellable_name(path)) return false;
    // The process never leaves its working directory, so a name relative
    // to it does when the directory has no drive letter (a network or a
    // host path).
    out = state.working_drive < 0 ? std::string() : state.working_directory;
    if (!out.empty() && out.back() != '\\') out += '\\';
    out += path;
    if (drive_out) *drive_out = state.working_drive;
    return true;
  }

  int drive = state.current_drive;
  std::string_view rest(path);
  if (rest.size() >= 2 && rest[1] == ':') {
    if (!ascii::is_letter(rest[0])) return false;
    drive = ascii::upper(rest[0]) - 'A';
    rest.remove_prefix(2);
  }
  if (!drive_exists(drive)) return false;
  std::string absolute;
  if (!rest.empty() && rest.front() == '\\') {
    absolute.assign(rest);
  } else {
    absolute = state.current_directories[drive];
    absolute += '\\';
    absolute.append(rest);
  }
  if (!join_components(drive, absolute, out)) return false;
  if (drive_out) *drive_out = drive;
  return true;
}

bool is_root(const std::string& host) { return host.size() == 3 && host[1] == ':'; }

int64_t unix_seconds_of(const FILETIME& time) {
  ULARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  return static_cast<int64_t>(value.QuadPart / 10000000ULL) - 11644473600LL;
}

// Local calendar time of a moment, with the daylight rule of that date.
LocalTime local_time_of(int64_t unix_seconds) {
  if (unix_seconds < -11644473600LL) unix_seconds = -11644473600LL;  // FILETIME starts in 1601
  ULARGE_INTEGER value;
  value.QuadPart = static_cast<unsigned long long>(unix_seconds + 11644473600LL) * 10000000ULL;
  FILETIME utc{value.LowPart, value.HighPart};
  SYSTEMTIME utc_time{}, local{};
  FileTimeToSystemTime(&utc, &utc_time);
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc_time, &local)) local = utc_time;
  return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

// The name of a find result in the OEM code page; false when the page cannot
// spell it, since no DOS path could then reach the file.
bool oem_name(const wchar_t* wide, std::string& out) {
  int length = static_cast<int>(wcslen(wide));
  if (length == 0) return false;
  BOOL used_default = FALSE;
  int n = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide, length, nullptr, 0, nullptr,
                              &used_default);
  if (n <= 0 || used_default) return false;
  out.resize(static_cast<size_t>(n));
  WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide, length, out.data(), n, nullptr,
                      &used_default);
  return !used_default;
}

std::wstring wide_of_oem(const std::string& text) {
  int n = MultiByteToWideChar(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// The text layer writes CR LF itself, so the C runtime must not add another
// CR: standard input and output are binary from before main, since a
// program may write (its banner) before it calls init_platform.
void binary_standard_streams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
}
const bool g_binary_streams = (binary_standard_streams(), true);

}  // namespace

bool drive_exists(int drive) {
  if (drive < 0 || drive >= kDriveLetters) return false;
  char root[] = "A:\\";
  root[0] = static_cast<char>('A' + drive);
  UINT type = GetDriveTypeA(root);
  return type != DRIVE_NO_ROOT_DIR && type != DRIVE_UNKNOWN;
}

Win32State& win32_state() {
  static Win32State state;
  return state;
}

void init_platform() {
  SetFileApisToOEM();
  binary_standard_streams();

  Win32State& state = win32_state();
  state = Win32State();
  char buffer[MAX_PATH];
  DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
  if (n > 0 && n < sizeof buffer) state.working_directory.assign(buffer, n);

  for (int d = 0; d < kDriveLetters; ++d) {
    // cmd.exe hands every drive's current directory down as "=X:".
    char name[] = "=A:";
    name[1] = static_cast<char>('A' + d);
    char value[MAX_PATH];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    std::string directory = "\\";
    if (length > 3 && length < sizeof value && ascii::upper(value[0]) == name[1] && value[1] == ':' &&
        value[2] == '\\')
      directory = ascii::upper_case(std::string_view(value + 2, length - 2));
    state.current_directories[d] = directory;
  }

  const std::string& cwd = state.working_directory;
  if (cwd.size() >= 3 && ascii::is_letter(cwd[0]) && cwd[1] == ':' && cwd[2] == '\\') {
    int drive = ascii::upper(cwd[0]) - 'A';
    state.working_drive = drive;
    state.current_drive = drive;
    state.current_directories[drive] = cwd.size() == 3 ? "\\" : ascii::upper_case(cwd.substr(2));
  }
}

// A Windows station runs one user at a time under a classic host, which
// writes his files into the working directory.
std::string user_file(const char* bare_name) { return bare_name; }

// Windows itself matches names without regard to case: nothing is cached.
void forget_directory_cache() {}
void release_directory_listing(const char*) {}

int current_drive() { return win32_state().current_drive; }

bool select_drive(int drive) {
  if (!drive_exists(drive)) return false;
  win32_state().current_drive = drive;
  return true;
}

bool change_directory(const char* path) {
  std::string host;
  int drive;
  if (!resolve(path, false, host, &drive)) return false;
  DWORD attributes = GetFileAttributesA(host.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  // DOS keeps the current directory upper-cased.
  win32_state().current_directories[drive] = ascii::upper_case(is_root(host) ? "\\" : host.substr(2));
  // What cmd.exe reads as the drive's current directory in a child.
  char name[] = "=A:";
  name[1] = static_cast<char>('A' + drive);
  SetEnvironmentVariableA(name, host.c_str());
  return true;
}

// Windows drives are the system's own: there is no table to be mistaken.
std::string drive_folder_problem(int) { return ""; }

std::string current_directory(int drive) {
  if (!drive_exists(drive)) return {};
  return win32_state().current_directories[drive];
}

namespace {

// The directory's own spelling of every component that exists, as a lookup
// that ignores case finds it (a short name gives its long one); from the
// first missing component on, the path stays as written.
std::string stored_spelling(const std::string& host) {
  size_t start = host.find('\\');
  if (start == std::string::npos) return host;
  std::string out = host.substr(0, start);
  while (start < host.size()) {
    size_t end = host.find('\\', start + 1);
    if (end == std::string::npos) end = host.size();
    std::string piece = host.substr(start + 1, end - start - 1);
    if (piece.empty()) {  // the root's own backslash
      out += '\\';
      start = end;
      continue;
    }
    std::string candidate = out + (out.back() == '\\' ? "" : "\\") + piece;
    WIN32_FIND_DATAW found;
    HANDLE handle = FindFirstFileExW(wide_of_oem(candidate).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                     nullptr, 0);
    if (handle == INVALID_HANDLE_VALUE) return candidate + host.substr(end);
    FindClose(handle);
    std::string spelling;
    if (!oem_name(found.cFileName, spelling)) return candidate + host.substr(end);
    out += (out.back() == '\\' ? "" : "\\") + spelling;
    start = end;
  }
  return out;
}

}  // namespace

bool host_path(const char* dos_path, std::string& out) {
  if (!resolve(dos_path, true, out)) return false;
  out = stored_spelling(out);
  return true;
}

bool dos_path_of_host_file(const char* native_path, std::string& out) {
  char full[MAX_PATH];
  DWORD length = GetFullPathNameA(native_path ? native_path : "", sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) return false;
  out.assign(full, length);
  return true;
}

bool get_attributes(const char* path, uint8_t* attributes) {
  std::string host;
  if (!resolve(path, true, host)) return false;
  DWORD value = GetFileAttributesA(host.c_str());
  if (value == INVALID_FILE_ATTRIBUTES) return false;
  // A drive's root is a plain directory to a DOS program, whatever marks
  // Windows gives it.
  if (is_root(host)) value = FILE_ATTRIBUTE_DIRECTORY;
  *attributes = dos_attributes_of_host_bits(value);
  return true;
}

namespace {

// The name pattern is what follows the last '\' (or the drive's colon);
// false when there is none.
bool split_pattern(const std::string& text, std::string& directory_part, std::string& name_pattern) {
  size_t cut = text.rfind('\\');
  if (cut == std::string::npos && text.size() >= 2 && text[1] == ':') cut = 1;
  name_pattern = cut == std::string::npos ? text : text.substr(cut + 1);
  directory_part = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
  return !name_pattern.empty();
}

// The Win32 directory searched, empty for the working directory of a
// program started without a drive; false when the DOS path names none.
bool search_directory(std::string directory_part, std::string& directory) {
  directory.clear();
  if (directory_part.empty()) {
    // A bare pattern searches the working directory, as a bare name opens there.
    const Win32State& state = win32_state();
    if (state.working_drive >= 0) directory = state.working_directory;
  } else {
    if (directory_part.size() > 1 && directory_part.back() == '\\' &&
        !(directory_part.size() == 3 && directory_part[1] == ':'))
      directory_part.pop_back();
    if (!resolve(directory_part.c_str(), false, directory)) return false;
  }
  return true;
}

// Whether a failed FindFirstFile means a directory that is there but cannot
// be read, rather than nothing to find.
bool search_error_is_unreadable(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:  // a component names a file, no directory (ENOTDIR)
    case ERROR_NO_MORE_FILES:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
      return false;
    default:
      return true;
  }
}

struct Candidate {
  DirEntry entry;
  std::string spelling;  // the name as stored
};

// A find result as a DOS entry; false when DOS would not show it.
bool candidate_of(const WIN32_FIND_DATAW& found, bool root, const std::string& name_pattern,
                  uint8_t search_attributes, Candidate& candidate) {
  std::string spelling;
  if (!oem_name(found.cFileName, spelling)) return false;
  // A root has no "." or ".." entry on DOS.
  if (root && (spelling == "." || spelling == "..")) return false;
  if (unspellable_name(spelling)) return false;
  std::string name = ascii::upper_case(spelling);
  if (!wildcard_match(name_pattern, name)) return false;
  uint8_t attributes = dos_attributes_of_host_bits(found.dwFileAttributes);
  if (!search_admits(attributes, search_attributes)) return false;
  candidate.entry.name = std::move(name);
  candidate.entry.attributes = attributes;
  candidate.entry.link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  int64_t seconds = unix_seconds_of(found.ftLastWriteTime);
  dos_date_and_time_words(seconds, candidate.entry.date, candidate.entry.time);
  candidate.entry.size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  candidate.spelling = std::move(spelling);
  return true;
}

// On a case-sensitive file system behind the drive two names may differ
// in case only: the one kept is the one that opening the upper-case name
// reaches, the upper-case spelling itself, else the first in byte order.
void keep_one_per_case_twin(std::vector<Candidate>& candidates, std::vector<DirEntry>& entries) {
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.entry.name != b.entry.name) return a.entry.name < b.entry.name;
    bool a_exact = a.spelling == a.entry.name, b_exact = b.spelling == b.entry.name;
    if (a_exact != b_exact) return a_exact;
    return a.spelling < b.spelling;
  });
  for (Candidate& candidate : candidates) {
    if (!entries.empty() && entries.back().name == candidate.entry.name) continue;
    entries.push_back(std::move(candidate.entry));
  }
}

}  // namespace

// The Windows search gathers its entries at find_first and keeps no stream.
struct DirSearch::Stream {};
DirSearch::DirSearch() = default;
DirSearch::~DirSearch() = default;

// The host's search returns every field at once: the detail asked for costs
// nothing less.
bool DirSearch::find_first(const char* pattern, uint8_t search_attributes, SearchDetail) {
  unreadable_ = false;
  entries_.clear();
  next_ = 0;
  if (!pattern || !*pattern) return false;
  // A search for the volume label alone finds only that, and a program here
  // has no volume label to find.
  if (search_attributes == kAttrVolume) return false;
  std::string text(pattern);
  std::replace(text.begin(), text.end(), '/', '\\');

  std::string directory_part, name_pattern, directory;
  if (!split_pattern(text, directory_part, name_pattern) || !search_directory(directory_part, directory))
    return false;
  const bool root = is_root(directory);
  if (!directory.empty() && directory.back() != '\\') directory += '\\';

  // A name without wildcards is one lookup; the result still passes the
  // DOS match, since Windows also finds a file by its short name.
  std::string lookup = directory + (has_wildcards(name_pattern) ? std::string("*") : name_pattern);
  WIN32_FIND_DATAW found;
  HANDLE handle = FindFirstFileExW(wide_of_oem(lookup).c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (handle == INVALID_HANDLE_VALUE) {
    unreadable_ = search_error_is_unreadable(GetLastError());
    return false;
  }
  std::vector<Candidate> candidates;
  do {
    Candidate candidate;
    if (candidate_of(found, root, name_pattern, search_attributes, candidate))
      candidates.push_back(std::move(candidate));
  } while (FindNextFileW(handle, &found));
  FindClose(handle);
  keep_one_per_case_twin(candidates, entries_);
  return !entries_.empty();
}

const DirEntry* DirSearch::find_next() {
  if (next_ >= entries_.size()) return nullptr;
  return &entries_[next_++];
}

FILE* read_stream_of(HANDLE handle) {
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  FILE* stream = _fdopen(fd, "rb");
  if (!stream) _close(fd);
  return stream;
}

FILE* open_file(const char* path, const char* mode) {
  std::string host;
  if (!resolve(path, true, host)) return nullptr;
  if (std::string_view(mode) != "rb") return std::fopen(host.c_str(), mode);
  // A reader lets others replace or delete the file under it, as POSIX
  // does: the label file's writers move a whole new file over it while
  // LIST or a rebuild still reads the old one.
  HANDLE handle = CreateFileA(host.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return read_stream_of(handle);
}

bool rename_file(const char* from, const char* to) {
  std::string host_from, host_to;
  int drive_from = -1, drive_to = -1;
  if (!resolve(from, true, host_from, &drive_from) || !resolve(to, true, host_to, &drive_to))
    return false;
  if (drive_from != drive_to) return false;
  // Without a replace flag: DOS refuses to rename onto an existing name.
  return MoveFileA(host_from.c_str(), host_to.c_str()) != 0;
}

bool delete_file(const char* path) {
  std::string host;
  if (!resolve(path, true, host)) return false;
  return DeleteFileA(host.c_str()) != 0;
}

bool flush_to_disk(FILE* stream) {
  if (!stream || std::fflush(stream) != 0) return false;
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  // Pipes and devices hold nothing to lose on the disk.
  if (GetFileType(handle) != FILE_TYPE_DISK) return true;
  return FlushFileBuffers(handle) != 0;
}

bool link_or_copy_file(const char* from, const char* to) {
  std::string source, target;
  if (!resolve(from, true, source) || !resolve(to, true, target) || is_root(source) ||
      is_root(target))
    return false;
  DWORD attributes = GetFileAttributesA(source.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  if (GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  if (CreateHardLinkA(target.c_str(), source.c_str(), nullptr)) return true;
  // Another volume, or a file system without links: a copy, never over an
  // existing file.
  return CopyFileA(source.c_str(), target.c_str(), TRUE) != 0;
}

bool replace_file(const char* from, const char* to) {
  std::string source, target;
  int drive_from = -1, drive_to = -1;
  if (!resolve(from, true, source, &drive_from) || !resolve(to, true, target, &drive_to))
    return false;
  if (drive_from != drive_to || is_root(source) || is_root(target)) return false;
  DWORD attributes = GetFileAttributesA(source.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  DWORD existing = GetFileAttributesA(target.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY)) return false;
  // Written through: the move is on the disk when the call returns, which
  // is what sync_directory_of does on POSIX.  A file that a reader has open
  // cannot be replaced on Windows; readers hold the label file for a moment
  // only, so the move is tried again for a while before it counts as failed.
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt >= 100) return false;
    Sleep(10);
  }
}

bool sync_directory_of(const char* path) {
  std::string host;
  if (!resolve(path, true, host)) return false;
  return GetFileAttributesA(host.c_str()) != INVALID_FILE_ATTRIBUTES;
}

uint16_t dos_date_word(int64_t unix_seconds) { return dos_stamp(local_time_of(unix_seconds)).date; }
uint16_t dos_time_word(int64_t unix_seconds) { return dos_stamp(local_time_of(unix_seconds)).time; }

void dos_date_and_time_words(int64_t unix_seconds, uint16_t& date, uint16_t& time) {
  const DosStamp stamp = dos_stamp(local_time_of(unix_seconds));
  date = stamp.date;
  time = stamp.time;
}

}  // namespace dos
