#include "archive/file_id.h"

#include <string_view>

#include "labels/label_text.h"
#include "platform/ascii.h"

namespace file_id {

bool is_description_file(const std::string& member_name) {
  std::string_view name = member_name;
  while (name.substr(0, 2) == "./" || name.substr(0, 2) == ".\\") name.remove_prefix(2);
  return ascii::equal_ignoring_case(name, "FILE_ID.DIZ") || ascii::equal_ignoring_case(name, "DESC.SDI");
}

std::string archive_description(const std::string& host_path, const archive_walk::Limits& limits) {
  std::string text;
  bool read_whole = false;
  archive_walk::Result result =
      archive_walk::walk(host_path, limits, [&](const archive_walk::Member& member, archive_walk::MemberData& data) {
        if (member.directory || !is_description_file(member.name)) return true;
        char buffer[4096];
        while (text.size() < kReadLimit) {
          size_t room = kReadLimit - text.size();
          long got = archive_walk::read_member(data, buffer, room < sizeof buffer ? room : sizeof buffer);
          if (got < 0) return false;  // unreadable: no description at all
          if (got == 0) break;
          text.append(buffer, static_cast<size_t>(got));
        }
        // A description file longer than the bytes read is cut there: its
        // first line is all that counts.
        read_whole = true;
        return false;
      });
  if (!read_whole || result.end != archive_walk::End::Complete) return {};
  return labels::label_from_text(text, labels::Art::Dropped);
}

}  // namespace file_id
