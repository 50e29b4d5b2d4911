#include "labels/in_place.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/output_file.h"

namespace labels {

namespace {

constexpr uint64_t kCounterAt = 8;
constexpr uint64_t kWalkMarkAt = 16;
constexpr size_t kWalkMarkSize = 32;
constexpr char kWalkMagic[4] = {'W', 'O', '0', '1'};
constexpr uint64_t kJournalAt = 48;
constexpr size_t kHeaderSize = 16;
constexpr size_t kEntrySize = 8 + kRecordSize;
constexpr char kMagic[4] = {'L', 'J', '0', '1'};
static_assert(kCounterAt >= dos::FileLock::kFirstStateByte);

void (*g_step_hook)(InPlaceStep) = nullptr;

void reached(InPlaceStep step) {
  if (g_step_hook) g_step_hook(step);
}

void put_u64(unsigned char* at, uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint64_t get_u64(const unsigned char* at) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(at[i]) << (8 * i);
  return value;
}

// FNV-1a: a journal cut short by a crash before its sync fails it.
uint64_t check_sum(const unsigned char* bytes, size_t size) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

// A lock file shorter than the counter (every one before the first write
// in place) reads as 0.
bool read_counter(dos::FileLock& lock, uint64_t& value) {
  unsigned char bytes[8] = {};
  long got = lock.read_at(kCounterAt, bytes, sizeof bytes);
  if (got < 0) return false;
  value = got == static_cast<long>(sizeof bytes) ? get_u64(bytes) : 0;
  return true;
}

bool write_counter(dos::FileLock& lock, uint64_t value) {
  unsigned char bytes[8];
  put_u64(bytes, value);
  return lock.write_at(kCounterAt, bytes, sizeof bytes);
}

// Odd: readers read again what they read meanwhile.  A counter that a
// stopped writer left odd stays so until the replay is done.
bool begin_change(dos::FileLock& lock, uint64_t& value) {
  if (!read_counter(lock, value)) return false;
  if (value % 2 == 1) return true;
  return write_counter(lock, ++value);
}

bool end_change(dos::FileLock& lock, uint64_t value) { return write_counter(lock, value + 1); }

std::string journal_bytes(const std::vector<PlacedRecord>& records) {
  std::string bytes(kHeaderSize + records.size() * kEntrySize, '\0');
  unsigned char* out = reinterpret_cast<unsigned char*>(bytes.data());
  for (size_t i = 0; i < records.size(); ++i) {
    unsigned char* entry = out + kHeaderSize + i * kEntrySize;
    put_u64(entry, records[i].index);
    std::memcpy(entry + 8, &records[i].record, kRecordSize);
  }
  std::memcpy(out, kMagic, 4);
  uint32_t count = static_cast<uint32_t>(records.size());
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<unsigned char>(count >> (8 * i));
  put_u64(out + 8, check_sum(out + 4, 4) ^ check_sum(out + kHeaderSize, records.size() * kEntrySize));
  return bytes;
}

bool journal(dos::FileLock& lock, const std::vector<PlacedRecord>& records) {
  std::string bytes = journal_bytes(records);
  return lock.write_at(kJournalAt, bytes.data(), bytes.size());
}

bool empty_journal(dos::FileLock& lock) {
  const unsigned char zero[kHeaderSize] = {};
  return lock.write_at(kJournalAt, zero, sizeof zero);
}

// The journal's records; false when it holds none, or none that are whole.
bool read_journal(dos::FileLock& lock, std::vector<PlacedRecord>& records) {
  records.clear();
  unsigned char header[kHeaderSize];
  if (lock.read_at(kJournalAt, header, sizeof header) != static_cast<long>(sizeof header)) return false;
  if (std::memcmp(header, kMagic, 4) != 0) return false;
  uint32_t count = 0;
  for (int i = 0; i < 4; ++i) count |= static_cast<uint32_t>(header[4 + i]) << (8 * i);
  if (count == 0 || count > kInPlaceLimit) return false;
  std::string entries(count * kEntrySize, '\0');
  unsigned char* bytes = reinterpret_cast<unsigned char*>(entries.data());
  if (lock.read_at(kJournalAt + kHeaderSize, bytes, entries.size()) != static_cast<long>(entries.size()))
    return false;
  if (get_u64(header + 8) != (check_sum(header + 4, 4) ^ check_sum(bytes, entries.size()))) return false;
  records.resize(count);
  for (size_t i = 0; i < count; ++i) {
    records[i].index = get_u64(bytes + i * kEntrySize);
    std::memcpy(&records[i].record, bytes + i * kEntrySize + 8, kRecordSize);
  }
  return true;
}

bool write_records(dos::OutputFile& file, const std::vector<PlacedRecord>& records) {
  for (const PlacedRecord& r : records)
    if (!file.write_at(r.index * kRecordSize, &r.record, kRecordSize)) return false;
  return true;
}

// Whether a journalled record still belongs where it would go: the record
// there has its path (LABEL keeps the path field byte for byte), or the
// record is the one that follows the last whole record.  Anything else
// means the file was replaced since, and the journal is not its own.
bool still_belongs(dos::InputFile& file, const PlacedRecord& placed) {
  LabelRecord there;
  long got = file.read_at(placed.index * kRecordSize, &there, sizeof there);
  if (got == static_cast<long>(sizeof there)) return std::memcmp(there.path, placed.record.path, kPathSize) == 0;
  if (got < 0) return false;
  if (placed.index == 0) return true;
  long before = file.read_at((placed.index - 1) * kRecordSize, &there, sizeof there);
  return before == static_cast<long>(sizeof there);
}

bool open_for_update(const char* label_path, dos::OutputFile& file, bool& created) {
  uint8_t attributes = 0;
  if (dos::get_attributes(label_path, &attributes) && (attributes & (dos::kAttrReadOnly | dos::kAttrDirectory)))
    return false;
  return file.open_for_update(label_path, created);
}

}  // namespace

void set_in_place_step_hook(void (*hook)(InPlaceStep step)) { g_step_hook = hook; }

bool replay_unfinished_write(dos::FileLock& writer, const char* label_path) {
  uint64_t counter = 0;
  if (!read_counter(writer, counter)) return false;
  std::vector<PlacedRecord> records;
  bool pending = read_journal(writer, records);
  if (!pending) {
    // A counter left odd without a whole journal: the writer stopped before
    // its journal was on the disk, and wrote no record.
    if (counter % 2 == 1 && !end_change(writer, counter)) return false;
    return true;
  }
  dos::InputFile reader;
  dos::OutputFile file;
  bool created = false;
  if (!reader.open(label_path)) {
    // No label file: the journal's records belong to none.
    uint8_t attributes = 0;
    if (dos::get_attributes(label_path, &attributes)) return false;
    if (counter % 2 == 1 && !end_change(writer, counter)) return false;
    return empty_journal(writer);
  }
  if (!open_for_update(label_path, file, created)) return false;
  std::vector<PlacedRecord> own;
  for (const PlacedRecord& r : records)
    if (still_belongs(reader, r)) own.push_back(r);
  reader.close();
  if (!begin_change(writer, counter)) return false;
  bool written = write_records(file, own);
  if (!end_change(writer, counter) || !written || !file.flush_to_disk() || !file.close()) return false;
  return empty_journal(writer);
}

bool take_writer_slot(dos::FileLock& writer, const char* label_path, int wait_ms) {
  char lock_path[kPathSize + 16];
  if (!beside_label_file(label_path, kLockFileName, lock_path, sizeof lock_path)) return false;
  if (!writer.acquire(lock_path, dos::LockSlot::Writer, wait_ms)) return false;
  if (replay_unfinished_write(writer, label_path)) return true;
  writer.release();
  return false;
}

bool settle_before_replacing(dos::FileLock& writer) {
  const unsigned char zero[kWalkMarkSize] = {};
  return writer.write_at(kWalkMarkAt, zero, sizeof zero) && writer.flush_to_disk();
}

uint64_t walk_check_sum(uint64_t walked, const LabelRecord& first, const LabelRecord& middle,
                        const LabelRecord& last) {
  unsigned char count[8];
  put_u64(count, walked);
  uint64_t sum = check_sum(count, sizeof count);
  for (const LabelRecord* r : {&first, &middle, &last})
    sum = sum * 31 + check_sum(reinterpret_cast<const unsigned char*>(r->path), kPathSize);
  return sum;
}

bool remember_walk_order(dos::FileLock& writer, const char* label_path, uint64_t walked) {
  if (walked == 0) return true;
  dos::InputFile file;
  LabelRecord first, middle, last;
  auto read = [&](uint64_t index, LabelRecord& r) {
    return file.read_at(index * kRecordSize, &r, sizeof r) == static_cast<long>(sizeof r);
  };
  if (!file.open(label_path) || !read(0, first) || !read(walked / 2, middle) || !read(walked - 1, last))
    return false;
  unsigned char mark[kWalkMarkSize] = {};
  std::memcpy(mark, kWalkMagic, 4);
  put_u64(mark + 8, walked);
  put_u64(mark + 16, walk_check_sum(walked, first, middle, last));
  return writer.write_at(kWalkMarkAt, mark, sizeof mark);
}

InPlaceResult write_in_place(dos::FileLock& writer, const char* label_path, const std::vector<PlacedRecord>& records,
                             const std::vector<PlacedRecord>& previous) {
  dos::OutputFile file;
  bool created = false;
  if (records.empty() || records.size() > kInPlaceLimit || !open_for_update(label_path, file, created))
    return InPlaceResult::NotWritten;
  // A journal that may not be on the disk must not be replayed later, after
  // LABEL said it failed.
  if (!journal(writer, records)) {
    empty_journal(writer);
    return InPlaceResult::NotWritten;
  }
  reached(InPlaceStep::JournalWritten);
  uint64_t counter = 0;
  if (!writer.flush_to_disk() || !begin_change(writer, counter)) {
    empty_journal(writer);
    return InPlaceResult::NotWritten;
  }
  reached(InPlaceStep::JournalOnDisk);
  if (!write_records(file, records)) {
    // Undone through a journal of its own, so that a stop in the middle of
    // the undo leaves the old records too.  Should that journal fail, the
    // counter stays odd and the first journal stays for the next writer:
    // whole new records rather than torn ones.
    if (!journal(writer, previous) || !writer.flush_to_disk() || !write_records(file, previous))
      return InPlaceResult::NotWritten;
    end_change(writer, counter);
    if (file.flush_to_disk()) empty_journal(writer);
    return InPlaceResult::NotWritten;
  }
  // From here the records are in the file and in the journal on the disk:
  // they count as written whatever fails now, and the next writer replays
  // a journal that is left.
  if (!end_change(writer, counter)) return InPlaceResult::Written;
  bool on_disk = file.flush_to_disk();
  on_disk = file.close() && on_disk;
  if (created) on_disk = dos::sync_directory_of(label_path) && on_disk;
  if (!on_disk) return InPlaceResult::Written;
  reached(InPlaceStep::RecordsOnDisk);
  empty_journal(writer);
  return InPlaceResult::Written;
}

void ChangeWatch::watch(const char* label_path) {
  lock_.close();
  int length = std::snprintf(label_path_, sizeof label_path_, "%s", label_path);
  if (length < 0 || static_cast<size_t>(length) >= sizeof label_path_ ||
      !beside_label_file(label_path, kLockFileName, lock_path_, sizeof lock_path_)) {
    lock_path_[0] = '\0';
    return;
  }
  if (lock_.open(lock_path_)) return;
  // Made here when missing, as every writer makes it, so that the reads do
  // not look for it again and again; where it cannot be made, they do.
  dos::OutputFile made;
  bool created = false;
  if (made.open_for_update(lock_path_, created) && made.close()) lock_.open(lock_path_);
}

// No lock file yet reads as 0, as does a fresh one: the writer that creates
// it moves the counter before its first record.
uint64_t ChangeWatch::read() {
  if (!lock_.is_open() && lock_path_[0] != '\0') lock_.open(lock_path_);
  if (!lock_.is_open()) return 0;
  unsigned char bytes[8] = {};
  long got = lock_.read_at(kCounterAt, bytes, sizeof bytes);
  // An error reads as a write in progress, which is then waited out.
  if (got < 0) return 1;
  return got == static_cast<long>(sizeof bytes) ? get_u64(bytes) : 0;
}

bool ChangeWatch::steady(uint64_t& value) {
  int waited = 0;
  for (;;) {
    value = read();
    if (value % 2 == 0) return true;
    // A writer in its step holds the Writer slot: one that can be taken
    // was left by a writer that stopped, and is mended here.
    dos::FileLock writer;
    if (lock_path_[0] != '\0' && writer.acquire(lock_path_, dos::LockSlot::Writer, 0)) {
      bool mended = replay_unfinished_write(writer, label_path_);
      writer.release();
      if (mended) continue;
    }
    if (waited >= kWriterWaitMs) return false;
    dos::pause_ms(1);
    ++waited;
  }
}

bool ChangeWatch::still(uint64_t value) { return read() == value; }

bool ChangeWatch::walk_mark(uint64_t& walked, uint64_t& sum) {
  unsigned char mark[kWalkMarkSize];
  if (!lock_.is_open() || lock_.read_at(kWalkMarkAt, mark, sizeof mark) != static_cast<long>(sizeof mark) ||
      std::memcmp(mark, kWalkMagic, 4) != 0)
    return false;
  walked = get_u64(mark + 8);
  sum = get_u64(mark + 16);
  return walked > 0;
}

}  // namespace labels
