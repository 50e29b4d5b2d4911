#include "labels/record_blocks.h"

#include <cstring>
#include <new>

#include "platform/dos_files.h"

namespace labels {

namespace {

constexpr std::align_val_t kBufferAlignment{4096};

}  // namespace

RecordBlocks::RecordBlocks(size_t block_size)
    : block_size_(block_size < static_cast<size_t>(kRecordSize) ? kRecordSize : block_size),
      buffer_(static_cast<unsigned char*>(::operator new(block_size_, kBufferAlignment))) {}

RecordBlocks::~RecordBlocks() {
  ::operator delete(buffer_, kBufferAlignment);
  if (kept_) ::operator delete(kept_, kBufferAlignment);
}

void RecordBlocks::restart() {
  carried_ = piece_at_ = 0;
  next_index_ = first_index_ = 0;
  at_end_ = false;
  steady_known_ = false;
  kept_count_ = 0;
}

bool RecordBlocks::open(const char* path) {
  restart();
  snapshot_ = nullptr;
  if (!file_.open(path)) return false;
  watch_.watch(path);
  return true;
}

void RecordBlocks::read_snapshot(FILE* snapshot) {
  restart();
  file_.close();
  snapshot_ = snapshot;
  snapshot_at_ = 0;
}

long RecordBlocks::read_on(void* buffer, size_t size) {
  if (!snapshot_) return file_.read(buffer, size);
  long n = dos::read_stream_at(snapshot_, snapshot_at_, buffer, size);
  if (n > 0) snapshot_at_ += static_cast<uint64_t>(n);
  return n;
}

long RecordBlocks::read_from(uint64_t offset, void* buffer, size_t size) {
  return snapshot_ ? dos::read_stream_at(snapshot_, offset, buffer, size) : file_.read_at(offset, buffer, size);
}

bool RecordBlocks::seek_to(uint64_t offset) {
  if (!snapshot_) return file_.seek(offset);
  snapshot_at_ = offset;
  return true;
}

bool RecordBlocks::counter_steady() { return snapshot_ || watch_.steady(steady_); }

bool RecordBlocks::counter_still() { return snapshot_ || watch_.still(steady_); }

long RecordBlocks::fill() {
  // The piece of a cut record left by the last call goes to the front, to
  // be completed by this read; the records given out before lay ahead of it.
  if (carried_ > 0 && piece_at_ > 0) std::memmove(buffer_, buffer_ + piece_at_, carried_);
  piece_at_ = 0;
  size_t filled = carried_;
  // Read until at least one record is whole and none is cut at the end, so
  // that what comes back is handed out at once, before the next read.
  while (!at_end_ && (filled < static_cast<size_t>(kRecordSize) || filled % kRecordSize != 0) &&
         filled < block_size_) {
    long n = read_on(buffer_ + filled, block_size_ - filled);
    if (n < 0) return -1;
    if (n == 0) at_end_ = true;
    filled += static_cast<size_t>(n);
  }
  return static_cast<long>(filled);
}

// The counter read after one read is the one before the next: it costs one
// look at the lock file per block while nobody writes.  A read that a write
// came between is made again from the first record it held (a file that
// cannot seek, a pipe, is never written in place).
long RecordBlocks::next(const LabelRecord*& records) {
  if (!is_open()) return -1;
  long filled;
  for (;;) {
    if (!steady_known_ && !counter_steady()) return -1;
    steady_known_ = true;
    filled = fill();
    if (filled < 0) return -1;
    if (counter_still()) break;
    steady_known_ = false;
    carried_ = piece_at_ = 0;
    at_end_ = false;
    if (!seek_to(next_index_ * kRecordSize)) return -1;
  }
  size_t whole = static_cast<size_t>(filled) / kRecordSize;
  size_t used = whole * kRecordSize;
  // Only the end of the file leaves a piece that no read completes.
  carried_ = at_end_ ? 0 : static_cast<size_t>(filled) - used;
  piece_at_ = used;
  if (whole == 0) return 0;
  records = reinterpret_cast<const LabelRecord*>(buffer_);
  first_index_ = next_index_;
  next_index_ += whole;
  return static_cast<long>(whole);
}

bool RecordBlocks::rewind() { return skip_to(0); }

bool RecordBlocks::skip_to(uint64_t index) {
  carried_ = piece_at_ = 0;
  next_index_ = first_index_ = index;
  at_end_ = false;
  return seek_to(index * kRecordSize);
}

bool RecordBlocks::walk_order(uint64_t& walked) {
  uint64_t sum = 0;
  if (snapshot_ || !watch_.walk_mark(walked, sum)) return false;
  LabelRecord first, middle, last;
  return read_at(0, first) == 1 && read_at(walked / 2, middle) == 1 && read_at(walked - 1, last) == 1 &&
         walk_check_sum(walked, first, middle, last) == sum;
}

// A kept record was whole when it was read; handing it out later is as a
// reader that read it then.
int RecordBlocks::read_at(uint64_t index, LabelRecord& record) {
  if (index >= kept_first_ && index - kept_first_ < kept_count_) {
    std::memcpy(&record, kept_ + (index - kept_first_) * kRecordSize, sizeof record);
    return 1;
  }
  if (!kept_) kept_ = static_cast<unsigned char*>(::operator new(block_size_, kBufferAlignment));
  kept_count_ = 0;
  const uint64_t offset = index * kRecordSize;
  size_t got = 0;
  for (;;) {
    if (!steady_known_ && !counter_steady()) return -1;
    steady_known_ = true;
    got = 0;
    while (got < sizeof record || got % kRecordSize != 0) {
      long n = read_from(offset + got, kept_ + got, block_size_ - got);
      if (n < 0) return -1;
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    if (counter_still()) break;
    steady_known_ = false;
  }
  if (got < sizeof record) return 0;
  kept_first_ = index;
  kept_count_ = got / kRecordSize;
  std::memcpy(&record, kept_, sizeof record);
  return 1;
}

WholeRead for_each_record(const char* path, const std::function<void(const LabelRecord&)>& visit) {
  RecordBlocks blocks;
  if (!blocks.open(path)) return WholeRead::NotOpened;
  const LabelRecord* records = nullptr;
  long count = 0;
  while ((count = blocks.next(records)) > 0)
    for (long i = 0; i < count; ++i) visit(records[i]);
  return count < 0 ? WholeRead::ReadError : WholeRead::Done;
}

}  // namespace labels
