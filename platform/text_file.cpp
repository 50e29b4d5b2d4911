/*
 * Lays DOS text mode over C streams. Files are opened in binary modes, so the C library translates
 * nothing itself: output passes through write_text, and read_line filters its input byte by byte.
 * A TextFile owns its stream, and failed_ carries a refused write or flush on to the result of
 * close.
 */
#include "platform/text_file.h"

#include <cstring>
#include <string_view>

#include "platform/dos_files.h"
#include "platform/text_mode.h"

namespace dos {

namespace {

// Writes bytes with every '\n' as CR LF; false when the stream refused them.
bool write_text(FILE* stream, const char* bytes, size_t length) {
  return put_with_dos_line_ends(std::string_view(bytes, length), [stream](const char* run, size_t n) {
    return std::fwrite(run, 1, n, stream) == n;
  });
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
  // The old file is closed even when the new mode is refused below.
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
  // One place stays free for the final zero. A dropped CR takes no room: with size 4, "ab\r\n"
  // still fits as "ab\n".
  while (count < size - 1) {
    int c = getc(file_);
    if (c == EOF) break;
    const TextByte kind = text_byte_in(static_cast<char>(c));
    if (kind == TextByte::Drop) continue;
    if (kind == TextByte::End) {
      // Text before the Ctrl-Z is still returned; the next call gives nullptr.
      ended_ = true;
      break;
    }
    buffer[count++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  // A last line without a line end still counts, but a read error discards what was gathered.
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
  bool ok = !failed_ && !std::ferror(file_);
  // fclose writes out what is still buffered, so a failed write may show only here.
  if (std::fclose(file_) != 0) ok = false;
  file_ = nullptr;
  return ok;
}

bool TextFile::close_on_disk() {
  if (!file_) return false;
  // close runs even after a failed flush, so the stream is released either way.
  if (!flush_to_disk(file_)) failed_ = true;
  return close();
}

}  // namespace dos
