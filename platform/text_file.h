// Standard output and text files in DOS text mode (platform/text_mode.h:
// '\n' out as CR LF; in, CR dropped and a Ctrl-Z the end of the file).
#pragma once

#include <cstdarg>
#include <cstdio>

namespace dos {

// Standard output of the program in text mode.  Buffered; flush_output
// writes out what is pending (before a child program starts, at the end).
void out_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void out_vprintf(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
void out_write(const char* bytes, size_t length);
void flush_output();

// A text file opened by DOS path (platform/dos_files.h).  Mode "r", "w" or
// "a"; any other mode fails.
class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();

  bool open(const char* path, const char* mode);
  bool is_open() const { return file_ != nullptr; }
  // fgets in text mode: at most size - 1 characters, the line end ('\n')
  // kept when it fits, CR dropped, nothing after a Ctrl-Z.  nullptr at the
  // end of the file, on a read error and for a size below 2 (no room for a
  // character).
  char* read_line(char* buffer, int size);
  int printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // False when a write or the close failed, or nothing was open.
  bool close();
  // close, after having the host put the file on the disk (flush_to_disk):
  // for a file that is about to replace another one.
  bool close_on_disk();

 private:
  FILE* file_ = nullptr;
  bool ended_ = false;   // a Ctrl-Z was met
  bool failed_ = false;  // a write failed
};

}  // namespace dos
