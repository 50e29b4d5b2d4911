#include "labels/label_file.h"

#include <cstring>

#include "labels/label_journal.h"
#include "labels/record_blocks.h"
#include "platform/ascii.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/file_lock.h"

namespace labels {

namespace {


// LABEL's update compares byte for byte, the terminating zero included.
bool same_path_exactly(const char (&stored)[kPathSize], const char* wanted, size_t wanted_length) {
  return std::memcmp(stored, wanted, wanted_length + 1) == 0;
}

void put_label(LabelRecord& record, const char* text) {
  std::snprintf(record.label, sizeof record.label, "%-39.39s", text);
}

}  // namespace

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

// The copy of the label file with the one record set; false on a read or
// write error.  A trailing piece shorter than a record is kept behind an
// updated record and overwritten by an appended one, as an update in place
// would have done.  The file is copied in blocks read into an aligned buffer
// (a read this large bypasses the stream's own buffer) and looked at where
// the records lie.
bool write_updated_copy(FILE* input, FILE* output, const char* path, const char* text, LabelRecord& stored) {
  alignas(4096) static unsigned char buffer[kScanBlockSize];
  size_t path_length = std::strlen(path);
  bool found = false;
  size_t carried = 0;  // a record that the last read left incomplete
  while (input) {
    size_t n = std::fread(buffer + carried, 1, sizeof buffer - carried, input);
    // A read error must not turn into an append: the record may well be in
    // the part not read.
    if (std::ferror(input)) return false;
    size_t filled = carried + n;
    if (n == 0) {
      if (found) return filled == 0 || std::fwrite(buffer, 1, filled, output) == filled;
      break;
    }
    size_t whole = filled / kRecordSize;
    for (size_t i = 0; !found && i < whole; ++i) {
      LabelRecord& record = *reinterpret_cast<LabelRecord*>(buffer + i * kRecordSize);
      if (!same_path_exactly(record.path, path, path_length)) continue;
      found = true;
      // Path and reserved bytes stay as the record held them.
      put_label(record, text);
      set_record_stamp(record, dos::clock_seconds());
      stored = record;
    }
    size_t used = whole * kRecordSize;
    if (used > 0 && std::fwrite(buffer, 1, used, output) != used) return false;
    carried = filled - used;
    std::memmove(buffer, buffer + used, carried);
  }
  std::memset(&stored, 0, sizeof stored);
  std::memcpy(stored.path, path, path_length + 1);
  put_label(stored, text);
  set_record_stamp(stored, dos::clock_seconds());
  return std::fwrite(&stored, kRecordSize, 1, output) == 1;
}

// Whether sorvik holds the Rebuild slot: a single try, let go at once.
bool rebuild_in_progress(const char* lock_path) {
  dos::FileLock probe;
  return !probe.acquire(lock_path, dos::LockSlot::Rebuild, 0);
}

char g_read_buffer[kBrimloReadBuffer];

}  // namespace

SetLabelResult set_label(const char* file_path, const char* path, const char* text, LabelRecord& stored) {
  if (std::strlen(path) >= static_cast<size_t>(kPathSize)) return SetLabelResult::Failed;
  char lock_path[kPathSize + 16], new_path[kPathSize + 16], journal_path[kPathSize + 16];
  if (!beside_label_file(file_path, kLockFileName, lock_path, sizeof lock_path) ||
      !beside_label_file(file_path, kReplacementFileName, new_path, sizeof new_path) ||
      !beside_label_file(file_path, kJournalFileName, journal_path, sizeof journal_path))
    return SetLabelResult::Failed;

  dos::FileLock lock;
  if (!lock.acquire(lock_path, dos::LockSlot::Writer, kWriterWaitMs)) return SetLabelResult::Failed;

  // Only a missing file starts empty: one that exists but cannot be read
  // just now must not be replaced by a file of one record.
  uint8_t attributes = 0;
  bool exists = dos::get_attributes(file_path, &attributes);
  if (exists && (attributes & (dos::kAttrReadOnly | dos::kAttrDirectory))) return SetLabelResult::Failed;
  FILE* input = exists ? dos::open_file(file_path, "rb") : nullptr;
  if (exists && !input) return SetLabelResult::Failed;
  if (input) std::setvbuf(input, g_read_buffer, _IOFBF, sizeof g_read_buffer);

  FILE* output = dos::open_file(new_path, "wb");
  bool written = output && write_updated_copy(input, output, path, text, stored);
  if (input) std::fclose(input);
  if (output) {
    bool on_disk = dos::flush_to_disk(output);
    written = std::fclose(output) == 0 && on_disk && written;
  }
  // The journal first: a record the rebuild would not take in must not be
  // reported as set.
  written = written && (!rebuild_in_progress(lock_path) || append_to_journal(journal_path, stored));
  written = written && dos::replace_file(new_path, file_path);
  if (!written) {
    dos::delete_file(new_path);
    return SetLabelResult::Failed;
  }
  // Once moved, the new file is what every reader sees: a failure to sync
  // the directory cannot take it back, so the label counts as set.
  dos::sync_directory_of(file_path);
  return SetLabelResult::Stored;
}

}  // namespace labels
