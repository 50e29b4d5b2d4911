#include "labels/label_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "labels/label_journal.h"
#include "platform/dos_files.h"
#include "platform/file_lock.h"
#include "tests/support/label_bytes.h"
#include "tests/support/label_directory.h"

namespace {

namespace fs = std::filesystem;
using label_bytes::record;
using labels::LabelRecord;

// Each test works on YAPPLBL.SYS by its bare name in a fresh working
// directory, as brimlo does.
class LabelFile : public LabelDirectoryTest {
 protected:
  std::string contents() const { return read_bytes(); }
  FILE* open() {
    FILE* file = labels::open_for_reading(labels::kLabelFileName);
    EXPECT_NE(file, nullptr);
    return file;
  }
};

// Counts what the lookup reports, as sorvik's redraw does.
struct Counter : labels::LookupObserver {
  int reads = 0, rewinds = 0;
  void record_read(FILE*, const LabelRecord&) override { ++reads; }
  void rewound(FILE* file, const LabelRecord&) override {
    ++rewinds;
    EXPECT_FALSE(std::feof(file));
    EXPECT_EQ(std::ftell(file), 0);
  }
};

TEST(LabelRecordLayout, FieldsAtTheirFileOffsets) {
  EXPECT_EQ(offsetof(LabelRecord, path), 0u);
  EXPECT_EQ(offsetof(LabelRecord, label), 80u);
  EXPECT_EQ(offsetof(LabelRecord, stamp), 120u);
  EXPECT_EQ(offsetof(LabelRecord, reserved), 124u);
}

TEST(LabelRecordLayout, StampIsLittleEndianSigned32) {
  struct Case {
    int32_t stamp;
    unsigned char bytes[4];
  } cases[] = {
      {0, {0, 0, 0, 0}},
      {0x12345678, {0x78, 0x56, 0x34, 0x12}},
      {-1, {0xFF, 0xFF, 0xFF, 0xFF}},
      {INT32_MIN, {0, 0, 0, 0x80}},
  };
  for (const Case& c : cases) {
    LabelRecord r{};
    labels::set_record_stamp(r, c.stamp);
    EXPECT_EQ(std::memcmp(r.stamp, c.bytes, 4), 0) << c.stamp;
    EXPECT_EQ(labels::record_stamp(r), c.stamp);
  }
}

TEST_F(LabelFile, ReadRecordTakesOnlyWholeRecords) {
  std::string bytes = record("D:\\A.ZIP", "one", 1) + record("D:\\B.ZIP", "two", 2);
  write(bytes + std::string(44, 'x'));  // 300 bytes
  FILE* file = open();
  LabelRecord r;
  ASSERT_TRUE(labels::read_record(file, r));
  EXPECT_STREQ(r.path, "D:\\A.ZIP");
  ASSERT_TRUE(labels::read_record(file, r));
  EXPECT_STREQ(r.label, "two");
  EXPECT_EQ(labels::record_stamp(r), 2);
  EXPECT_FALSE(labels::read_record(file, r));
  EXPECT_FALSE(std::ferror(file));
  std::fclose(file);
}

TEST_F(LabelFile, OpenForReadingFailsWithoutFile) {
  EXPECT_EQ(labels::open_for_reading(labels::kLabelFileName), nullptr);
}

TEST_F(LabelFile, CircularLookupWrapsOnceAndStandsBehindTheHit) {
  write(record("D:\\A.ZIP", "a", 0) + record("D:\\B.ZIP", "b", 0) + record("D:\\C.ZIP", "c", 0) +
        record("D:\\B.ZIP", "b again", 0) + std::string(44, 'x'));
  FILE* file = open();
  LabelRecord r;

  Counter forward;
  ASSERT_TRUE(labels::lookup_circular(file, "D:\\B.ZIP", r, &forward));
  EXPECT_STREQ(r.label, "b");
  EXPECT_EQ(std::ftell(file), 256);
  EXPECT_EQ(forward.reads, 2);
  EXPECT_EQ(forward.rewinds, 0);

  // Of two records with one path, the first met from here wins.
  ASSERT_TRUE(labels::lookup_circular(file, "D:\\B.ZIP", r));
  EXPECT_STREQ(r.label, "b again");
  EXPECT_EQ(std::ftell(file), 512);

  // Behind the position: found after one return to the start, letter case
  // of the wanted path ignored.
  Counter back;
  ASSERT_TRUE(labels::lookup_circular(file, "d:\\a.zip", r, &back));
  EXPECT_STREQ(r.path, "D:\\A.ZIP");
  EXPECT_EQ(std::ftell(file), 128);
  EXPECT_EQ(back.rewinds, 1);
  EXPECT_EQ(back.reads, 1);

  // A miss reads on to the end, then the whole file once more, and leaves
  // the file at its end.
  Counter miss;
  EXPECT_FALSE(labels::lookup_circular(file, "D:\\A.ZI", r, &miss));
  EXPECT_EQ(miss.rewinds, 1);
  EXPECT_EQ(miss.reads, 3 + 4);
  EXPECT_TRUE(std::feof(file));
  EXPECT_FALSE(std::ferror(file));
  std::fclose(file);
}

TEST_F(LabelFile, CircularLookupOnEmptyFileGoesBackOnce) {
  write("");
  FILE* file = open();
  LabelRecord r;
  Counter counter;
  EXPECT_FALSE(labels::lookup_circular(file, "D:\\A.ZIP", r, &counter));
  EXPECT_EQ(counter.rewinds, 1);
  EXPECT_EQ(counter.reads, 0);
  std::fclose(file);
}

TEST_F(LabelFile, CircularLookupNeverMatchesARecordWithoutItsZeroByte) {
  std::string damaged = record("", "x", 0);
  std::memset(damaged.data(), 'A', 80);
  write(damaged);
  FILE* file = open();
  LabelRecord r;
  EXPECT_FALSE(labels::lookup_circular(file, std::string(80, 'A').c_str(), r));
  std::fclose(file);
}

TEST_F(LabelFile, SetLabelUpdatesInPlaceKeepingPathAndReservedBytes) {
  std::string first = record("D:\\FILES\\A.ZIP", "old a", 5, {9, 9, 9, 9});
  std::string second = record("D:\\FILES\\B.ZIP", "old b", 7, {1, 2, 3, 4}, '#');
  write(first + second);
  LabelRecord stored;
  int32_t before = static_cast<int32_t>(std::time(nullptr));
  ASSERT_EQ(labels::set_label(labels::kLabelFileName, "D:\\FILES\\B.ZIP", "New text", stored),
            labels::SetLabelResult::Stored);
  int32_t after = static_cast<int32_t>(std::time(nullptr));

  std::string file = contents();
  ASSERT_EQ(file.size(), 256u);
  EXPECT_EQ(file.substr(0, 128), first);
  EXPECT_EQ(file.substr(128, 80), second.substr(0, 80));    // path with its trailing bytes
  EXPECT_EQ(file.substr(252, 4), second.substr(124, 4));    // reserved
  EXPECT_EQ(file.substr(208, 40), "New text" + std::string(31, ' ') + '\0');
  int32_t stamp = label_bytes::stamp_of(file, 1);
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
  EXPECT_STREQ(stored.path, "D:\\FILES\\B.ZIP");
  EXPECT_STREQ(stored.label, ("New text" + std::string(31, ' ')).c_str());
}

TEST_F(LabelFile, SetLabelAppendsWithZeroReservedBytes) {
  struct Case {
    const char* existing;
    const char* path;
    size_t records_after;
  } cases[] = {
      {"D:\\FILES\\A.ZIP", "D:\\FILES\\B.ZIP", 2},
      {"D:\\FILES\\a.zip", "D:\\FILES\\A.ZIP", 2},  // letter case counts here
      {nullptr, "D:\\FILES\\B.ZIP", 1},             // no file yet: created
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    fs::remove(dir_ / labels::kLabelFileName);
    std::string existing = c.existing ? record(c.existing, "keep", 3, {7, 7, 7, 7}) : "";
    if (c.existing) write(existing);
    LabelRecord stored;
    std::memset(&stored, 'Z', sizeof stored);  // leftovers must not reach the file
    ASSERT_EQ(labels::set_label(labels::kLabelFileName, c.path, "Text", stored), labels::SetLabelResult::Stored);
    std::string file = contents();
    ASSERT_EQ(file.size(), 128 * c.records_after);
    size_t n = c.records_after - 1;
    EXPECT_EQ(file.substr(0, existing.size()), existing);
    EXPECT_EQ(label_bytes::path_of(file, n), c.path);
    EXPECT_EQ(file.substr(128 * n, 80), std::string(c.path) + std::string(80 - std::strlen(c.path), '\0'));
    EXPECT_EQ(file.substr(128 * n + 80, 40), "Text" + std::string(35, ' ') + '\0');
    EXPECT_EQ(file.substr(128 * n + 124, 4), std::string(4, '\0'));
  }
}

TEST_F(LabelFile, SetLabelCutsAndPadsTo39) {
  struct Case {
    std::string text, stored;
  } cases[] = {
      {std::string(45, 'x'), std::string(39, 'x')},
      {"Radio", "Radio" + std::string(34, ' ')},
      {"", std::string(39, ' ')},
      {std::string(39, 'y'), std::string(39, 'y')},
  };
  for (const Case& c : cases) {
    LabelRecord stored;
    ASSERT_EQ(labels::set_label(labels::kLabelFileName, "D:\\X", c.text.c_str(), stored),
              labels::SetLabelResult::Stored);
    EXPECT_EQ(std::string(stored.label, 40), c.stored + '\0');
    EXPECT_EQ(contents().substr(80, 40), c.stored + '\0');
    EXPECT_EQ(contents().size(), 128u);
  }
}

TEST_F(LabelFile, SetLabelOnDamagedLengthKeepsRecordsAligned) {
  std::string two = record("D:\\A", "a", 0) + record("D:\\B", "b", 0);
  write(two + std::string(44, 'x'));
  LabelRecord stored;
  ASSERT_EQ(labels::set_label(labels::kLabelFileName, "D:\\B", "update", stored), labels::SetLabelResult::Stored);
  EXPECT_EQ(contents().size(), 300u);  // in place: the length stays
  ASSERT_EQ(labels::set_label(labels::kLabelFileName, "D:\\C", "new", stored), labels::SetLabelResult::Stored);
  std::string file = contents();
  ASSERT_EQ(file.size(), 384u);
  EXPECT_EQ(file.substr(0, 128), two.substr(0, 128));
  EXPECT_EQ(label_bytes::label_of(file, 1).substr(0, 6), "update");
  EXPECT_EQ(label_bytes::path_of(file, 2), "D:\\C");
}

// The search reads blocks of 2048 records: the first record of a path is
// the one set, on whichever side of a block boundary it lies, and a file
// whose length is no multiple of 128 keeps its records aligned.
TEST_F(LabelFile, SetLabelAcrossBlockBoundaries) {
  struct Case {
    size_t index;  // where the path's first record lies; its copy is the last
  } cases[] = {{2047}, {2048}, {3000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    std::string bytes;
    for (size_t i = 0; i < 4100; ++i)
      bytes += record(i == c.index || i == 4099 ? "D:\\WANTED" : "D:\\R" + std::to_string(i), "old", 0);
    write(bytes + std::string(50, 'x'));
    LabelRecord stored;
    ASSERT_EQ(labels::set_label(labels::kLabelFileName, "D:\\WANTED", "new", stored),
              labels::SetLabelResult::Stored);
    std::string file = contents();
    ASSERT_EQ(file.size(), bytes.size() + 50);
    for (size_t i : {c.index - 1, c.index, c.index + 1, size_t{4099}})
      EXPECT_EQ(label_bytes::label_of(file, i).substr(0, 3), i == c.index ? "new" : "old") << i;
  }
  // A path without a record: appended at the last whole-record boundary.
  LabelRecord stored;
  ASSERT_EQ(labels::set_label(labels::kLabelFileName, "D:\\NEW", "n", stored), labels::SetLabelResult::Stored);
  std::string file = contents();
  ASSERT_EQ(file.size(), 4101u * 128);
  EXPECT_EQ(label_bytes::path_of(file, 4100), "D:\\NEW");
}

TEST_F(LabelFile, SetLabelFailures) {
  LabelRecord stored;
  // A path that no record can hold leaves the file alone.
  write(record("D:\\A", "a", 0));
  EXPECT_EQ(labels::set_label(labels::kLabelFileName, ("D:\\" + std::string(77, 'N')).c_str(), "t", stored),
            labels::SetLabelResult::Failed);
  EXPECT_EQ(contents(), record("D:\\A", "a", 0));
  // Neither opened for update nor created.
  fs::remove(dir_ / labels::kLabelFileName);
  fs::create_directory(dir_ / labels::kLabelFileName);
  EXPECT_EQ(labels::set_label(labels::kLabelFileName, "D:\\A", "t", stored), labels::SetLabelResult::Failed);
}

// Readers take no lock.  While a rebuild runs, LABEL replaces the file
// whole: a reader that opened it before keeps reading the whole old file
// (the rebuild's own snapshot is such a reader).  Otherwise the record is
// written where it lies, and the open reader meets the new one.
TEST_F(LabelFile, SetLabelReplacesTheFileWholeOnlyWhileARebuildRuns) {
  for (bool rebuild_running : {true, false}) {
    SCOPED_TRACE(rebuild_running ? "during a rebuild" : "no rebuild");
    write(record("D:\\A", "old", 0));
    dos::FileLock rebuild;
    if (rebuild_running) {
      ASSERT_TRUE(rebuild.acquire(labels::kLockFileName, dos::LockSlot::Rebuild, 0));
    }
    FILE* reader = open();
    LabelRecord stored;
    ASSERT_EQ(labels::set_label(labels::kLabelFileName, "D:\\A", "new", stored), labels::SetLabelResult::Stored);
    LabelRecord seen;
    ASSERT_TRUE(labels::read_record(reader, seen));
    EXPECT_EQ(std::string(seen.label).substr(0, 3), rebuild_running ? "old" : "new");
    std::fclose(reader);
    EXPECT_EQ(label_bytes::label_of(contents(), 0).substr(0, 3), "new");
    EXPECT_FALSE(fs::exists(dir_ / labels::kReplacementFileName));
  }
}

// Another writer holding the lock past the wait: the label file cannot be
// written just now, and nothing changes.  The refusal comes only after
// set_label's writer wait (kWriterWaitMs): proving it gives up takes that.
TEST_F(LabelFile, SetLabelFailsWhileAnotherWriterHoldsTheLock) {
  write(record("D:\\A", "a", 0));
  dos::FileLock other;
  ASSERT_TRUE(other.acquire(labels::kLockFileName, dos::LockSlot::Writer, 0));
  LabelRecord stored;
  EXPECT_EQ(labels::set_label(labels::kLabelFileName, "D:\\A", "t", stored), labels::SetLabelResult::Failed);
  EXPECT_EQ(contents(), record("D:\\A", "a", 0));
  other.release();
  EXPECT_EQ(labels::set_label(labels::kLabelFileName, "D:\\A", "t", stored), labels::SetLabelResult::Stored);
}

// Only while a rebuild runs does a record go to the journal, so the journal
// never grows between rebuilds.
TEST_F(LabelFile, SetLabelJournalsOnlyDuringARebuild) {
  auto journal = [this] {
    std::ifstream in(dir_ / labels::kJournalFileName, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  };
  LabelRecord stored;
  ASSERT_EQ(labels::set_label(labels::kLabelFileName, "D:\\A", "before", stored), labels::SetLabelResult::Stored);
  EXPECT_EQ(journal(), "");
  {
    dos::FileLock rebuild;
    ASSERT_TRUE(rebuild.acquire(labels::kLockFileName, dos::LockSlot::Rebuild, 0));
    ASSERT_EQ(labels::set_label(labels::kLabelFileName, "D:\\B", "during", stored), labels::SetLabelResult::Stored);
    ASSERT_EQ(labels::set_label(labels::kLabelFileName, "D:\\A", "again", stored), labels::SetLabelResult::Stored);
  }
  ASSERT_EQ(labels::set_label(labels::kLabelFileName, "D:\\C", "after", stored), labels::SetLabelResult::Stored);
  std::string file = contents();
  std::string j = journal();
  ASSERT_EQ(j.size(), 256u);
  EXPECT_EQ(j.substr(0, 128), file.substr(128, 128));  // B as stored
  EXPECT_EQ(j.substr(128, 128), file.substr(0, 128));  // A as updated
  EXPECT_TRUE(labels::empty_journal(labels::kJournalFileName));
  EXPECT_EQ(journal(), "");
}

// What another program wrote while this one waited for the lock counts: a
// listing this process took before (here: the file not there yet) must not
// make the label file look missing and be started anew.
TEST_F(LabelFile, SetLabelSeesWhatTheWriterBeforeItLeft) {
  uint8_t attributes = 0;
  ASSERT_FALSE(dos::get_attributes(labels::kLabelFileName, &attributes));
  LabelRecord stored;
  ASSERT_EQ(labels::set_label(labels::kLabelFileName, "D:\\A", "first", stored), labels::SetLabelResult::Stored);
  write(record("D:\\OTHER", "by another program", 0) + contents());  // replaced behind this process's back
  ASSERT_EQ(labels::set_label(labels::kLabelFileName, "D:\\B", "second", stored), labels::SetLabelResult::Stored);
  EXPECT_EQ(contents().size(), 3u * 128);
  fs::remove(dir_ / labels::kLabelFileName);
  ASSERT_FALSE(dos::get_attributes(labels::kLabelFileName, &attributes));
  write(record("D:\\OTHER", "made meanwhile", 0));
  ASSERT_EQ(labels::set_label(labels::kLabelFileName, "D:\\B", "third", stored), labels::SetLabelResult::Stored);
  EXPECT_EQ(label_bytes::path_of(contents(), 0), "D:\\OTHER");
  EXPECT_EQ(contents().size(), 2u * 128);
}

TEST(BesideLabelFile, NamesTheFileInTheLabelDirectory) {
  struct Case {
    const char* label_path;
    const char* expected;
  } cases[] = {
      {"YAPPLBL.SYS", "YAPPLBL.LCK"},
      {"D:\\BBS\\YAPPLBL.SYS", "D:\\BBS\\YAPPLBL.LCK"},
      {"D:YAPPLBL.SYS", "D:YAPPLBL.LCK"},
      {"D:/BBS/YAPPLBL.SYS", "D:/BBS/YAPPLBL.LCK"},
  };
  for (const Case& c : cases) {
    char out[96];
    ASSERT_TRUE(labels::beside_label_file(c.label_path, labels::kLockFileName, out, sizeof out));
    EXPECT_STREQ(out, c.expected);
  }
  char small[12];
  EXPECT_FALSE(labels::beside_label_file("D:\\BBS\\YAPPLBL.SYS", labels::kLockFileName, small, sizeof small));
}

}  // namespace
