/*
 * Asks the uploader for one line and stores it as the file's label. A typed description wins;
 * without one the archive's own is taken, and with neither no record is written. A failed store is
 * logged and told to the user, but does not by itself make the result false, which stands for a
 * lost link.
 */
#include "host/upload_description.h"

#include <string>

#include "archive/file_id.h"
#include "host/prompt_line.h"
#include "labels/label_file.h"
#include "labels/label_text.h"
#include "labels/record_path.h"
#include "platform/dos_files.h"
#include "platform/system_log.h"

namespace host {


bool ask_upload_description(ConnectedUser& user, const AreaFile& file) {
  const std::string own = file_id::archive_description(file.host_path);
  const std::string offer = own.empty() ? "Enter for none" : "Enter for \"" + own + "\"";
  if (!user.link.send_text("\r\nDescription of " + file.dos_name + " (" + offer + "):\r\n")) return false;
  std::string line;
  // 10 minutes become 600000 ms; a setting of zero or less passes -1 instead.
  const int idle_ms = user.config.idle_minutes > 0 ? static_cast<int>(user.config.idle_minutes * 60000) : -1;
  Link::Read read = read_prompt_line(user.link, line, idle_ms);
  if (read == Link::Read::Closed) return false;
  // A line too long for the link is no description; silence is none either,
  // and the prompt's own wait tells the user when the link ends.
  std::string text = read == Link::Read::Line ? labels::label_from_line(line, labels::Art::Kept) : std::string();
  if (read == Link::Read::TooLong) user.link.send_text("\r\nLine too long: not taken.\r\n");
  // Silence and an overlong line count like Enter here: the archive's own description, when there
  // is one, is stored all the same.
  if (text.empty()) text = own;
  if (text.empty()) return user.link.send_text("\r\nNo description set.\r\n");

  const std::string path = labels::record_path(file.dos_path);
  labels::LabelRecord stored;
  if (labels::set_label(label_file_of(user.config).c_str(), path.c_str(), text.c_str(), stored) !=
      labels::SetLabelResult::Stored) {
    system_log::log_warning(user.call + ": the description of " + system_log::escaped(path) + " could not be stored");
    return user.link.send_text("\r\nThe description could not be stored.\r\n");
  }
  system_log::log_line(user.call + " described " + system_log::escaped(path) + ": \"" + system_log::escaped(text) +
                       "\"");
  return user.link.send_text("\r\nDescription set: " + text + "\r\n");
}

}  // namespace host
