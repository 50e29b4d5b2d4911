#include "labels/label_file.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "labels/in_place.h"
#include "labels/label_journal.h"
#include "labels/record_blocks.h"
#include "platform/ascii.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/file_lock.h"
#include "platform/output_file.h"

namespace labels {

void pad_label(char* out, const char* text) { std::snprintf(out, kLabelSize, "%-39.39s", text); }

// A record's path is a text of at most 79 characters; a damaged record
// without its zero byte is read as its 80 bytes and can match no real path.
bool same_path_ignoring_case(const char (&stored)[kPathSize], const char* wanted) {
  for (int i = 0; i < kPathSize; ++i) {
    if (ascii::upper(stored[i]) != ascii::upper(wanted[i])) return false;
    if (stored[i] == '\0') return true;
  }
  return false;
}

int32_t record_stamp(const LabelRecord& record) {
  uint32_t value = static_cast<uint32_t>(record.stamp[0]) | static_cast<uint32_t>(record.stamp[1]) << 8 |
                   static_cast<uint32_t>(record.stamp[2]) << 16 | static_cast<uint32_t>(record.stamp[3]) << 24;
  return static_cast<int32_t>(value);
}

void set_record_stamp(LabelRecord& record, int32_t stamp) {
  uint32_t value = static_cast<uint32_t>(stamp);
  for (int i = 0; i < 4; ++i) record.stamp[i] = static_cast<unsigned char>(value >> (8 * i));
}

FILE* open_for_reading(const char* path) { return dos::open_file(path, "rb"); }

bool read_record(FILE* file, LabelRecord& record) { return std::fread(&record, kRecordSize, 1, file) == 1; }

bool lookup_circular(FILE* file, const char* path, LabelRecord& record, LookupObserver* observer) {
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      // Going back to the start clears the end-of-file and error indicators.
      std::rewind(file);
      if (observer) observer->rewound(file, record);
    }
    while (read_record(file, record)) {
      if (observer) observer->record_read(file, record);
      if (same_path_ignoring_case(record.path, path)) return true;
    }
  }
  return false;
}

bool beside_label_file(const char* label_path, const char* name, char* out, size_t size) {
  size_t directory_length = 0;
  for (size_t i = 0; label_path[i] != '\0'; ++i)
    if (label_path[i] == '\\' || label_path[i] == '/' || label_path[i] == ':') directory_length = i + 1;
  int written = std::snprintf(out, size, "%.*s%s", static_cast<int>(directory_length), label_path, name);
  return written >= 0 && static_cast<size_t>(written) < size;
}

namespace {

constexpr uint64_t kNoRecord = UINT64_MAX;

// What one command changes in the label file: for each path, in the order
// given, the record as it will be stored and the number of the record it
// replaces or, for a path without one, the place it is appended at.
struct Change {
  LabelRecord record;
  LabelRecord before;  // the record it replaces, as it was
  uint64_t index = kNoRecord;
  bool appended = false;
  bool repeated = false;  // a path named before in the same command
};

// One pass over the file finds the first record of each path, compared
// byte for byte as LABEL's update alone compares; the records are then set
// as one update per path after the other would set them.  A record's
// length is looked at before its path, which passes over most records at
// the cost of the length.  False on a read error: a record may well lie in
// the part not read, so it must not turn into an append.
bool plan_changes(RecordBlocks* blocks, const std::vector<std::string>& paths, size_t count, const char* text,
                  std::vector<Change>& changes, uint64_t& whole_records) {
  changes.assign(count, Change{});
  std::unordered_map<std::string_view, size_t> wanted;  // path -> its first place in `paths`
  std::bitset<kPathSize> lengths;
  for (size_t i = 0; i < count; ++i) {
    wanted.emplace(paths[i], i);
    lengths.set(paths[i].size());
  }
  std::unordered_map<std::string_view, size_t> first_of = wanted;
  whole_records = 0;
  const LabelRecord* records = nullptr;
  long n = 0;
  // Once every path has its record the rest of the file is not needed: the
  // copy takes it whole.
  while (blocks && !wanted.empty() && (n = blocks->next(records)) > 0) {
    for (long r = 0; r < n && !wanted.empty(); ++r) {
      size_t length = strnlen(records[r].path, kPathSize);
      if (length == static_cast<size_t>(kPathSize) || !lengths.test(length)) continue;
      auto it = wanted.find(std::string_view(records[r].path, length));
      if (it == wanted.end()) continue;
      changes[it->second].record = changes[it->second].before = records[r];
      changes[it->second].index = blocks->first_index() + static_cast<uint64_t>(r);
      wanted.erase(it);
    }
    whole_records = blocks->first_index() + static_cast<uint64_t>(n);
  }
  if (n < 0) return false;

  uint64_t next_append = whole_records;
  for (size_t i = 0; i < count; ++i) {
    Change& change = changes[i];
    size_t first = first_of.at(paths[i]);
    if (first != i) {
      // A path named twice is set again where it went the first time.
      change = changes[first];
      change.repeated = true;
    } else if (change.index == kNoRecord) {
      std::memset(&change.record, 0, sizeof change.record);
      std::memcpy(change.record.path, paths[i].c_str(), paths[i].size() + 1);
      change.index = next_append++;
      change.appended = true;
    }
    // Path and reserved bytes stay as the record held them.
    pad_label(change.record.label, text);
    set_record_stamp(change.record, dos::clock_seconds());
  }
  return true;
}

// The new file: the old one's bytes, copied by the host, with the first
// `count` changes written over them or behind them.  A trailing piece
// shorter than a record is kept when nothing is appended and overwritten by
// the first appended record otherwise, as updates in place would have done.
bool write_updated_copy(RecordBlocks* blocks, const char* new_path, const std::vector<Change>& changes, size_t count,
                        uint64_t whole_records) {
  bool appends = false;
  uint64_t reaches = 0;  // bytes the copy must hold at least
  for (size_t i = 0; i < count; ++i) {
    appends = appends || changes[i].appended;
    if (!changes[i].appended) reaches = std::max(reaches, (changes[i].index + 1) * kRecordSize);
  }
  dos::OutputFile output;
  if (!output.create(new_path)) return false;
  bool written = true;
  if (blocks) {
    uint64_t limit = appends ? whole_records * kRecordSize : UINT64_MAX;
    int64_t copied = output.copy_from(blocks->file(), limit);
    written = copied >= 0 && static_cast<uint64_t>(copied) >= (appends ? limit : reaches);
  }
  for (size_t i = 0; written && i < count; ++i)
    written = output.write_at(changes[i].index * kRecordSize, &changes[i].record, kRecordSize);
  written = output.flush_to_disk() && written;
  return output.close() && written;
}

// Whether sorvik holds the Rebuild slot: a single try, let go at once.
bool rebuild_in_progress(const char* lock_path) {
  dos::FileLock probe;
  return !probe.acquire(lock_path, dos::LockSlot::Rebuild, 0);
}

// The whole-file path: a new file beside the old one, put on the disk and
// moved over it.  While a rebuild runs, its snapshot of the old file is
// that file itself (on POSIX the open file, which a write in place would
// change under it), and every record also goes to the journal it takes in
// at its commit; the few changes too large for the journal of the lock file
// come here as well.
size_t replace_whole(dos::FileLock& lock, RecordBlocks* blocks, RecordBlocks& input, const char* file_path,
                     const char* new_path, const char* journal_path, bool rebuild, const std::vector<Change>& changes,
                     size_t count, uint64_t whole_records) {
  bool written = write_updated_copy(blocks, new_path, changes, count, whole_records);
  // The journal before the move: a record the rebuild would not take in
  // must not be reported as set.  Should it take only some, the new file
  // is made again with just those, the ones a path at a time would have
  // left set.
  size_t journaled = count;
  if (written && rebuild) {
    journaled = 0;
    while (journaled < count && append_to_journal(journal_path, changes[journaled].record)) ++journaled;
    if (journaled < count)
      written = journaled > 0 && write_updated_copy(blocks, new_path, changes, journaled, whole_records);
  }
  // Windows moves nothing over a file that is still open.
  input.close();
  written = written && settle_before_replacing(lock) && dos::replace_file(new_path, file_path);
  if (!written) {
    dos::delete_file(new_path);
    return 0;
  }
  // Once moved, the new file is what every reader sees: a failure to sync
  // the directory cannot take it back, so the labels count as set.
  dos::sync_directory_of(file_path);
  return journaled;
}

// The records written where they lie: the cost of the scan and of one
// record, whatever the size of the file.
size_t write_where_they_lie(dos::FileLock& lock, RecordBlocks& input, const char* file_path,
                            const std::vector<Change>& changes, size_t count) {
  std::vector<PlacedRecord> records, previous;
  for (size_t i = 0; i < count; ++i) {
    records.push_back({changes[i].index, changes[i].record});
    if (!changes[i].appended && !changes[i].repeated) previous.push_back({changes[i].index, changes[i].before});
  }
  input.close();
  return write_in_place(lock, file_path, records, previous) == InPlaceResult::Written ? count : 0;
}

}  // namespace

SetLabelResult set_labels(const char* file_path, const std::vector<std::string>& paths, const char* text,
                          std::vector<LabelRecord>& stored) {
  stored.clear();
  // A path that no record can hold fails where it stands: the ones before
  // it are still set.
  size_t count = 0;
  while (count < paths.size() && paths[count].size() < static_cast<size_t>(kPathSize)) ++count;
  if (count == 0) return SetLabelResult::Failed;
  char lock_path[kPathSize + 16], new_path[kPathSize + 16], journal_path[kPathSize + 16];
  if (!beside_label_file(file_path, kLockFileName, lock_path, sizeof lock_path) ||
      !beside_label_file(file_path, kReplacementFileName, new_path, sizeof new_path) ||
      !beside_label_file(file_path, kJournalFileName, journal_path, sizeof journal_path))
    return SetLabelResult::Failed;

  dos::FileLock lock;
  if (!take_writer_slot(lock, file_path, kWriterWaitMs)) return SetLabelResult::Failed;

  // Only a missing file starts empty: one that exists but cannot be read
  // just now must not be replaced by a file of new records alone.
  uint8_t attributes = 0;
  bool exists = dos::get_attributes(file_path, &attributes);
  if (exists && (attributes & (dos::kAttrReadOnly | dos::kAttrDirectory))) return SetLabelResult::Failed;
  RecordBlocks input;
  if (exists && !input.open(file_path)) return SetLabelResult::Failed;
  RecordBlocks* blocks = exists ? &input : nullptr;

  std::vector<Change> changes;
  uint64_t whole_records = 0;
  if (!plan_changes(blocks, paths, count, text, changes, whole_records)) return SetLabelResult::Failed;
  const bool rebuild = rebuild_in_progress(lock_path);
  size_t written = rebuild || count > kInPlaceLimit
                       ? replace_whole(lock, blocks, input, file_path, new_path, journal_path, rebuild, changes, count,
                                       whole_records)
                       : write_where_they_lie(lock, input, file_path, changes, count);
  for (size_t i = 0; i < written; ++i) stored.push_back(changes[i].record);
  return written == paths.size() ? SetLabelResult::Stored : SetLabelResult::Failed;
}

SetLabelResult set_label(const char* file_path, const char* path, const char* text, LabelRecord& stored) {
  std::vector<LabelRecord> records;
  SetLabelResult result = set_labels(file_path, {std::string(path)}, text, records);
  if (!records.empty()) stored = records.front();
  return result;
}

}  // namespace labels
