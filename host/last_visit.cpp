/*
 * Keeps one time per callsign in a small text file and turns the gap since the last login into a
 * sentence about new files. record_visit puts the present time in place of the stored one and
 * hands back the old one, which then serves as the starting point for files_new_since and
 * last_visit_notice. Once that rewrite has succeeded the old time is no longer in the file, so the
 * caller must keep the value it was given.
 */
#include "host/last_visit.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "labels/label_file.h"
#include "labels/record_blocks.h"
#include "platform/ascii.h"
#include "platform/dos_files.h"
#include "platform/file_lock.h"
#include "platform/host_file.h"

namespace host {

namespace {

// Writers hold the lock for one small file's rewrite.
constexpr int kVisitsLockWaitMs = 5000;
constexpr int kNewsMaxDays = 30;
constexpr int64_t kDay = 86400;

// "CALL SECONDS" lines; anything else is passed over.
std::map<std::string, int64_t> parse_visits(const std::string& text) {
  // A callsign that stands on two lines keeps the time of the later one, and a last line without
  // its line end still counts.
  std::map<std::string, int64_t> visits;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    char call[16];
    long long seconds = 0;
    std::string line = text.substr(start, end - start);
    if (std::sscanf(line.c_str(), "%15s %lld", call, &seconds) == 2) visits[call] = seconds;
    start = end + 1;
  }
  return visits;
}

// strnlen stops at the root's length, so the path need not be terminated here. An empty root
// matches nothing; without that test it would be a prefix of every path.
bool below(const char* path, const char* root) {
  size_t length = std::strlen(root);
  return length > 0 && ascii::equal_ignoring_case(std::string_view(path, strnlen(path, length)), root);
}

}  // namespace

std::optional<int64_t> record_visit(const StationConfig& config, const std::string& base_call, int64_t now) {
  dos::FileLock lock;
  // Taken before the read, because of two logins that read the same old text the later rewrite
  // would lose the other's visit.
  if (!lock.acquire_host_path((config.pg + "/" + kVisitsLockName).c_str(), dos::LockSlot::Writer,
                              kVisitsLockWaitMs))
    return std::nullopt;
  const std::string path = config.pg + "/" + kVisitsFileName;
  std::string text;
  host_file::read_whole(path, text);  // none yet: every visit is a first one
  std::map<std::string, int64_t> visits = parse_visits(text);
  std::optional<int64_t> last;
  if (auto it = visits.find(base_call); it != visits.end()) last = it->second;
  visits[base_call] = now;
  std::string out;
  for (const auto& [call, seconds] : visits) out += call + " " + std::to_string(seconds) + "\n";
  if (!host_file::replace_whole(path, out, config.file_mode, /*durable=*/false)) return std::nullopt;
  return last;
}

long files_new_since(const StationConfig& config, const AreaPaths& paths, int64_t since) {
  const brimlo::Session& session = paths.session;
  long count = 0;
  labels::for_each_record(label_file_of(config).c_str(), [&](const labels::LabelRecord& record) {
    if (labels::record_stamp(record) <= since) return;
    bool inside = below(record.path, session.personal_root);
    for (int slot = 0; slot < session.settings.drive_count && !inside; ++slot)
      inside = below(record.path, session.settings.drive_roots[slot]);
    // The path is handed on as a C string below, so its field must hold a terminating zero.
    if (!inside || !std::memchr(record.path, '\0', sizeof record.path)) return;
    uint8_t attributes = 0;
    if (dos::get_attributes(record.path, &attributes) && !(attributes & dos::kAttrDirectory)) ++count;
  });
  return count;
}

std::string last_visit_notice(long new_files, int64_t last_visit, int64_t now) {
  if (new_files == 0) return "No new files since your last visit.";
  // Part days round up so that NEWS reaches back to the visit: 90000 seconds give (90000 + 86399)
  // / 86400 = 2 days. A clock set back since the visit gives 1.
  int64_t days = now > last_visit ? (now - last_visit + kDay - 1) / kDay : 1;
  if (days < 1) days = 1;
  std::string counted = std::to_string(new_files) + (new_files == 1 ? " new file" : " new files");
  if (days > kNewsMaxDays)
    return counted + " since your last visit: NEWS " + std::to_string(kNewsMaxDays) + " shows those of the last " +
           std::to_string(kNewsMaxDays) + " days.";
  return counted + " since your last visit: NEWS " + std::to_string(days) + (new_files == 1 ? " shows it." : " shows them.");
}

}  // namespace host
