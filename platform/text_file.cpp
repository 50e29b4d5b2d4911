/*
 * Turns '\n' into CR LF on the way out and drops the CR again on the way in. Formatted text is
 * first built whole in memory by format_text, then handed to write_text, whether it goes to
 * standard output or to a file. Files are opened in the C library's binary modes, so that it adds
 * no translation of its own. A failed file write is remembered until close reports it, while the
 * standard output functions drop the result.
 */
#include "platform/text_file.h"

#include <cstring>
#include <vector>

#include "platform/dos_files.h"

namespace dos {

namespace {

constexpr int kCtrlZ = 0x1A;

// Writes bytes with every '\n' as CR LF; false when the stream refused them.
bool write_text(FILE* stream, const char* bytes, size_t length) {
  static const char kLineEnd[2] = {'\r', '\n'};
  const char* end = bytes + length;
  while (bytes < end) {
    const char* newline = static_cast<const char*>(std::memchr(bytes, '\n', static_cast<size_t>(end - bytes)));
    // "ab\ncd" goes out as "ab", CR LF, "cd"; a '\n' at the front gives a run of 0.
    size_t run = newline ? static_cast<size_t>(newline - bytes) : static_cast<size_t>(end - bytes);
    if (run && std::fwrite(bytes, 1, run, stream) != run) return false;
    bytes += run;
    if (newline) {
      if (std::fwrite(kLineEnd, 1, 2, stream) != 2) return false;
      ++bytes;
    }
  }
  return true;
}

// vsnprintf into a stack buffer, or the heap for a longer text.
template <typename Sink>
__attribute__((format(printf, 1, 0))) int format_text(const char* format, va_list args, Sink sink) {
  char small[1024];
  va_list copy;
  // The first pass uses up the copy, so args is still fresh for the second pass over a longer
  // text.
  va_copy(copy, args);
  int length = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (length < 0) return length;
  // length leaves out the terminating zero: 1023 characters fit, 1024 go to the heap. The result
  // counts no added CR, so "a\n" gives 2 though 3 bytes leave.
  if (static_cast<size_t>(length) < sizeof small) return sink(small, static_cast<size_t>(length)) ? length : -1;
  std::vector<char> large(static_cast<size_t>(length) + 1);
  std::vsnprintf(large.data(), large.size(), format, args);
  return sink(large.data(), static_cast<size_t>(length)) ? length : -1;
}

}  // namespace

void out_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  out_vprintf(format, args);
  va_end(args);
}

void out_vprintf(const char* format, va_list args) {
  format_text(format, args, [](const char* bytes, size_t length) { return write_text(stdout, bytes, length); });
}

void out_write(const char* bytes, size_t length) { write_text(stdout, bytes, length); }

void flush_output() { std::fflush(stdout); }

TextFile::~TextFile() {
  if (file_) std::fclose(file_);
}

bool TextFile::open(const char* path, const char* mode) {
  if (file_) close();
  ended_ = false;
  failed_ = false;
  const char* binary_mode = nullptr;
  if (mode && std::strcmp(mode, "r") == 0) binary_mode = "rb";
  if (mode && std::strcmp(mode, "w") == 0) binary_mode = "wb";
  if (mode && std::strcmp(mode, "a") == 0) binary_mode = "ab";
  if (!binary_mode) return false;
  file_ = open_file(path, binary_mode);
  return file_ != nullptr;
}

char* TextFile::read_line(char* buffer, int size) {
  // Room for at least one character, or a caller's loop would never move on.
  if (!file_ || ended_ || !buffer || size < 2) return nullptr;
  int count = 0;
  while (count < size - 1) {
    int c = getc(file_);
    if (c == EOF) break;
    if (c == '\r') continue;
    if (c == kCtrlZ) {
      // Kept for later calls, since the stream itself could read on past the Ctrl-Z. Text before
      // it on this line is still returned.
      ended_ = true;
      break;
    }
    buffer[count++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (std::ferror(file_) || count == 0) return nullptr;
  buffer[count] = '\0';
  return buffer;
}

int TextFile::printf(const char* format, ...) {
  if (!file_) return -1;
  va_list args;
  va_start(args, format);
  FILE* stream = file_;
  int length = format_text(format, args, [stream](const char* bytes, size_t n) { return write_text(stream, bytes, n); });
  va_end(args);
  if (length < 0) failed_ = true;
  return length;
}

bool TextFile::close() {
  if (!file_) return false;
  // Must be asked before fclose, which ends the stream's life even when it fails.
  bool ok = !failed_ && !std::ferror(file_);
  if (std::fclose(file_) != 0) ok = false;
  file_ = nullptr;
  return ok;
}

bool TextFile::close_on_disk() {
  if (!file_) return false;
  // A failure is only noted here, so that close still releases the stream and then gives false.
  if (!flush_to_disk(file_)) failed_ = true;
  return close();
}

}  // namespace dos
