#include "utility/merge_cursor.h"

#include <cstring>
#include <string_view>

#include "platform/ascii.h"

namespace sorvik {

namespace {

// The lookup goes back to the start for its second pass; the lines are shown
// again then, with the label of the last record read.
class ShowOnRewind : public labels::LookupObserver {
 public:
  ShowOnRewind(const char* path, MergeCursor::Shown shown) : path_(path), shown_(shown) {}
  void rewound(FILE*, const labels::LabelRecord& record) override { shown_(path_, record); }

 private:
  const char* path_;
  MergeCursor::Shown shown_;
};

// Stops a lookup that has not met its record among the next few, before it
// goes back to the start: a file whose record the old file holds in walk
// order is found there, and any other is better found, or not, by one quick
// read than by the lookup's slow passes.
class StopFarLookup : public labels::LookupObserver {
 public:
  struct Stopped {};
  void record_read(FILE*, const labels::LabelRecord&) override {
    if (++reads_ > kNearby) throw Stopped{};
  }
  void rewound(FILE*, const labels::LabelRecord&) override { throw Stopped{}; }

 private:
  static constexpr int kNearby = 16;
  int reads_ = 0;
};

}  // namespace

// What the lookup's pass from where it stands to the end leaves behind: the
// stream at the end and the record buffer holding what the last reads left
// in it (the last whole record, overlaid by a trailing piece).  Only the
// last reads of a pass leave a trace: the first time they are made, and what
// they left is kept for every later pass, which then reads nothing.
void MergeCursor::pass_to_end(labels::LabelRecord& record) {
  const long whole_end = static_cast<long>(filter_->whole_records_end());
  if (at_end_) return;  // a pass from the end reads nothing
  const long position = std::ftell(input_);
  if (end_record_known_ && position >= 0 && position < whole_end) {
    record = end_record_;
    at_end_ = true;
    return;
  }
  const long last = whole_end >= labels::kRecordSize ? whole_end - labels::kRecordSize : 0;
  if (position < last) std::fseek(input_, last, SEEK_SET);
  while (labels::read_record(input_, record)) {
  }
  // Without a whole record a pass leaves the bytes it found on whatever the
  // buffer held: that is read again every time.
  if (whole_end > 0 && position < whole_end && !std::ferror(input_)) {
    end_record_ = record;
    end_record_known_ = true;
  }
}

// What the circular lookup of a path the old file does not hold leaves
// behind, without its two passes over the whole file: both passes end as
// pass_to_end tells, and the lines are shown again at the return to the
// start in between.
void MergeCursor::pass_over_missing(const char* path, labels::LabelRecord& record, Shown shown) {
  pass_to_end(record);
  shown(path, record);
  if (end_record_known_) {
    record = end_record_;
    at_end_ = true;
    return;
  }
  std::rewind(input_);
  at_end_ = false;
  pass_to_end(record);
}

// The record right where the file stands, when it is the visited path's:
// what the circular lookup would meet first, at the cost of one record.  In
// a rebuild over an unchanged tree nearly every file's record is there, so
// the filter is not asked at all.  Anything else leaves the file as it was.
bool MergeCursor::next_record_is(const char* path, labels::LabelRecord& record, size_t& index) {
  if (at_end_) return false;
  const long position = std::ftell(input_);
  if (position < 0 || position % labels::kRecordSize != 0 ||
      static_cast<uint64_t>(position) + labels::kRecordSize > filter_->whole_records_end())
    return false;
  labels::LabelRecord next;
  if (labels::read_record(input_, next) && labels::same_path_ignoring_case(next.path, path)) {
    record = next;
    index = static_cast<size_t>(position / labels::kRecordSize);
    return true;
  }
  std::clearerr(input_);
  std::fseek(input_, position, SEEK_SET);
  return false;
}

// The lookup of a path the filter may hold.  A stopped lookup leaves no
// trace: stream and record buffer are put back, the whole file is searched
// in large blocks in the lookup's order, and the lookup's effects follow
// from where the record was met, if at all.
bool MergeCursor::look_up_perhaps(const char* path, labels::LabelRecord& record, Shown shown) {
  if (at_end_) {
    std::fseek(input_, 0, SEEK_END);
    at_end_ = false;
  }
  const long position = std::ftell(input_);
  if (position >= 0 && position % labels::kRecordSize == 0) {
    const labels::LabelRecord before = record;
    try {
      StopFarLookup near;
      return labels::lookup_circular(input_, path, record, &near);
    } catch (const StopFarLookup::Stopped&) {
      record = before;
      std::clearerr(input_);
    }
    const long met = find_record_circular(input_, path, position);
    std::clearerr(input_);
    if (met != kUnreadable && std::fseek(input_, position, SEEK_SET) == 0) {
      if (met == kNotHeld) {
        pass_over_missing(path, record, shown);
        return false;
      }
      if (met < position) {
        // Met after the return to the start.
        pass_to_end(record);
        shown(path, record);
        at_end_ = false;
      }
      if (std::fseek(input_, met, SEEK_SET) == 0 && labels::read_record(input_, record)) return true;
    }
    // A read error: the lookup itself meets it, or gets over it.
    std::clearerr(input_);
    std::fseek(input_, position, SEEK_SET);
  }
  ShowOnRewind observer(path, shown);
  return labels::lookup_circular(input_, path, record, &observer);
}

MergeCursor::Lookup MergeCursor::look_up(const char* path, labels::LabelRecord& record, Shown shown, size_t& index) {
  if (filter_ && next_record_is(path, record, index)) return Lookup::Found;
  bool found = false;
  if (filter_ && !filter_->may_hold(path)) {
    pass_over_missing(path, record, shown);
  } else if (filter_) {
    found = look_up_perhaps(path, record, shown);
  } else {
    ShowOnRewind observer(path, shown);
    found = labels::lookup_circular(input_, path, record, &observer);
  }
  if (std::ferror(input_)) return Lookup::ReadError;
  if (!found) return Lookup::Missing;
  // The lookup stands just behind the record it met.
  long end = std::ftell(input_);
  index = end >= labels::kRecordSize ? static_cast<size_t>(end / labels::kRecordSize - 1) : 0;
  return Lookup::Found;
}

bool MergeCursor::holds_below(const char* directory) {
  long position = std::ftell(input_);
  if (position < 0 || std::fseek(input_, 0, SEEK_SET) != 0) return true;
  labels::LabelRecord record;  // not the run's buffer, whose bytes carry over
  bool found = false;
  while (!found && labels::read_record(input_, record))
    found = ascii::starts_with_ignoring_case({record.path, strnlen(record.path, labels::kPathSize)}, directory);
  if (std::ferror(input_)) found = true;
  std::clearerr(input_);
  if (std::fseek(input_, position, SEEK_SET) != 0) found = true;
  return found;
}

}  // namespace sorvik
