// The POSIX drive table and the DOS position of the process.
//
// DOS_DRIVES holds entries "LETTER=DIRECTORY" separated by ';', e.g.
// "C=/srv/bbs;D=/srv/files".  Blanks and tabs around an entry and around the
// letter are ignored, the letter may be written in either case, an entry that
// is not of that form is skipped, and a later entry for a letter replaces an
// earlier one.  A relative directory is taken from the working directory at
// start.  Directories are kept in a plain absolute form: "." dropped, ".."
// applied, repeated and trailing '/' removed, so "/" is the host's root.
// Nothing is asked of the file system: a directory is compared as written,
// symbolic links and all.  Unset, or set without any valid entry, the table
// is "C=/".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dos {

constexpr int kDriveLetters = 26;  // A: to Z:

struct DriveMap {
  std::string roots[kDriveLetters];  // host directory per drive; empty: no drive
};

// "/a/./b//c/../d/" -> "/a/b/d"; relative paths are joined to base first.
// ".." never climbs above "/".
std::string normalize_host_path(std::string_view path, std::string_view base);

// Each entry passed over, a letter given twice, and a table without any
// usable entry add one line to warnings (when given), naming the value.
DriveMap parse_drive_table(const char* value, const std::string& working_directory,
                           std::vector<std::string>* warnings = nullptr);

// One line in warnings for every drive whose directory does not exist, is
// not a directory or cannot be reached.  folder_problem names what is wrong
// with one directory ("" when it is a directory).  The drive stays mapped: its
// services fail as DOS fails on a missing path.
void check_drive_folders(const DriveMap& map, std::vector<std::string>& warnings);
std::string folder_problem(const std::string& root);

// The DOS name of a host directory: the drive whose root holds it (the
// deepest root wins, the first letter among equal ones) and its directory in
// DOS form ("\" or "\SRV\FILES", the host's spelling kept).  False when no
// root holds it or a component cannot be spelled in a DOS path.
bool locate_host_directory(const DriveMap& map, const std::string& host_directory,
                           int& drive, std::string& dos_directory);

// What the platform knows of the process, set by init_platform.
struct PlatformState {
  DriveMap drives;
  std::string working_directory;  // getcwd at start; "" when it failed
  int working_drive = -1;         // drive holding the working directory, -1 none
  int current_drive = 2;          // C:
  std::string current_directories[kDriveLetters];  // DOS form, host spelling
  // DOS_USER_FOLDER as a plain absolute host directory; "" when not given.
  std::string user_folder;
  // The bare names user_file gave out, upper-cased: these lie in user_folder.
  std::vector<std::string> user_names;
};

PlatformState& platform_state();
// Reads DOS_DRIVES, DOS_USER_FOLDER and the working directory into
// platform_state(); what is wrong with DOS_DRIVES is written to standard
// error, one line each.
void load_platform_state();

}  // namespace dos
