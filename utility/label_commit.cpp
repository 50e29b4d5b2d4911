#include "utility/label_commit.h"

#include <cstring>
#include <map>

#include "labels/label_file.h"

namespace sorvik {

bool take_in_journal(FILE* output, const char* journal_path, const std::set<std::string>& operator_edited,
                     MergeCounts& counts) {
  FILE* journal = labels::open_for_reading(journal_path);
  if (!journal) return true;
  // The journal is in the order the labels were set: the later wins.
  std::map<std::string, std::pair<labels::LabelRecord, bool>> latest;  // record, placed
  labels::LabelRecord record;
  while (labels::read_record(journal, record)) {
    std::string key = folded_path(record.path);
    if (!operator_edited.count(key)) latest[key] = {record, false};
  }
  bool read_ok = !std::ferror(journal);
  std::fclose(journal);
  if (!read_ok) return false;
  if (latest.empty()) return true;

  if (std::fflush(output) != 0 || std::fseek(output, 0, SEEK_SET) != 0) return false;
  long at = 0;
  while (labels::read_record(output, record)) {
    auto hit = latest.find(folded_path(record.path));
    if (hit != latest.end()) {
      // The walk's path and reserved bytes stay; the user's text and time
      // come in.
      const labels::LabelRecord& set = hit->second.first;
      std::memcpy(record.label, set.label, sizeof record.label);
      std::memcpy(record.stamp, set.stamp, sizeof record.stamp);
      hit->second.second = true;
      ++counts.changed;
      // Switching between reading and writing needs a seek in between.
      if (std::fseek(output, at, SEEK_SET) != 0 || std::fwrite(&record, sizeof record, 1, output) != 1 ||
          std::fseek(output, 0, SEEK_CUR) != 0)
        return false;
    }
    at += labels::kRecordSize;
  }
  if (std::ferror(output) || std::fseek(output, 0, SEEK_END) != 0) return false;
  for (const auto& [key, entry] : latest) {
    if (entry.second) continue;
    ++counts.added;
    if (std::fwrite(&entry.first, sizeof entry.first, 1, output) != 1) return false;
  }
  return !std::ferror(output);
}

}  // namespace sorvik
