// A file read straight from the host in large pieces, with no stdio buffer
// in between: the label scans read whole blocks into a buffer of their own
// and look at the records where they lie.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

class InputFile {
 public:
  InputFile() = default;
  ~InputFile() { close(); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens a file by DOS path (the rules of open_file) for reading.  False
  // when it cannot be opened, also, as on DOS, for a directory.  An open
  // file is closed first.
  bool open(const char* dos_path);
  bool is_open() const { return handle_ != kNoHandle; }
  // Reads up to `size` bytes at the current position: the count read, 0 at
  // the end of the file, -1 on a read error.  Fewer bytes than asked for
  // may come before the end (pipes, network shares, signals).
  long read(void* buffer, size_t size);
  // Reads up to `size` bytes at a byte offset, as read does, without
  // relying on the current position afterwards.
  long read_at(uint64_t offset, void* buffer, size_t size);
  // Moves to a byte offset counted from the start; false on failure.
  bool seek(uint64_t offset);
  void close();

 private:
  friend class OutputFile;  // copies from the same handle
  static constexpr long long kNoHandle = -1;
  long long handle_ = kNoHandle;  // a descriptor on POSIX, a HANDLE on Windows
};

}  // namespace dos
