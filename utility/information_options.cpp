/*
 * Compares the first argument, in exact letter case, with the two information options and writes
 * the matching text to the given stream; the result tells the caller whether the command line has
 * been answered.
 */
#include "utility/information_options.h"

#include <cstring>

#include "station_version.h"

namespace sorvik {

namespace {

constexpr const char* kUsage =
    "Usage: sorvik [--config=FILE] [/NEW | /ALL]\n"
    "Rebuilds the label file YAPPLBL.SYS from the directories named in SORVIK.INI,\n"
    "which is read from the current directory.\n"
    "  --config=FILE  take the drive table and the PG folder (where SORVIK.INI is)\n"
    "               from the station's file, as station-host reads it\n"
    "  (no option)  automatic: descriptions carried over, new files get the default\n"
    "               description, vanished files dropped\n"
    "  /NEW         ask for the description of every new file\n"
    "  /ALL         ask for the description of every file\n"
    "  --help       show this text\n"
    "  --version    show the version\n"
    "Needs an 80 by 25 terminal; with standard output redirected it draws nothing\n"
    "and reads keys from standard input.  Exit status 0 when the new label file is\n"
    "in place, 1 after any error message.  See sorvik(8).\n";

}  // namespace

bool answer_information_option(int argc, char** argv, std::FILE* out) {
  // With argc 1, argv[1] is the null pointer that ends the list, and strcmp may not be given it.
  if (argc < 2) return false;
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, out);
    return true;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    // STATION_VERSION has to be a string literal, since the compiler joins it with its neighbours
    // into one text.
    std::fputs("sorvik " STATION_VERSION "\n", out);
    return true;
  }
  return false;
}

}  // namespace sorvik
