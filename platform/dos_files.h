// DOS file and directory services on top of the host system.
//
// The programs speak DOS paths only: "D:\FILES\GAMES\SPACE.ZIP", relative
// names, both '\' and '/' as separators.  This header is the one contract
// between them and the host; platform/posix/ and platform/win32/ implement
// it, chosen by the build.
//
// Drives (POSIX): DOS_DRIVES maps letters to host directories, "C=/srv/bbs;
// D=/srv/files"; without it the table is "C=/".  A letter without an entry is
// a drive that does not exist and every service on it fails.
//
// Bare names (no drive, no separator: "USRINFO.DAT", "YAPPLBL.SYS") name
// files in the process's working directory (but see user_file), whatever
// the current DOS drive and directory are.  Other relative paths are taken
// from the current directory of the current drive, as DOS does.  A bare name is on the drive
// that holds the working directory (none when no drive holds it), which
// matters for rename_file.
//
// A path that the host cannot spell (a component holding ':', '*', '?', '"',
// '<', '>', '|' or a control byte, such as "C:\D:\X") names nothing: every
// service fails on it as on a missing file.
//
// The POSIX implementation never changes the process's working directory;
// the DOS drive and directory live in memory (platform/posix/drive_map.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace dos {

enum : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

// Reads the drive table and sets the current drive and directory from the
// working directory.  Called once at start by every program; safe to call
// again (tests do, after changing DOS_DRIVES).
void init_platform();

// A file of the run's user alone (the user's settings, his state file, a
// file written beside one of these), by its bare name: the name to hand the
// file services for it.  A host that serves several users at once may give
// each run a folder of its own for these files (POSIX: DOS_USER_FOLDER,
// a host directory); the name then leads there, while every other bare name
// stays in the working directory.  Without such a folder, and on Windows,
// it is the bare name in the working directory, as a classic host expects.
// Call it after init_platform, once for each name.
std::string user_file(const char* bare_name);

// Forgets the directory listings kept for the case-insensitive matching.
// The file services already do so for what the program itself creates,
// renames or deletes, and the child-program services after every child;
// call it only after the file system was changed some other way.
void forget_directory_cache();
// A walk that is done with a directory lets its listing go, so that the
// listings kept are those of the directories it is still inside.  Nothing
// else changes.
void release_directory_listing(const char* dos_directory);

// For the operator: one line naming the drive, its host directory and what
// is wrong with it (missing, not a directory); "" when nothing is, when the
// drive is not in the table, and where the host has no drive table of its
// own.  Asked only for the drives a run uses, so that nothing else is looked at.
std::string drive_folder_problem(int drive);

// Current drive as a number, A: = 0.
int current_drive();
// Selects a drive; false when the drive does not exist.
bool select_drive(int drive);
// DOS chdir: the path may carry a drive letter, which names the drive whose
// current directory changes (it does not select that drive).  A relative
// path, even a bare name, is taken from that drive's current directory.
// False when the directory does not exist or is not a directory.
bool change_directory(const char* path);
// Current directory of a drive (0 = A:) in DOS form without the drive,
// "\" or "\FILES\GAMES", upper-cased; empty when the drive does not exist.
// At start it is the working directory's DOS name on the drive that holds
// it (which is then the current drive), "\" on every other drive.
std::string current_directory(int drive);

// The host path behind a DOS path: separators folded, "." dropped, ".."
// never above the drive's root, existing components matched ignoring the case
// of a to z, missing ones kept as written.  False when the drive does not
// exist or the path cannot be spelled on the host.
bool host_path(const char* dos_path, std::string& out);

// The other way: the DOS path of a file named as the system's own programs
// name it (on POSIX a host path, absolute or from the working directory, on
// the drive whose root holds it; on Windows the path made full), in the
// host's spelling.  False when no drive holds it or a DOS path cannot spell
// it.
bool dos_path_of_host_file(const char* native_path, std::string& out);

// DOS get-attributes.  False for a missing entry, a missing drive, a bad name.
// Directory 0x10; hidden 0x02 for a name beginning with '.' (other than "."
// and ".."); archive 0x20 for every regular file, read-only 0x01 besides when
// the owner may not write it; directories never carry read-only.  Pipes,
// sockets and devices show as system entries (0x04).  A drive's root is a
// directory (0x10).
bool get_attributes(const char* path, uint8_t* attributes);

struct DirEntry {
  std::string name;     // upper-cased (a to z), as DOS returns it
  uint8_t attributes = 0;
  uint16_t time = 0;    // DOS time word
  uint16_t date = 0;    // DOS date word: day 0-4, month 5-8, years since 1980 9-15
  uint64_t size = 0;
  // The host entry is a symbolic link (or a Windows junction or other
  // reparse point); the other fields describe what it leads to.  Callers that
  // keep users inside some directories follow it with canonical_path.
  bool link = false;
};

// Find first / find next.  The pattern's last component may hold DOS
// wildcards (platform/wildcard.h); a bare pattern ("*.ZIP") searches the
// working directory.  Entries come in ascending byte order of their
// upper-cased names.  The search attribute works as on DOS: an entry is found
// when each of its hidden, system and directory bits is asked for, so
// ordinary files always match, directories only with kAttrDirectory, hidden
// and system entries never with kAttrDirectory or kAttrArchive alone; a
// search for kAttrVolume alone finds nothing (a host has no volume label).
//
// "." and ".." are returned, as DOS returns them, by a search of a directory
// other than a drive's root whose pattern matches them ("*.*", "*") and whose
// attribute holds kAttrDirectory; callers skip names beginning with '.'.
// Host names that a DOS path cannot spell are left out.  Of host names that
// differ only in letter case one is returned: the one a lookup of the
// upper-cased name reaches (the one already in upper case, else the first in
// byte order).  A pattern without wildcards costs one lookup, not a listing.
//
// SearchDetail::Names asks only for what a walk of a tree needs: names and
// the directory, hidden and system bits.  Where the host's listing tells an
// entry's kind, the entry then comes without its status: read-only bit,
// size, date and time are 0.  Which entries are found is the same.
enum class SearchDetail { Full, Names };

class DirSearch {
 public:
  DirSearch();
  ~DirSearch();
  DirSearch(const DirSearch&) = delete;
  DirSearch& operator=(const DirSearch&) = delete;

  // False when nothing matches (or the directory cannot be read).
  bool find_first(const char* pattern, uint8_t search_attributes, SearchDetail detail = SearchDetail::Full);
  // After a find_first that gave false: true when the directory exists but
  // could not be read, as opposed to a pattern that matched nothing or a
  // directory that does not exist.  A walk that must not pass over part of
  // a tree in silence tells the two apart.
  bool unreadable() const { return unreadable_; }
  // The next entry, or nullptr when the search is exhausted.  find_first
  // leaves the first entry to be returned by the first call.  The entry
  // stays valid until the next call: a host may make the entries of a large
  // directory one at a time instead of holding them all.
  const DirEntry* find_next();

  // What a host keeps of a search in progress (its own definition).
  struct Stream;

 private:
  std::vector<DirEntry> entries_;
  size_t next_ = 0;
  bool unreadable_ = false;
  std::unique_ptr<Stream> stream_;
};

// Opens a file by DOS path with a C stdio mode ("rb", "r+b", "w+b", "wb").
// The stream then behaves as stdio's: error and end-of-file indicators,
// setvbuf, fseek.  nullptr on failure, also, as on DOS, for a directory and
// for writing a read-only file.  A new file takes its name as written.
FILE* open_file(const char* path, const char* mode);

// Rename within one drive; false between two drive letters, as on DOS, and
// false when the new name exists already (DOS never replaces an entry).
bool rename_file(const char* from, const char* to);
// False for a missing file, a directory and, as on DOS, a read-only file.
bool delete_file(const char* path);

// Services beyond DOS that let a program replace a file without a moment in
// which neither the old nor the new one is there.
//
// Writes out a stream's buffer and has the host put the file on the disk;
// false when either fails.
bool flush_to_disk(FILE* stream);
// Gives the file `from` the second name `to`, or copies it to `to` when the
// host cannot link the two; never replaces an existing `to`.
bool link_or_copy_file(const char* from, const char* to);
// Moves `from` to `to` in one step, replacing `to` when it exists (unlike
// rename_file); false between two drive letters, for a missing `from` and
// when `to` is a directory.  On Windows the move is written through to the
// disk before this returns.
bool replace_file(const char* from, const char* to);
// Opens a file for binary reading that others may replace while it stays
// open for long (the old label file through an hour-long rebuild).  POSIX
// opens the file itself, which a replacement leaves as it was; Windows, where
// an open file cannot be replaced, opens a private copy that goes when it is
// closed.  nullptr when the file cannot be opened (or copied).
FILE* open_snapshot(const char* path);
// Reads up to `size` bytes at a byte offset of the file open as `stream`,
// past the stream's buffer and without moving its position, so that several
// threads can read one snapshot at once.  The count read, fewer than
// `size` only at the end of the file (0 there), -1 on a read error.
long read_stream_at(FILE* stream, uint64_t offset, void* buffer, size_t size);
// Puts the directory entry of the file `path` on the disk, so that a
// replace_file just made survives a power cut: POSIX syncs the directory that
// holds it; on Windows replace_file already wrote the move through.  False
// when the directory cannot be opened or synced.
bool sync_directory_of(const char* path);

// DOS date and time words of a host modification time in local time.  Times
// before 1980 give 1980-01-01 00:00:00, times after 2107 give 2107-12-31
// 23:59:58.
uint16_t dos_date_word(int64_t unix_seconds);
uint16_t dos_time_word(int64_t unix_seconds);
// Both words from one local-time conversion, for a listing's every entry.
void dos_date_and_time_words(int64_t unix_seconds, uint16_t& date, uint16_t& time);

}  // namespace dos
