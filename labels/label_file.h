// The label file YAPPLBL.SYS: a flat run of 128-byte records pairing the full
// real path of a file or directory with a description and a time stamp.  No
// header, no index: records are found by reading, never by seeking.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace labels {

constexpr const char* kLabelFileName = "YAPPLBL.SYS";
// Beside the label file: the lock file that LABEL and sorvik share (never
// removed; it also carries the change counter and the journal of a write in
// place, labels/in_place.h), and the whole new file LABEL writes before
// moving it over the label file where it cannot write in place.
constexpr const char* kLockFileName = "YAPPLBL.LCK";
constexpr const char* kReplacementFileName = "YAPPLBL.NEW";
// How long LABEL waits for another writer before it answers as for a label
// file it cannot write: writers hold the lock for one short step only.
constexpr int kWriterWaitMs = 3000;
constexpr int kRecordSize = 128;
constexpr int kPathSize = 80;    // 79 characters and a zero byte
constexpr int kLabelSize = 40;   // 39 characters and a zero byte
constexpr int kLabelWidth = 39;
constexpr size_t kSorvikReadBuffer = 0x4000;

// Byte layout on disk, identical on every host.  The stamp is a signed
// 32-bit count of seconds since 1970, least significant byte first; use
// record_stamp / set_record_stamp rather than the bytes.
struct LabelRecord {
  char path[kPathSize];
  char label[kLabelSize];
  unsigned char stamp[4];
  unsigned char reserved[4];
};
static_assert(sizeof(LabelRecord) == kRecordSize);

// The DOS path of the file `name` in the directory that holds the label file
// `label_path` ("YAPPLBL.SYS" -> "YAPPLBL.LCK", "D:\\BBS\\YAPPLBL.SYS" ->
// "D:\\BBS\\YAPPLBL.LCK").  False when it does not fit in `size` bytes.
bool beside_label_file(const char* label_path, const char* name, char* out, size_t size);

int32_t record_stamp(const LabelRecord& record);

// A label as records store it, written to the kLabelSize bytes at `out`:
// the text cut to 39 characters and padded with blanks to 39, then its zero
// byte.  `text` is read up to 39 bytes, so a stored label without its zero
// byte may be passed.
void pad_label(char* out, const char* text);

// The lookup's comparison of a stored path with a wanted one: whole paths,
// a to z in either case.
bool same_path_ignoring_case(const char (&stored)[kPathSize], const char* wanted);
void set_record_stamp(LabelRecord& record, int32_t stamp);

// Opens the label file for reading (binary).  nullptr when it cannot be
// opened.
FILE* open_for_reading(const char* path);

// Reads the next whole record into the buffer.  False at the end of the file
// or when fewer than 128 bytes remain (a trailing piece is never a record).
bool read_record(FILE* file, LabelRecord& record);

// Told about the lookup's progress: after every record it reads, and when it
// goes back to the start of the file for its second pass (the stream's
// indicators are then already cleared; the buffer holds the last record
// read, if any).  A reader that must stop on a read error may throw here.
class LookupObserver {
 public:
  virtual ~LookupObserver() = default;
  virtual void record_read(FILE* /*file*/, const LabelRecord& /*record*/) {}
  virtual void rewound(FILE* /*file*/, const LabelRecord& /*record*/) {}
};

// Circular lookup: from the current position to the end, then once from the
// start, comparing whole paths without regard to the case of a to z.  On a
// hit the record is in the buffer and the file stands just behind it; a miss
// leaves the file at its end.
bool lookup_circular(FILE* file, const char* path, LabelRecord& record,
                     LookupObserver* observer = nullptr);

enum class SetLabelResult { Stored, Failed };

// Update or append: the record whose path equals `path` byte for byte gets
// the label (cut and padded to 39 characters) and the current time;
// otherwise a record is appended with zero reserved bytes.  The stored path
// and label come back in `stored`.
//
// Readers take no lock: under the Writer slot of the lock file beside it,
// the record is written where it lies (or appended) through the journal
// and the change counter of labels/in_place.h, so that a reader sees it
// whole, old or new, and a stop at any point leaves it so.  While a rebuild
// holds the Rebuild slot, and for more records than kInPlaceLimit, a whole
// new file is written beside it, put on the disk and moved over it instead;
// during a rebuild the record also goes to the journal, from which the
// rebuild takes it in when it commits.
//
// Failed when the lock stays taken for kWriterWaitMs, the file exists but
// cannot be read or is read-only, a read error occurs, or the records
// cannot be written (the label file is then as it was; a record that is in
// the file and in the journal on the disk counts as set even when putting
// the file itself on the disk fails, since the next writer replays it);
// also for a path of 80 characters or more, which no record can hold.  A
// damaged file whose length is no multiple of 128 gets its new record at
// the last whole-record boundary.
SetLabelResult set_label(const char* file_path, const char* path, const char* text,
                         LabelRecord& stored);

// set_label for several paths, in their order, with one pass over the file
// and one write under one lock: the file ends as one set_label per path
// after the other would leave it, and `stored` holds the records as stored,
// in the order of the paths.  A reader may see some of them set and others
// not yet, never a record half written.  Failed when not every path was
// set: `stored` then holds the ones that were, always the first ones in
// order (none when the file could not be read or written; those before a
// path of 80 characters or more, or before the first record the rebuild's
// journal refused).
SetLabelResult set_labels(const char* file_path, const std::vector<std::string>& paths, const char* text,
                          std::vector<LabelRecord>& stored);

}  // namespace labels
