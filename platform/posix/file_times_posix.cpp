// DOS date and time words of a host modification time, in local time.
#include <ctime>

#include "platform/dos_files.h"
#include "platform/dos_rules.h"

namespace dos {

namespace {

DosStamp dos_stamp_of(int64_t unix_seconds) {
  time_t t = static_cast<time_t>(unix_seconds);
  struct tm local;
  // Only a moment far outside the calendar has no local time.
  if (!localtime_r(&t, &local)) return unix_seconds < 0 ? kEarliestDosStamp : kLatestDosStamp;
  return dos_stamp({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec});
}

}  // namespace

uint16_t dos_date_word(int64_t unix_seconds) { return dos_stamp_of(unix_seconds).date; }
uint16_t dos_time_word(int64_t unix_seconds) { return dos_stamp_of(unix_seconds).time; }

void dos_date_and_time_words(int64_t unix_seconds, uint16_t& date, uint16_t& time) {
  const DosStamp stamp = dos_stamp_of(unix_seconds);
  date = stamp.date;
  time = stamp.time;
}

}  // namespace dos
