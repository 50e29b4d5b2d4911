#include "archive/contents_list.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "platform/text_mode.h"

namespace contents_list {

namespace {

constexpr int kNameWidth = 40;

using archive_walk::End;

__attribute__((format(printf, 1, 2))) std::string printf_string(const char* format, ...) {
  std::string line;
  va_list values;
  va_start(values, format);
  dos::format_text(format, values, [&line](const char* bytes, size_t length) {
    line.assign(bytes, length);
    return true;
  });
  va_end(values);
  return line;
}

std::string date_and_time(const archive_walk::Member& member) {
  if (!member.modified_known) return "";
  std::time_t stamp = member.modified;
  const std::tm* local = std::localtime(&stamp);
  if (!local) return "";
  return printf_string(" %02d/%02d/%02d %02d:%02d", local->tm_mday, local->tm_mon + 1, local->tm_year % 100,
                       local->tm_hour, local->tm_min);
}

std::string member_line(const archive_walk::Member& member) {
  std::string size = member.directory    ? "<DIR>"
                     : member.size_known ? printf_string("%" PRIu64, member.size)
                                         : "?";
  std::string line = member.name;
  if (line.size() + 1 > kNameWidth) {
    // A long name keeps its own line; the columns stay where they are.
    line += "\r\n";
    line.append(kNameWidth, ' ');
  } else {
    line.append(kNameWidth - line.size(), ' ');
  }
  line += printf_string("%12s", size.c_str()) + date_and_time(member);
  // No blanks at a line's end on a slow link.
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\r\n";
}

}  // namespace

bool write(const std::string& host_path, const std::string& shown_name, const archive_walk::Limits& limits,
           const std::function<void(std::string_view)>& out) {
  uint32_t files = 0;
  uint64_t total = 0;
  bool headed = false;
  auto head = [&](std::string_view kind) {
    out("Archive " + shown_name + " (" + std::string(kind) + ")\r\n\r\n");
    out(printf_string("%-*s%12s %-8s %s\r\n", kNameWidth, "Name", "Size", "Date", "Time"));
    out(std::string(kNameWidth - 1, '-') + " ------------ -------- -----\r\n");
    headed = true;
  };
  archive_walk::Result result = archive_walk::walk(
      host_path, limits, [&](const archive_walk::Member& member, archive_walk::MemberData&) {
        if (!headed) head(member.format);
        out(member_line(member));
        if (!member.directory) {
          ++files;
          total += member.size;
        }
        return true;
      });

  switch (result.end) {
    case End::Missing: out(shown_name + ": no such file.\r\n"); return false;
    case End::Unreadable: out(shown_name + " cannot be read.\r\n"); return false;
    case End::NotArchive: out(shown_name + " is not an archive.\r\n"); return false;
    default: break;
  }
  if (result.format.empty()) {
    // Stopped before the archive's kind was known.
    out(shown_name + " could not be read in the time given.\r\n");
    return false;
  }
  // An empty archive is headed all the same.
  if (!headed) head(result.format);
  out(std::string(kNameWidth - 1, '-') + " ------------\r\n");
  std::string count = printf_string("%" PRIu32 " file%s", files, files == 1 ? "" : "s");
  out(printf_string("%-*s%12" PRIu64 "\r\n", kNameWidth, count.c_str(), total));
  if (result.end == End::Damaged) out("The archive is damaged: the list ends here.\r\n");
  if (result.end == End::OverLimit) out("The archive is too large to list in full: the list ends here.\r\n");
  return result.end == End::Complete;
}

}  // namespace contents_list
