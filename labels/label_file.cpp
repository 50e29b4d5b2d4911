#include "labels/label_file.h"

#include <cstring>

#include "platform/ascii.h"
#include "platform/dos_files.h"
#include "platform/clock.h"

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

SetLabelResult set_label(const char* file_path, const char* path, const char* text, LabelRecord& stored) {
  size_t path_length = std::strlen(path);
  if (path_length >= static_cast<size_t>(kPathSize)) return SetLabelResult::Failed;

  FILE* file = dos::open_file(file_path, "r+b");
  // Only a missing file is created: one that exists but cannot be opened
  // for update just now must not be emptied by the creation.
  uint8_t attributes = 0;
  if (!file && !dos::get_attributes(file_path, &attributes)) file = dos::open_file(file_path, "w+b");
  if (!file) return SetLabelResult::Failed;

  bool found = false;
  for (;;) {
    bool whole = read_record(file, stored);
    // A read error, also the one that ends the search early, must not turn
    // into an append: the record may well be in the part not read.
    if (std::ferror(file)) {
      std::fclose(file);
      return SetLabelResult::Failed;
    }
    if (!whole) break;
    if (same_path_exactly(stored.path, path, path_length)) {
      found = true;
      break;
    }
  }

  bool placed;
  if (found) {
    // Path and reserved bytes stay as the record held them.
    placed = std::fseek(file, -kRecordSize, SEEK_CUR) == 0;
  } else {
    std::memset(&stored, 0, sizeof stored);
    std::memcpy(stored.path, path, path_length + 1);
    // A damaged file may end in a piece shorter than a record: the new record
    // goes to the last whole-record boundary, so every record stays aligned.
    placed = std::fseek(file, 0, SEEK_END) == 0;
    if (placed) {
      long length = std::ftell(file);
      placed = length >= 0 && std::fseek(file, length - length % kRecordSize, SEEK_SET) == 0;
    }
  }
  put_label(stored, text);
  set_record_stamp(stored, dos::clock_seconds());

  bool written = placed && std::fwrite(&stored, kRecordSize, 1, file) == 1;
  bool closed = std::fclose(file) == 0;
  return written && closed ? SetLabelResult::Stored : SetLabelResult::Failed;
}

}  // namespace labels
