/*
 * Builds a throwaway directory tree in the system's temporary directory and points the process at
 * it through environment variables, the working directory and standard output. station_root()
 * triggers the build, and write_file() goes through it, so a target may call either first.
 * seed_label_file() and split() touch no disk: one returns label records as bytes, the other cuts
 * raw input into words.
 */
#include "tests/fuzz/fuzz_station.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "labels/label_file.h"
#include "platform/dos_files.h"

namespace fuzz {

namespace fs = std::filesystem;

namespace {

std::string make_station() {
  std::string base = (fs::temp_directory_path() / "fuzz-station.XXXXXX").string();
  // mkdtemp overwrites the X's in place, so it needs a writable, zero-terminated copy.
  std::vector<char> buffer(base.begin(), base.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  std::string root = buffer.data();
  // The exit handler captures nothing and runs after this function has returned, so the path must
  // be static. Being constructed before atexit registers the handler, it is destroyed only after
  // the handler has run.
  static std::string to_remove = root;
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(to_remove, ignored);
  });
  for (const char* d : {"files/GAMES/OLD", "files/UTIL", "pub/NEWS", "home/DOCS", "pg", "empty"})
    fs::create_directories(root + "/" + d);
  for (const char* f : {"files/GAMES/SPACE.ZIP", "files/GAMES/CHESS.ZIP", "files/GAMES/OLD/PONG.ARJ",
                        "files/README.TXT", "files/UTIL/ZIPTOOL.EXE", "pub/NEWS/N.TXT", "pub/INDEX.TXT",
                        "home/DOCS/A.TXT"}) {
    std::ofstream(root + "/" + f) << "some bytes\n";
  }
  // C:\GAMES\SPACE.ZIP thus stands for files/GAMES/SPACE.ZIP below the root.
  setenv("DOS_DRIVES", (std::string("C=") + root + "/files;D=" + root + "/pub;E=" + root + "/home;F=" + root +
                        "/pg").c_str(),
         1);
  // Nothing a fuzzed command line names may start a program.
  setenv("COMSPEC", "/bin/false", 1);
  setenv("PATH", (root + "/empty").c_str(), 1);
  if (chdir((root + "/pg").c_str()) != 0) throw std::runtime_error("chdir failed");
  if (!std::freopen("/dev/null", "w", stdout)) throw std::runtime_error("cannot silence stdout");
  dos::init_platform();
  return root;
}

void add_record(std::string& file, const char* path, const char* label, int32_t stamp) {
  labels::LabelRecord record{};
  std::snprintf(record.path, sizeof record.path, "%s", path);
  std::snprintf(record.label, sizeof record.label, "%s", label);
  labels::set_record_stamp(record, stamp);
  // The record goes in as its raw bytes, so the text's length stays a multiple of sizeof record.
  file.append(reinterpret_cast<const char*>(&record), sizeof record);
}

}  // namespace

const std::string& station_root() {
  // If make_station() throws, the static stays uninitialised and the next call builds again.
  static const std::string root = make_station();
  return root;
}

void write_file(const std::string& relative, const void* bytes, size_t length) {
  std::ofstream out(station_root() + "/" + relative, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(length));
  // A failed open also leaves the stream failed, so this one check covers it too.
  if (!out) throw std::runtime_error("cannot write " + relative);
}

std::string seed_label_file() {
  std::string file;
  add_record(file, "C:\\README.TXT", "Read me first", 1700000000);
  add_record(file, "C:\\GAMES", "Games", 1700000000);
  add_record(file, "C:\\GAMES\\CHESS.ZIP", "Chess for two", 2000000000);
  add_record(file, "C:\\GAMES\\SPACE.ZIP", "space game for dos", 2100000000);
  add_record(file, "C:\\GAMES\\OLD", "Old games", 1000000000);
  add_record(file, "C:\\GAMES\\OLD\\PONG.ARJ", "Pong", 1000000000);
  add_record(file, "C:\\GAMES\\GONE.ZIP", "Deleted since", 2100000000);
  add_record(file, "C:\\UTIL\\ZIPTOOL.EXE", "Zip tool radio", 2100000000);
  add_record(file, "D:\\NEWS\\N.TXT", "News of the week", 2100000000);
  add_record(file, "E:\\DOCS\\A.TXT", "Personal notes", 2100000000);
  return file;
}

// "a", separator, separator, "b" gives "a", "", "b"; empty input gives one empty word. The
// separator that would start word max_words + 1 ends the cut, and the rest is dropped.
std::vector<std::string> split(const uint8_t* data, size_t size, char separator, size_t max_words) {
  std::vector<std::string> words(1);
  for (size_t i = 0; i < size; ++i) {
    if (static_cast<char>(data[i]) == separator) {
      if (words.size() == max_words) break;
      words.emplace_back();
    } else {
      words.back() += static_cast<char>(data[i]);
    }
  }
  return words;
}

}  // namespace fuzz
