/*
 * Takes the module's reply apart and carries out the request in its last line over the user's
 * link. split_directive separates the text to show from the directive, and carry_out hands that to
 * the listing, typing, transfer or information code. Paths a directive names go through area_file,
 * which gives the DOS path and the host path to work on or a reason for the user. Long text leaves
 * through a Pager, files by YAPP, and transfers are logged before the user is told the outcome.
 * The results passed back up tell whether the session can go on: a refused request is answered
 * with a message, and an ended link gives false.
 */
#include "host/directives.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <vector>

#include "host/pager.h"
#include "host/upload_description.h"
#include "host/yapp.h"
#include "module/host_contract.h"
#include "platform/ascii.h"
#include "platform/dos_files.h"
#include "platform/dos_rules.h"
#include "platform/host_file.h"
#include "platform/system_log.h"
#include "platform/text_mode.h"
#include "platform/wildcard.h"

namespace host {

namespace {

// One request the module can make. takes_path tells whether a blank and an argument must follow
// the word; split_directive treats a mismatch as unknown.
struct DirectiveWord {
  std::string_view word;
  DirectiveKind kind;
  bool takes_path;
};

constexpr std::array<DirectiveWord, 6> kDirectiveWords = {{
    {brimlo::kListDirective, DirectiveKind::List, true},
    {brimlo::kDownloadDirective, DirectiveKind::Download, true},
    {brimlo::kUploadDirective, DirectiveKind::Upload, true},
    {brimlo::kTypeDirective, DirectiveKind::Type, true},
    {brimlo::kInfoDirective, DirectiveKind::Info, false},
    {brimlo::kOperatorDirective, DirectiveKind::Operator, false},
}};

// Long text leaves in pieces of about this size.
constexpr size_t kTextBlock = 64 * 1024;

bool is_directory_attr(uint8_t attributes) { return (attributes & dos::kAttrDirectory) != 0; }


// A pause waits as the prompt does: idle 0 sets no limit.
int wait_ms(const ConnectedUser& user) {
  // Minutes to milliseconds: the default of 15 gives 900000. -1 stands for waiting without a
  // limit.
  return user.config.idle_minutes > 0 ? static_cast<int>(user.config.idle_minutes * 60000) : -1;
}

bool say(ConnectedUser& user, const std::string& line) { return user.link.send_text("\r\n" + line + "\r\n"); }

// The configuration holds seconds and the protocol code takes milliseconds, so a timeout of 300
// becomes 300000 and a retry of 5 becomes 5000.
YappOptions yapp_options(const StationConfig& c) {
  YappOptions o;
  o.block = static_cast<size_t>(c.yapp_block);
  o.timeout_ms = static_cast<int>(c.yapp_timeout * 1000);
  o.si_retry_ms = static_cast<int>(c.yapp_retry * 1000);
  o.si_tries = c.yapp_tries;
  o.max_upload = c.max_upload;
  o.resume = c.resume;
  o.checksums = c.yapp_checksums;
  o.file_mode = c.file_mode;
  return o;
}

// The name is padded to 12 columns, the width of an 8.3 name with its dot, and a longer one is
// kept whole. The size is set to the right in 10 columns, so entries with names and sizes within
// those widths line up.
std::string format_line(const dos::DirEntry& entry) {
  char size[24];
  if (is_directory_attr(entry.attributes))
    std::snprintf(size, sizeof size, "%s", "<DIR>");
  else
    std::snprintf(size, sizeof size, "%llu", static_cast<unsigned long long>(entry.size));
  char line[96];
  const dos::LocalTime written = dos::local_time_of({entry.date, entry.time});
  std::snprintf(line, sizeof line, " %10s  %04d-%02d-%02d %02d:%02d\r\n", size, written.year, written.month,
                written.day, written.hour, written.minute);
  std::string name = entry.name;
  if (name.size() < 12) name.resize(12, ' ');
  return name + line;
}


// The directive's file; the reason is for the user.
bool resolve(const ConnectedUser& user, const Directive& directive, AreaFile& file, std::string& reason) {
  // Besides giving a clear reason, this test lets callers look at the last character of the
  // argument once resolve has succeeded.
  if (directive.argument.empty()) return reason = "no file named", false;
  return area_file(user.paths, directive.argument, file, reason);
}

// A search path's directory as DOS names it: without its last backslash,
// unless that is the root's.
std::string folder_of(const std::string& dos_path) {
  return dos_path.size() > 3 && dos_path.back() == '\\' ? dos_path.substr(0, dos_path.size() - 1) : dos_path;
}

bool list_directory(const Directive& directive, ConnectedUser& user) {
  // A pattern in the last component searches the directory before it, which
  // has to be a place of the user's; the search itself applies the pattern.
  const std::string& argument = directive.argument;
  // Cuts after the last backslash or drive colon: "C:\DOC\*.TXT" gives the directory "C:\DOC\" and
  // the pattern "*.TXT", and "C:*.TXT" gives "C:" and "*.TXT".
  const size_t cut = argument.find_last_of("\\:");
  const std::string last = cut == std::string::npos ? argument : argument.substr(cut + 1);
  const bool pattern_given = dos::has_wildcards(last);
  AreaFile file;
  std::string reason;
  if (argument.empty()) return say(user, "Not listed: no file named");
  if (!area_file(user.paths, pattern_given ? argument.substr(0, cut + 1) : argument, file, reason))
    return say(user, "Not listed: " + reason);
  // `pattern` holds the real DOS path for the search, while `heading` keeps the user's own
  // wording, so the listing does not show him where his drive really lies.
  std::string pattern = file.dos_path, heading = argument, directory;
  uint8_t attributes = 0;
  if (pattern_given) {
    if (pattern.back() != '\\') pattern += '\\';
    directory = folder_of(pattern);
    pattern += last;
  } else if (pattern.back() == '\\') {
    directory = folder_of(pattern);
    pattern += "*.*";
    heading += "*.*";
  } else if (dos::get_attributes(pattern.c_str(), &attributes) && is_directory_attr(attributes)) {
    directory = pattern;
    pattern += "\\*.*";
    heading += "\\*.*";
  }
  // Only a search of everything in a directory that is there lists an empty
  // directory as such; any other search that finds nothing finds no file.
  const bool whole = !directory.empty() && pattern.ends_with("\\*.*") &&
                     dos::get_attributes(directory.c_str(), &attributes) && is_directory_attr(attributes);
  Pager pager(user.link, user.page, wait_ms(user));
  directory_listing(pattern, heading, whole, pager);
  // Stopping at a pause counts as success; only an ended link is passed on as false.
  return pager.result() != Paged::LinkEnded;
}

// A text file as DOS types it: CR bytes dropped, a Ctrl-Z ends it.  It goes
// out block by block, whatever its size.
bool type_file(const Directive& directive, ConnectedUser& user) {
  AreaFile file;
  std::string reason;
  if (!resolve(user, directive, file, reason)) return say(user, "Not shown: " + reason);
  host_file::Status status = host_file::status_of(file.host_path);
  host_file::File source;
  if (!status.regular || !source.open_read(file.host_path))
    return say(user, "Not shown: " + file.dos_name + ": file not found");
  Pager pager(user.link, user.page, wait_ms(user));
  std::vector<char> block(kTextBlock);
  // The leading line end sets the file off from what is already on the user's line.
  std::string text = "\r\n";
  text.reserve(kTextBlock + 2);
  // Outlives the blocks, since `text` is emptied after each. For a file holding just "abc" the
  // first round sends the text and leaves 'c' here; the second reads nothing and still knows that
  // a line end is missing. The starting value keeps an empty file from getting one.
  char last = '\n';
  for (bool at_end = false; !at_end;) {
    const long got = source.read(block.data(), block.size());
    at_end = got <= 0;
    for (long i = 0; i < got && !at_end; ++i) {
      // The loop condition tests at_end as well, so bytes after the end mark in the same block are
      // not shown.
      const dos::TextByte kind = dos::text_byte_in(block[i]);
      if (kind == dos::TextByte::End) at_end = true;
      else if (kind == dos::TextByte::Keep) text += block[i];
    }
    if (!text.empty()) last = text.back();
    if (at_end && last != '\n') text += '\n';
    if (!pager.send(text)) break;
    text.clear();
  }
  return pager.result() != Paged::LinkEnded;
}

// Every transfer's outcome, failed or refused ones too, with the file on
// this system it concerned.
void log_transfer(const ConnectedUser& user, const char* way, const YappResult& r) {
  // Gives a line such as "G4ABC upload NOTES.TXT 1200 bytes: done". A transfer that ended before a
  // name was known shows "?" in its place.
  std::string line = user.call + " " + way + " " + (r.name.empty() ? "?" : system_log::escaped(r.name)) + " " +
                     std::to_string(r.bytes) + " bytes: " + (r.ok ? "done" : "failed, " + system_log::escaped(r.reason));
  if (!r.detail.empty()) line += " (" + system_log::escaped(r.detail) + ")";
  if (!r.host_path.empty()) line += "; file " + system_log::escaped(r.host_path);
  (r.ok ? system_log::log_line : system_log::log_warning)(line);
}

// Nothing has been transferred yet, so the argument of the directive stands in for a file name.
// The host path is added only where the caller has one.
void log_refusal(const ConnectedUser& user, const char* way, const Directive& directive, const std::string& reason,
                 const std::string& host_path = {}) {
  system_log::log_warning(user.call + " " + way + " " + system_log::escaped(directive.argument) + " not started: " +
                          system_log::escaped(reason) +
                          (host_path.empty() ? "" : "; file " + system_log::escaped(host_path)));
}

bool send_file(const Directive& directive, ConnectedUser& user) {
  AreaFile file;
  std::string reason;
  // Logs and tells the user in one step. It returns what say gives, so a refusal by itself does
  // not end the session.
  auto refuse = [&](const std::string& why, const std::string& host_path = {}) {
    log_refusal(user, "download", directive, why, host_path);
    return say(user, "Not sent: " + why);
  };
  if (!resolve(user, directive, file, reason)) return refuse(reason);
  if (dos::has_wildcards(file.dos_name)) return refuse("name one file, not a pattern");
  host_file::Status status = host_file::status_of(file.host_path);
  host_file::File source;
  if (!status.regular || !source.open_read(file.host_path))
    return refuse(file.dos_name + ": file not found", file.host_path);
  // Holds a pointer to the open file, so `source` has to live until yapp_send returns. Size and
  // time come from the status read above.
  YappSource what{&source, file.dos_name, status.size, dos::dos_date_word(status.mtime),
                  dos::dos_time_word(status.mtime)};
  YappResult result = yapp_send(user.link, what, yapp_options(user.config));
  result.host_path = file.host_path;
  log_transfer(user, "download", result);
  // Tested after the log line is written, so a transfer cut off by a lost link is on record too.
  if (user.link.closed()) return false;
  // The user typed where his terminal program should have started the transfer, so he gets
  // instructions instead of the failure's reason.
  if (result.typed)
    return say(user, "Not sent: " + file.dos_name + " goes by YAPP.  Give YGET again, then at once start the " +
                         "YAPP download (receive) in your terminal program, and type nothing until it is over.");
  return say(user, result.ok ? "Sent " + file.dos_name + ", " + std::to_string(result.bytes) + " bytes"
                             : "Transfer of " + file.dos_name + " failed: " + result.reason);
}

bool receive_file(const Directive& directive, ConnectedUser& user) {
  AreaFile file;
  std::string reason;
  auto refuse = [&](const std::string& why, const std::string& host_path = {}) {
    log_refusal(user, "upload", directive, why, host_path);
    return say(user, "Not received: " + why);
  };
  if (!resolve(user, directive, file, reason)) return refuse(reason);
  // The directive names the file, or a directory to receive into under the
  // name the sender gives.
  std::string directory = directive.argument;
  // Without a fixed_name the name comes from the sender; it is set below when the directive names
  // the file itself.
  YappTarget target;
  uint8_t attributes = 0;
  // A final backslash settles it without a look at the disk; otherwise the path has to exist as a
  // directory. A name that does not exist yet is thus taken as the new file's.
  const bool into_directory = directive.argument.back() == '\\' ||
                              (dos::get_attributes(file.dos_path.c_str(), &attributes) && is_directory_attr(attributes));
  if (into_directory) {
    // The place function simply appends the name, so "C:\UP" has to become "C:\UP\" first.
    if (directory.back() != '\\') directory += '\\';
  } else {
    if (dos::has_wildcards(file.dos_name)) return refuse("name one file, not a pattern");
    // The user's own name for the file meets the rules a header's name
    // is made to meet; a name DOS could not keep is refused, not changed.
    if (!is_plain_dos_name(file.dos_name)) return refuse(file.dos_name + ": not a DOS file name", file.host_path);
    size_t slash = directory.find_last_of('\\');
    directory = directory.substr(0, slash + 1);
    target.fixed_name = ascii::upper_case(file.dos_name);
  }
  AreaFile placed;
  // Turns a file name into the host path to write. The joined path goes through area_file again,
  // because only the directory or the user's own name was checked so far. `placed` is captured by
  // reference, as the description step at the end needs the file that was settled on; `directory`
  // is copied.
  target.place = [&user, &placed, directory](const std::string& name, std::string& host_path, std::string& why) {
    if (!area_file(user.paths, directory + name, placed, why)) return false;
    // The file itself need not exist yet, so its parent is looked at: the path up to and including
    // the last slash.
    host_file::Status parent = host_file::status_of(placed.host_path.substr(0, placed.host_path.find_last_of('/') + 1));
    if (!parent.directory) return why = "no such directory", false;
    host_path = placed.host_path;
    return true;
  };
  // His part files are his whatever SSID he comes back with.
  target.owner = base_call(user.call);
  // Lies in the module's directory and not in a session's folder, so all sessions run from this
  // configuration meet at the same lock.
  target.lock_file = user.config.pg + "/" + kUploadLockName;
  const YappOptions options = yapp_options(user.config);
  YappResult result = yapp_receive(user.link, target, options);
  // Logged as soon as the outcome is known: after the station's cancel the
  // sender may go on sending for a while, and its frames are taken before
  // any text.
  log_transfer(user, "upload", result);
  yapp_drain(user.link, result, options);
  if (user.link.closed()) return false;
  if (!say(user, result.ok ? "Received " + result.name + ", " + std::to_string(result.bytes) + " bytes"
                           : "Transfer failed: " + result.reason))
    return false;
  // Asked once the file is whole and in place, never for a failed transfer.
  if (!result.ok || !user.config.describe_uploads) return true;
  return ask_upload_description(user, placed);
}

}  // namespace

// Splits a reply such as "text\r\nWORD C:\X\r\n" into the shown part "text\r\n" and the directive
// line "WORD C:\X". The last line is taken as the directive even if its word is not known; its
// kind is then Unknown.
SplitReply split_directive(std::string_view reply) {
  SplitReply split;
  size_t end = reply.size();
  while (end > 0 && (reply[end - 1] == '\n' || reply[end - 1] == '\r')) --end;
  // The search starts at the last character kept, so the line ends stripped above are not found
  // again. With no earlier newline the whole reply is the directive line and nothing is shown.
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
    // A path word without a blank, or a plain word with one, stays Unknown. A path word followed
    // by a blank and nothing else passes with an empty argument, which is answered later with "no
    // file named".
    if (d.takes_path != (blank != std::string_view::npos)) break;
    split.directive.kind = d.kind;
    if (d.takes_path) split.directive.argument = std::string(line.substr(blank + 1));
    break;
  }
  return split;
}

// Searches real_pattern and prints shown_pattern in the heading. whole_directory says that the
// caller found the directory in place, so that no entries means empty and not missing. False means
// that the pager took no more text.
bool directory_listing(const std::string& real_pattern, const std::string& shown_pattern, bool whole_directory,
                       Pager& out) {
  std::string text = "\r\n Directory of " + shown_pattern + "\r\n\r\n";
  dos::DirSearch search;
  unsigned files = 0, dirs = 0;
  uint64_t bytes = 0;
  if (search.find_first(real_pattern.c_str(), dos::kAttrDirectory)) {
    while (const dos::DirEntry* entry = search.find_next()) {
      // Left out of the counts as well, or an empty subdirectory would show two directories.
      if (entry->name == "." || entry->name == "..") continue;
      text += format_line(*entry);
      if (is_directory_attr(entry->attributes)) {
        ++dirs;
      } else {
        ++files;
        bytes += entry->size;
      }
      // Sends what has gathered so far, so a very large directory does not have to fit in memory
      // as text. The totals are kept apart and still cover all entries.
      if (text.size() >= kTextBlock) {
        if (!out.send(text)) return false;
        text.clear();
      }
    }
  }
  // An empty directory lists as empty; a pattern that matches nothing, or a
  // directory that is not there, is not found.
  if (files + dirs == 0 && !whole_directory) return out.send(text + "File not found\r\n");
  // Large enough for the widest numbers: 10 digits for each count, 20 for the bytes and 26
  // characters of fixed text make 66.
  char footer[96];
  std::snprintf(footer, sizeof footer, "%9u file(s) %14llu bytes\r\n%9u dir(s)\r\n", files,
                static_cast<unsigned long long>(bytes), dirs);
  return out.send(text + footer);
}

std::string station_info(const ConnectedUser& user) {
  const bool privileged = brimlo::is_privileged(user.profile.privileges);
  const bool dos_allowed = brimlo::may_run_dos(user.profile.privileges);
  std::string drives;
  // Letters follow the order of the areas: the first is C:, the second D:. The real path behind a
  // letter is shown to a privileged user only.
  for (size_t i = 0; i < user.profile.areas.size(); ++i) {
    drives += std::string(1, static_cast<char>('C' + i)) + ":";
    if (privileged) drives += " = " + user.profile.areas[i];
    drives += ", ";
  }
  // Ends the list in either case, so the ", " after the last drive is never left hanging: "C:, D:,
  // no personal drive".
  drives += user.profile.personal.empty() ? "no personal drive" : "P: (personal)";
  char now[32];
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  std::strftime(now, sizeof now, "%Y-%m-%d %H:%M", &local);
  return "\r\nStation " + user.config.name + "\r\n  Connected: " + user.call + "\r\n  Drives: " + drives +
         (privileged ? "\r\n  Every drive may be named by its real path" : "") +
         (dos_allowed ? "\r\n  DOS commands allowed" : "") + "\r\n  Local time " + now + "\r\n";
}

// Runs one directive to its end, pauses and transfers included, before it returns. The caller is
// to go on with the session on true and end it on false.
bool carry_out(const Directive& directive, ConnectedUser& user) {
  // Module runs and uploads changed the areas since the last search here.
  dos::forget_directory_cache();
  switch (directive.kind) {
    case DirectiveKind::List:
      return list_directory(directive, user);
    case DirectiveKind::Download:
      return send_file(directive, user);
    case DirectiveKind::Upload:
      return receive_file(directive, user);
    case DirectiveKind::Type:
      return type_file(directive, user);
    case DirectiveKind::Info:
      return send_paged(user.link, station_info(user), user.page, wait_ms(user)) != Paged::LinkEnded;
    // Recognised so that the user gets a proper answer; nothing is run for it here.
    case DirectiveKind::Operator:
      return say(user, "SYS: the operator's mode is not available over the link");
    case DirectiveKind::None:
      return say(user, "No file named");
    case DirectiveKind::Unknown:
      return say(user, "Unknown request from the file area");
  }
  return true;
}

}  // namespace host
