// Records written where they lie in the label file, while readers that take
// no lock go on reading it.
//
// The lock file YAPPLBL.LCK carries, behind the bytes of its lock slots, a
// change counter and the journal of the write in progress:
//
//   offset  8, 8 bytes: the counter, least significant byte first; odd
//                       while records are being written
//   offset 16, 4 bytes: "WO01" while the walk mark below holds, else zero
//   offset 24, 8 bytes: how many records the last rebuild wrote in walk order
//   offset 32, 8 bytes: a check sum of their count and of three of their paths
//   offset 48, 4 bytes: "LJ01" while the journal holds a write, else zero
//   offset 52, 4 bytes: how many records it holds
//   offset 56, 8 bytes: a check sum over the count and the records
//   offset 64:          per record its number (8 bytes) and its 128 bytes
//
// The writer journals the records and puts the journal on the disk before
// it writes any record in place, makes the counter odd, writes them, makes
// it even, puts the label file on the disk, and empties the journal.  A
// writer that stops anywhere leaves a journal that the next one to take the
// Writer slot replays, so every record is whole, old or new.  A reader
// looks at the counter before and after each read: one that saw it odd or
// moved reads again, so it never hands out a record while it was being
// written.  Whoever replaces the label file whole first puts the emptied
// journal on the disk, so that no journal of the old file is ever replayed
// over the new one.
#pragma once

#include <cstdint>
#include <vector>

#include "labels/label_file.h"
#include "platform/file_lock.h"
#include "platform/input_file.h"

namespace labels {

// One record to write, by its number: an existing one or, at the number
// that follows the last whole record, a new one.
struct PlacedRecord {
  uint64_t index = 0;
  LabelRecord record{};
};

// A journal of this many records at most: the lock file is never made
// shorter, so a larger change goes through a whole new file instead.
constexpr size_t kInPlaceLimit = 512;

// Takes the Writer slot of the lock file beside the label file and replays
// a write that a writer left unfinished.  False when the slot stays taken
// for wait_ms or the replay cannot be written (the slot is then let go).
bool take_writer_slot(dos::FileLock& writer, const char* label_path, int wait_ms);

// Under the Writer slot: the replay alone.  True when nothing was pending.
bool replay_unfinished_write(dos::FileLock& writer, const char* label_path);

// Under the Writer slot, before a whole new file replaces the label file:
// the walk mark is dropped and the emptied journal put on the disk.
bool settle_before_replacing(dos::FileLock& writer);

// Under the Writer slot, once a rebuild's file is in place: its first
// `walked` records are in walk order (the records of one folder together),
// those behind them were added after the walk.  LABEL keeps the mark: it
// changes no path and appends at the end.
bool remember_walk_order(dos::FileLock& writer, const char* label_path, uint64_t walked);

// The check sum of a walk mark, from the count and the paths of the first,
// the middle and the last walked record.
uint64_t walk_check_sum(uint64_t walked, const LabelRecord& first, const LabelRecord& middle,
                        const LabelRecord& last);

enum class InPlaceResult {
  Written,     // every record written; on the disk, or in the journal that is
  NotWritten,  // the file holds its old records (or, should even the undo
               // fail, the journal its new ones, replayed by the next writer)
};

// Under the Writer slot: writes the records in place, in their order.
// `previous` holds the old bytes of the records that existed, for the
// undo of a write that fails in its middle.
InPlaceResult write_in_place(dos::FileLock& writer, const char* label_path, const std::vector<PlacedRecord>& records,
                             const std::vector<PlacedRecord>& previous);

// The steps after which a writer may stop, told to the hook tests set.
enum class InPlaceStep {
  JournalWritten,  // the journal is written, not yet put on the disk
  JournalOnDisk,   // the journal is on the disk, no record written yet
  RecordsOnDisk,   // the records are written and on the disk, the journal not yet emptied
};
void set_in_place_step_hook(void (*hook)(InPlaceStep step));

// A reader's view of the change counter.
class ChangeWatch {
 public:
  // Watches the counter in the lock file beside the label file.
  void watch(const char* label_path);
  // The counter once no write is in progress: a write in its step is
  // waited out, one that a writer left unfinished is replayed.  False after
  // kWriterWaitMs without a steady counter.
  bool steady(uint64_t& value);
  // Whether the counter still reads `value`.
  bool still(uint64_t value);
  // The walk mark as the lock file holds it; false when it holds none.
  bool walk_mark(uint64_t& walked, uint64_t& check_sum);

 private:
  uint64_t read();
  char label_path_[kPathSize + 16] = "";
  char lock_path_[kPathSize + 16] = "";
  dos::InputFile lock_;
};

}  // namespace labels
