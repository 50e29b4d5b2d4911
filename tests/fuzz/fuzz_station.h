// A small station for the fuzz targets, made once per process: file areas
// with a few files and directories, a working directory with the settings
// and a label file, the drive table pointing at them, and standard output
// sent to /dev/null so that replies do not flood the fuzzer's log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// Builds the station on first use and makes its working directory (pg/)
// the process's; later calls only give its root.
const std::string& station_root();

// Writes a file below the station root, replacing it.
void write_file(const std::string& relative, const void* bytes, size_t length);
inline void write_file(const std::string& relative, const std::string& bytes) {
  write_file(relative, bytes.data(), bytes.size());
}

// The label file the station starts with: records of its real files and
// directories, in walk order, with one record of a file that is gone.
std::string seed_label_file();

// The fuzz input cut into words at every separator byte; empty words kept.
std::vector<std::string> split(const uint8_t* data, size_t size, char separator, size_t max_words);

}  // namespace fuzz
