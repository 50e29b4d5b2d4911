// A new file that replaces an old one whole: most of it is the old file's
// bytes, a few records differ or are added.  The unchanged bytes are copied
// by the host itself where it can (no trip through this process's memory);
// the changed ones are written where they lie.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/input_file.h"

namespace dos {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { close(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the file by DOS path, or empties an existing one, for writing
  // (the rules of open_file with "wb": false for a directory and a
  // read-only file).  An open file is closed first.
  bool create(const char* dos_path);
  // Opens the file by DOS path for writing in place, keeping its bytes, or
  // creates it empty when it is missing (the same refusals as create).
  // Others may go on reading it meanwhile.  `created` tells which.
  bool open_for_update(const char* dos_path, bool& created);
  bool is_open() const { return handle_ != kNoHandle; }
  // Copies the bytes of `source` from its start, up to `limit` of them or
  // to its end, to the start of this file: the count copied, -1 on a read
  // or write error.  Positions of either file are not relied upon.
  // Where the host refuses to copy between the two files itself (another
  // file system, an old kernel), the bytes come through this process, by
  // copy_through_buffer.
  int64_t copy_from(InputFile& source, uint64_t limit);
  // The same copy, every byte through a buffer of this process.
  int64_t copy_through_buffer(InputFile& source, uint64_t limit);
  // Writes all `size` bytes at a byte offset; false on a write error.
  bool write_at(uint64_t offset, const void* buffer, size_t size);
  // Has the host put the file on the disk; false when it cannot.
  bool flush_to_disk();
  // False when the host reports an error while closing (a full disk may
  // show only here).
  bool close();

 private:
  static constexpr long long kNoHandle = -1;
  long long handle_ = kNoHandle;  // a descriptor on POSIX, a HANDLE on Windows
};

}  // namespace dos
