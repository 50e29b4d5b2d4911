// The label file read in large blocks: the scans look at the records where
// they lie in the block instead of copying each one out of a stream.  Reads
// go straight into a page-aligned buffer with the host's read call; a buffer
// off alignment, a stdio stream or a mapping of the file all cost more.
// LABEL writes records in place meanwhile: every read is checked against
// the change counter (labels/in_place.h) and made again when a write came
// between, so a record handed out is whole, old or new.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "labels/in_place.h"
#include "labels/label_file.h"
#include "platform/input_file.h"

namespace labels {

constexpr size_t kScanBlockSize = 256 * 1024;

class RecordBlocks {
 public:
  // Any block size of at least one record works (the tests use small ones
  // to put records across block boundaries); the scans use kScanBlockSize.
  explicit RecordBlocks(size_t block_size = kScanBlockSize);
  ~RecordBlocks();
  RecordBlocks(const RecordBlocks&) = delete;
  RecordBlocks& operator=(const RecordBlocks&) = delete;

  // Opens the label file by DOS path, positioned at record 0.
  bool open(const char* path);
  // Reads the rebuild's snapshot of the old label file (dos::open_snapshot),
  // which stays open and the caller's, positioned at record 0: by offset
  // (dos::read_stream_at), so that the stream's own position and buffer,
  // which the rebuild's lookup lives on, stay as they were.  No write in
  // place ever reaches a snapshot (LABEL replaces the file whole while a
  // rebuild runs), so its reads are not checked against the counter, and
  // it tells no walk order.
  void read_snapshot(FILE* snapshot);
  bool is_open() const { return snapshot_ != nullptr || file_.is_open(); }
  void close() {
    snapshot_ = nullptr;
    file_.close();
  }

  // The next whole records in file order, valid until the next call: their
  // count (at least 1), 0 at the end of the file, -1 after a read error
  // (or when a write in place never settles).  A short read never splits a
  // record; a trailing piece of fewer than 128 bytes is never a record.
  long next(const LabelRecord*& records);
  // Record number of the first record that the last call to next gave.
  uint64_t first_index() const { return first_index_; }
  // Back to record 0; false when the host cannot seek.
  bool rewind();
  // On to a record further on: the next call to next starts there.
  bool skip_to(uint64_t index);

  // How many records at the start of the file the last rebuild wrote in
  // walk order, as the lock file's walk mark says and the file's own paths
  // confirm; false when that is not known.
  bool walk_order(uint64_t& walked);

  // One record by its number, read apart from the sequence of next (which
  // it leaves where it was): 1 when read, 0 when the file does not hold
  // that record whole (any more), -1 after a read error.  The block it
  // lies in is read with it and kept, so that the records that follow cost
  // no further read: lookups in a folder go through its records in order.
  int read_at(uint64_t index, LabelRecord& record);

  // The file opened by path, for a copy of its bytes by the host.
  dos::InputFile& file() { return file_; }

 private:
  // Fills the buffer behind the piece carried over: the bytes it holds, -1
  // on an error.
  long fill();
  // The reads, the seek and the counter's checks of the file opened by path
  // or of the snapshot.
  long read_on(void* buffer, size_t size);
  long read_from(uint64_t offset, void* buffer, size_t size);
  bool seek_to(uint64_t offset);
  bool counter_steady();
  bool counter_still();
  void restart();

  dos::InputFile file_;
  FILE* snapshot_ = nullptr;
  uint64_t snapshot_at_ = 0;  // where the next read of the snapshot starts
  ChangeWatch watch_;
  bool steady_known_ = false;
  uint64_t steady_ = 0;  // the counter as it read after the last good read
  size_t block_size_;
  unsigned char* buffer_;
  size_t carried_ = 0;   // bytes of a record that the last read cut
  size_t piece_at_ = 0;  // where they lie in the buffer
  uint64_t next_index_ = 0;
  uint64_t first_index_ = 0;
  bool at_end_ = false;
  // The block that read_at keeps: records from kept_first_ on.
  unsigned char* kept_ = nullptr;
  uint64_t kept_first_ = 0;
  size_t kept_count_ = 0;
};

// Every whole record of the label file in file order, for the readers
// that go through all of it (export, check, import, the front's count of
// new files): each record is checked against writes in place as the scans'
// are, so none is handed out half-written.
enum class WholeRead { Done, NotOpened, ReadError };
WholeRead for_each_record(const char* path, const std::function<void(const LabelRecord&)>& visit);

}  // namespace labels
