// The station's configuration file, an INI file that the station front and
// sorvik both read: its [station] keys drives and pg name host directories,
// a relative one taken from the file's own directory, so that the drive
// table is written once for every program of the station.
#pragma once

#include <string>

namespace station_config {

// A directory of the file: absolute as given, a relative one from
// base_dir; "." and ".." folded.  Empty stays empty.
std::string host_directory(const std::string& value, const std::string& base_dir);

// The drives value "C=/srv/bbs; d=files" as DOS_DRIVES takes it,
// "C=/srv/bbs;D=BASE/files": letters upper-cased, directories through
// host_directory, empty entries dropped.  False for an entry that is not
// LETTER=DIRECTORY as DOS_DRIVES reads one (dos::read_drive_entry: blanks
// around the letter and the directory are allowed).
bool drive_table(const std::string& value, const std::string& base_dir, std::string& table);

// For sorvik --config: reads drives and pg of [station] (every other key is
// the front's), puts the drive table in DOS_DRIVES and makes pg the working
// directory; the caller then starts the platform afresh.  False, with the
// reason naming the file, when the file cannot be read, lacks either key or
// pg cannot be entered.  On Windows the drives are the system's own, and the
// answer is always false.
bool enter_station(const std::string& file, std::string& pg, std::string& error);

}  // namespace station_config
