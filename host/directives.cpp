#include "host/directives.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>

#include "host/cp437.h"
#include "platform/dos_files.h"

namespace host {

namespace fs = std::filesystem;

namespace {

struct DirectiveWord {
  std::string_view word;
  DirectiveKind kind;
  bool takes_path;
};

constexpr std::array<DirectiveWord, 6> kDirectiveWords = {{
    {"W", DirectiveKind::List, true},
    {"YD", DirectiveKind::Download, true},
    {"YU", DirectiveKind::Upload, true},
    {"V", DirectiveKind::Type, true},
    {"I", DirectiveKind::Info, false},
    {"SYS", DirectiveKind::Operator, false},
}};

constexpr size_t kCopyChunk = 16 * 1024;

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool is_directory_attr(uint8_t attributes) { return (attributes & dos::kAttrDirectory) != 0; }

std::string_view last_component(std::string_view path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path.substr(2) : path.substr(slash + 1);
}

bool has_wildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// The virtual path as the user may see it, as UTF-8 for the harness's notes.
std::string shown(std::string_view virtual_path) { return cp437_to_utf8(virtual_path); }

// Resolves the directive's path; says why not in a note.
bool resolve(DirectiveContext& context, const Directive& directive, const char* refused, std::string& real) {
  std::string refusal;
  if (directive.argument.empty()) {
    context.out.note(std::string(refused) + ": the file area named no file");
    return false;
  }
  if (!area_path(context.map, directive.argument, real, refusal)) {
    context.out.note(std::string(refused) + ": " + cp437_to_utf8(refusal));
    return false;
  }
  return true;
}

void list_directory(const Directive& directive, DirectiveContext& context) {
  std::string real;
  if (!resolve(context, directive, "Not listed", real)) return;
  std::string pattern = real, heading = directive.argument, directory;
  uint8_t attributes = 0;
  if (real.back() == '\\' || real.back() == '/') {
    pattern += "*.*";
    heading += "*.*";
    directory = real.size() > 3 ? real.substr(0, real.size() - 1) : real;
  } else if (dos::get_attributes(real.c_str(), &attributes) && is_directory_attr(attributes)) {
    pattern += "\\*.*";
    heading += "\\*.*";
    directory = real;
  }
  bool whole_directory = !directory.empty() && dos::get_attributes(directory.c_str(), &attributes) &&
                         is_directory_attr(attributes);
  context.out.show_cp437(directory_listing(pattern, heading, whole_directory));
}

std::string format_line(const dos::DirEntry& entry) {
  char size[24];
  if (is_directory_attr(entry.attributes))
    std::snprintf(size, sizeof size, "%s", "<DIR>");
  else
    std::snprintf(size, sizeof size, "%llu", static_cast<unsigned long long>(entry.size));
  char line[96];
  std::snprintf(line, sizeof line, " %10s  %04d-%02d-%02d %02d:%02d\r\n", size, 1980 + (entry.date >> 9),
                (entry.date >> 5) & 0x0F, entry.date & 0x1F, entry.time >> 11, (entry.time >> 5) & 0x3F);
  std::string name = entry.name;
  if (name.size() < 12) name.resize(12, ' ');
  return name + line;
}

bool copy_stream(FILE* from, int to_fd, uint64_t total, const std::string& name, Transcript& out,
                 uint64_t& copied) {
  char buffer[kCopyChunk];
  int next_quarter = 1;
  copied = 0;
  for (;;) {
    size_t n = std::fread(buffer, 1, sizeof buffer, from);
    if (n == 0) break;
    for (size_t done = 0; done < n;) {
      ssize_t w = write(to_fd, buffer + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += static_cast<size_t>(w);
    }
    copied += n;
    if (total >= kProgressThreshold) {
      while (next_quarter <= 4 && copied * 4 >= total * static_cast<uint64_t>(next_quarter)) {
        out.progress(name + ": " + std::to_string(copied) + " of " + std::to_string(total) + " bytes (" +
                     std::to_string(copied * 100 / total) + "%)");
        ++next_quarter;
      }
    }
  }
  out.finish_progress();
  return !std::ferror(from);
}

// The file behind a virtual path, opened for reading; the note says why not.
File open_area_file(DirectiveContext& context, const Directive& directive, const char* refused,
                    std::string& real) {
  if (!resolve(context, directive, refused, real)) return nullptr;
  const std::string what = std::string(refused) + ": " + shown(directive.argument);
  if (has_wildcard(last_component(directive.argument))) {
    context.out.note(what + " is a pattern, not one file");
    return nullptr;
  }
  uint8_t attributes = 0;
  if (!dos::get_attributes(real.c_str(), &attributes)) {
    context.out.note(what + ": file not found");
    return nullptr;
  }
  if (is_directory_attr(attributes)) {
    context.out.note(what + " is a directory, not a file");
    return nullptr;
  }
  File file(dos::open_file(real.c_str(), "rb"));
  if (!file) context.out.note(what + ": the file cannot be read");
  return file;
}

void send_file(const Directive& directive, DirectiveContext& context) {
  std::string real, host_name;
  File file = open_area_file(context, directive, "Not sent", real);
  if (!file) return;
  const std::string what = "Not sent: " + shown(directive.argument);
  if (context.config.downloads.empty()) {
    context.out.note(what + ": no downloads folder is set");
    return;
  }
  std::string name = dos::host_path(real.c_str(), host_name) ? fs::path(host_name).filename().string()
                                                              : std::string(last_component(real));
  std::error_code ec;
  fs::create_directories(context.config.downloads, ec);
  const std::string target = (fs::path(context.config.downloads) / name).string();
  int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    context.out.note(what + ": cannot write " + target + ": " + std::strerror(errno));
    return;
  }
  std::fseek(file.get(), 0, SEEK_END);
  long total = std::ftell(file.get());
  std::fseek(file.get(), 0, SEEK_SET);
  uint64_t copied = 0;
  bool ok = copy_stream(file.get(), fd, total < 0 ? 0 : static_cast<uint64_t>(total), name, context.out, copied);
  ok = close(fd) == 0 && ok;
  if (!ok) {
    context.out.note(what + ": the copy to " + target + " failed after " + std::to_string(copied) + " bytes");
    return;
  }
  context.out.note("Sent " + shown(directive.argument) + ": " + std::to_string(copied) + " bytes, saved as " +
                   target);
}

// The uploads folder's file of that name: the exact name first, else one
// that differs only in the case of a to z, as DOS would find it.
bool find_upload(const std::string& folder, std::string_view name, fs::path& found) {
  std::error_code ec;
  fs::path exact = fs::path(folder) / std::string(name);
  if (fs::is_regular_file(exact, ec)) {
    found = exact;
    return true;
  }
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (same_name_ignoring_case(entry.path().filename().string(), name) && entry.is_regular_file(ec)) {
      found = entry.path();
      return true;
    }
  }
  return false;
}

void receive_file(const Directive& directive, DirectiveContext& context) {
  std::string real;
  if (!resolve(context, directive, "Not received", real)) return;
  const std::string what = "Not received: " + shown(directive.argument);
  std::string_view name = last_component(directive.argument);
  if (name.empty() || name == "." || name == "..") {
    context.out.note(what + " names a directory, not a file");
    return;
  }
  if (has_wildcard(name)) {
    context.out.note(what + " is a pattern, not one file");
    return;
  }
  if (context.config.uploads.empty()) {
    context.out.note(what + ": no uploads folder is set");
    return;
  }
  fs::path source;
  if (!find_upload(context.config.uploads, name, source)) {
    context.out.note(what + ": there is no " + cp437_to_utf8(name) + " in the uploads folder " +
                     context.config.uploads);
    return;
  }
  uint8_t attributes = 0;
  if (dos::get_attributes(real.c_str(), &attributes)) {
    context.out.note(what + " already exists; the harness never overwrites a file");
    return;
  }
  std::string host_target;
  std::error_code ec;
  if (!dos::host_path(real.c_str(), host_target) ||
      !fs::is_directory(fs::path(host_target).parent_path(), ec)) {
    context.out.note(what + ": that directory does not exist");
    return;
  }
  File from(std::fopen(source.c_str(), "rb"));
  // O_EXCL: a file that appeared since the check is not overwritten either.
  int fd = from ? open(host_target.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644) : -1;
  if (fd < 0) {
    context.out.note(what + ": " + std::strerror(errno));
    return;
  }
  uint64_t copied = 0;
  std::error_code size_ec;
  uint64_t total = fs::file_size(source, size_ec);
  bool ok = copy_stream(from.get(), fd, size_ec ? 0 : total, source.filename().string(), context.out, copied);
  ok = close(fd) == 0 && ok;
  if (!ok) {
    unlink(host_target.c_str());
    context.out.note(what + ": the copy failed");
    return;
  }
  context.out.note("Received " + source.filename().string() + " into " + shown(directive.argument) + ": " +
                   std::to_string(copied) + " bytes");
}

// A text file as DOS types it: CR bytes dropped, a Ctrl-Z ends it.
void type_file(const Directive& directive, DirectiveContext& context) {
  std::string real;
  File file = open_area_file(context, directive, "Not typed", real);
  if (!file) return;
  std::string text;
  char buffer[kCopyChunk];
  bool ended = false;
  while (!ended) {
    size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    if (n == 0) break;
    for (size_t i = 0; i < n; ++i) {
      if (buffer[i] == 0x1A) {
        ended = true;
        break;
      }
      if (buffer[i] != '\r') text += buffer[i];
    }
  }
  if (!text.empty() && text.back() != '\n') text += '\n';
  context.out.show_cp437(text);
}

}  // namespace

SplitReply split_directive(std::string_view reply) {
  SplitReply split;
  size_t end = reply.size();
  while (end > 0 && (reply[end - 1] == '\n' || reply[end - 1] == '\r')) --end;
  size_t start = reply.find_last_of('\n', end == 0 ? 0 : end - 1);
  start = (start == std::string_view::npos || end == 0) ? 0 : start + 1;
  split.shown = std::string(reply.substr(0, start));
  std::string_view line = reply.substr(start, end - start);
  split.directive.line = std::string(line);
  if (line.empty()) return split;

  split.directive.kind = DirectiveKind::Unknown;
  size_t blank = line.find(' ');
  std::string_view word = line.substr(0, blank);
  for (const DirectiveWord& d : kDirectiveWords) {
    if (d.word != word) continue;
    if (d.takes_path != (blank != std::string_view::npos)) break;
    split.directive.kind = d.kind;
    if (d.takes_path) split.directive.argument = std::string(line.substr(blank + 1));
    break;
  }
  return split;
}

std::string directory_listing(const std::string& real_pattern, const std::string& shown_pattern,
                              bool whole_directory) {
  std::string text = "\r\n Directory of " + shown_pattern + "\r\n\r\n";
  dos::DirSearch search;
  unsigned files = 0, dirs = 0;
  uint64_t bytes = 0;
  if (search.find_first(real_pattern.c_str(), dos::kAttrDirectory)) {
    while (const dos::DirEntry* entry = search.find_next()) {
      if (entry->name == "." || entry->name == "..") continue;
      text += format_line(*entry);
      if (is_directory_attr(entry->attributes)) {
        ++dirs;
      } else {
        ++files;
        bytes += entry->size;
      }
    }
  }
  // An empty directory lists as empty; a pattern that matches nothing, or a
  // directory that is not there, is not found.
  if (files + dirs == 0 && !whole_directory) return text + "File not found\r\n";
  char footer[96];
  std::snprintf(footer, sizeof footer, "%9u file(s) %14llu bytes\r\n%9u dir(s)\r\n", files,
                static_cast<unsigned long long>(bytes), dirs);
  return text + footer;
}

void show_station_info(const StationConfig& config, Transcript& out) {
  const bool privileged = (config.sy_bits & 2) != 0, dos_allowed = (config.sy_bits & 4) != 0;
  std::string rights = privileged && dos_allowed ? "privileged, DOS commands"
                       : privileged              ? "privileged"
                       : dos_allowed             ? "DOS commands"
                                                 : "none";
  std::string drives;
  for (size_t i = 0; i < config.areas.size(); ++i) {
    drives += std::string(1, static_cast<char>('C' + i)) + ":";
    if (privileged) drives += " = " + cp437_to_utf8(config.areas[i]);
    drives += ", ";
  }
  drives += config.personal.empty() ? "no personal drive" : "P: (personal)";
  char now[32];
  std::time_t t = std::time(nullptr);
  std::strftime(now, sizeof now, "%Y-%m-%d %H:%M", std::localtime(&t));
  out.note("Station " + config.station + ": file area host harness");
  out.note("  User " + config.callsign + ", privilege bits " + std::to_string(config.sy_bits) + " (" +
           rights + ")");
  out.note("  File areas: " + (privileged ? "every drive as a real DOS path; " : std::string()) + drives);
  out.note("  YGET saves into " + (config.downloads.empty() ? "(no folder)" : config.downloads) +
           ", YPUT takes files from " + (config.uploads.empty() ? "(no folder)" : config.uploads));
  out.note(std::string("  Local time ") + now);
}

void carry_out(const Directive& directive, DirectiveContext& context) {
  // The module runs and the uploads changed the areas behind the harness's
  // back since its last directory search.
  dos::forget_directory_cache();
  switch (directive.kind) {
    case DirectiveKind::List:
      return list_directory(directive, context);
    case DirectiveKind::Download:
      return send_file(directive, context);
    case DirectiveKind::Upload:
      return receive_file(directive, context);
    case DirectiveKind::Type:
      return type_file(directive, context);
    case DirectiveKind::Info:
      return show_station_info(context.config, context.out);
    case DirectiveKind::Operator:
      return context.out.note("SYS: the operator's mode is not part of this harness");
    case DirectiveKind::None:
      return context.out.note("Nothing to carry out: the command named no file");
    case DirectiveKind::Unknown:
      return context.out.note("Unknown host directive: " + cp437_to_utf8(directive.line));
  }
}

}  // namespace host
