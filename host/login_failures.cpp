/*
 * Counts failed logins per callsign in a text record and works out how long a callsign stays
 * refused. seconds_refused and with_login are pure functions over the record's text and a given
 * time; login_refused_seconds and note_login wrap them with the lock, the file and the clock. Both
 * sides go through failures_of, so expired times are ignored on reading and vanish at the next
 * rewrite.
 */
#include "host/login_failures.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <sstream>
#include <vector>

#include "host/config.h"
#include "platform/file_lock.h"
#include "platform/host_file.h"
#include "platform/system_log.h"

namespace host {

namespace {

constexpr const char* kRecordName = "LOGINS.DAT";
constexpr const char* kLockName = "LOGINS.LCK";
constexpr int kLockWaitMs = 2000;

using Failures = std::map<std::string, std::vector<int64_t>>;

// The failures still in the window; a line that does not read is dropped.
Failures failures_of(const std::string& record, int64_t now) {
  // With the window of 900 seconds and now = 10000, the times 9101 to 10000 are kept and 9100 is
  // dropped. Times later than now go too, so a clock set back does not prolong a refusal.
  Failures failures;
  std::istringstream lines(record);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string call;
    if (!(words >> call)) continue;
    std::vector<int64_t> times;
    for (int64_t t; words >> t;)
      if (t > now - kLoginFailureWindowSeconds && t <= now) times.push_back(t);
    // The callers count from the end and erase from the front, which is right only with the oldest
    // first.
    std::sort(times.begin(), times.end());
    if (!times.empty()) failures[call] = times;
  }
  return failures;
}

std::string record_of(const Failures& failures) {
  std::string record;
  for (const auto& [call, times] : failures) {
    record += call;
    for (int64_t t : times) record += " " + std::to_string(t);
    record += "\n";
  }
  return record;
}

std::string record_path(const std::string& pg) { return pg + "/" + kRecordName; }

bool lock_record(dos::FileLock& lock, const std::string& pg) {
  if (lock.acquire_host_path((pg + "/" + kLockName).c_str(), dos::LockSlot::Writer, kLockWaitMs)) return true;
  system_log::log_warning("failed logins are not counted: " + pg + "/" + kLockName + " cannot be locked");
  return false;
}

std::string read_record(const std::string& pg) {
  std::string record;
  // A record that cannot be read counts as one without failures.
  if (!host_file::read_whole(record_path(pg), record)) record.clear();
  return record;
}

}  // namespace

// Failures at 1000, 1100, 1200, 1300 and 1400 give, at 1500, 1000 + 900 - 1500 = 400 seconds. At
// 1900 the first has left the window, four remain and the answer is 0.
int64_t seconds_refused(const std::string& record, const std::string& call, int64_t now) {
  const Failures failures = failures_of(record, now);
  auto found = failures.find(base_call(call));
  if (found == failures.end() || found->second.size() < static_cast<size_t>(kLoginFailuresAllowed)) return 0;
  const std::vector<int64_t>& times = found->second;
  // Refused until the oldest of the last allowed failures leaves the window.
  return std::max<int64_t>(0, times[times.size() - kLoginFailuresAllowed] + kLoginFailureWindowSeconds - now);
}

std::string with_login(const std::string& record, const std::string& call, bool succeeded, int64_t now) {
  Failures failures = failures_of(record, now);
  const std::string base = base_call(call);
  if (succeeded) {
    failures.erase(base);
  } else {
    std::vector<int64_t>& times = failures[base];
    // Keeps the order, since failures_of let through no time later than now.
    times.push_back(now);
    // More than the allowed count would never refuse longer.
    if (times.size() > static_cast<size_t>(kLoginFailuresAllowed)) times.erase(times.begin());
  }
  return record_of(failures);
}

int64_t login_refused_seconds(const std::string& pg, const std::string& call) {
  dos::FileLock lock;
  if (!lock_record(lock, pg)) return 0;
  return seconds_refused(read_record(pg), call, std::time(nullptr));
}

void note_login(const std::string& pg, const std::string& call, bool succeeded) {
  dos::FileLock lock;
  // Held from the read to the rewrite, so that failures noted by two sessions at once are both
  // counted.
  if (!lock_record(lock, pg)) return;
  const std::string before = read_record(pg);
  const std::string after = with_login(before, call, succeeded, std::time(nullptr));
  // Spares the rewrite after a login with nothing to clear, and the removal of a file when the
  // record was empty and stays so.
  if (after == before) return;
  // An empty record is kept as no file at all; otherwise the new file is readable by its owner
  // alone.
  if (after.empty() ? !host_file::remove_file(record_path(pg))
                    : !host_file::replace_whole(record_path(pg), after, 0600, false))
    system_log::log_warning("failed logins are not counted: " + record_path(pg) + " cannot be replaced");
}

}  // namespace host
