// How sorvik's messages name a file or folder.  Run in the PG folder as it
// always was, by the DOS path alone; run with --config, where the operator
// wrote the drive table in the station's file, also by the host path behind
// it, so that a missing or locked folder is found at once.
#pragma once

#include <string>

namespace sorvik {

void show_host_paths(bool on);

// "C:\PG\YAPPLBL.SYS", or "C:\PG\YAPPLBL.SYS (/var/lib/brimlo/pg/YAPPLBL.SYS)"
// when host paths are shown and the drive exists.
std::string shown_path(const char* dos_path);

}  // namespace sorvik
