// LABEL's write in place: a writer stopped after any of its steps leaves
// every record whole, old or new, and a file that the next run reads; a
// reader racing with many writes never hands out a record that was never
// written.
#include "labels/in_place.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "labels/label_file.h"
#include "labels/record_blocks.h"
#include "platform/output_file.h"
#include "tests/support/label_bytes.h"
#include "tests/support/label_directory.h"
#include "tests/support/named_cases.h"

namespace {

namespace fs = std::filesystem;
using label_bytes::record;

constexpr size_t kRecords = 5000;  // more than two blocks of the scan
constexpr size_t kTarget = 4321;   // the record the crashing LABEL sets

std::string path_at(size_t i) { return "D:\\R\\F" + std::to_string(i) + ".ZIP"; }
std::string padded(const std::string& text) { return text + std::string(39 - text.size(), ' '); }

std::string numbered() {
  std::string bytes;
  for (size_t i = 0; i < kRecords; ++i) bytes += record(path_at(i), padded("old " + std::to_string(i)), 1000);
  return bytes;
}

// What the step hook does in the child: stop there, after tearing the
// record by writing the first half of the new one, when asked.
labels::InPlaceStep g_stop_at;
bool g_tear = false;

void stop_here(labels::InPlaceStep step) {
  if (step != g_stop_at) return;
  if (g_tear) {
    std::string torn = record(path_at(kTarget), padded("new"), 0).substr(0, 100);
    dos::OutputFile file;
    bool created = false;
    if (file.open_for_update(labels::kLabelFileName, created))
      file.write_at(kTarget * labels::kRecordSize, torn.data(), torn.size());
  }
  std::_Exit(0);
}

// Runs a writer in a child that the hook stops at `step` (tearing the
// record first when asked), as a crash there would: true when it stopped
// there rather than running to its end.
template <typename Write>
bool writer_stops_at(labels::InPlaceStep step, bool tear, Write write) {
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    g_stop_at = step;
    g_tear = tear;
    labels::set_in_place_step_hook(stop_here);
    write();
    std::_Exit(3);  // the hook never stopped it
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class InPlace : public LabelDirectoryTest {
 protected:
  std::string contents() const { return read_bytes(); }
  // Every record through the readers' own scan; fails the test on an error.
  std::string scanned() {
    labels::RecordBlocks blocks;
    EXPECT_TRUE(blocks.open(labels::kLabelFileName));
    std::string bytes;
    const labels::LabelRecord* run = nullptr;
    long n;
    while ((n = blocks.next(run)) > 0) bytes.append(reinterpret_cast<const char*>(run), n * labels::kRecordSize);
    EXPECT_EQ(n, 0) << "the scan failed";
    return bytes;
  }
};

struct CrashCase {
  const char* name;
  labels::InPlaceStep step;
  bool tear;
  bool replayed;  // whether the next run must find the new record
};

TEST_F(InPlace, AWriterStoppedAtAnyStepLeavesWholeRecordsThatTheNextRunReads) {
  const CrashCase cases[] = {
      // The journal may not have reached the disk: old or new are both
      // right, and what the process wrote is whole either way.
      {"before the journal sync", labels::InPlaceStep::JournalWritten, false, false},
      {"between the journal and the record", labels::InPlaceStep::JournalOnDisk, false, true},
      {"in the middle of the record", labels::InPlaceStep::JournalOnDisk, true, true},
      {"before the journal is cleared", labels::InPlaceStep::RecordsOnDisk, false, true},
  };
  const std::string before = numbered();
  const std::string old_record = before.substr(kTarget * 128, 128);
  for (const CrashCase& c : cases) {
    SCOPED_TRACE(c.name);
    write(before);
    fs::remove(dir_ / labels::kLockFileName);
    ASSERT_TRUE(writer_stops_at(c.step, c.tear, [] {
      labels::LabelRecord stored;
      labels::set_label(labels::kLabelFileName, path_at(kTarget).c_str(), "new", stored);
    })) << "the writer did not stop at the step";

    // The next run: a reader, which mends what the writer left torn.
    const std::string seen = scanned();
    ASSERT_EQ(seen.size(), before.size());
    EXPECT_EQ(seen.substr(0, kTarget * 128), before.substr(0, kTarget * 128));
    EXPECT_EQ(seen.substr((kTarget + 1) * 128), before.substr((kTarget + 1) * 128));
    auto old_or_new = [&](const std::string& file) {
      const std::string now = file.substr(kTarget * 128, 128);
      return now == old_record || (label_bytes::label_of(file, kTarget) == padded("new") &&
                                   now.substr(0, 80) == old_record.substr(0, 80) &&
                                   now.substr(124) == old_record.substr(124));
    };
    EXPECT_TRUE(old_or_new(seen)) << "neither the old nor the new record: " << label_bytes::label_of(seen, kTarget);
    if (c.replayed) {
      EXPECT_EQ(label_bytes::label_of(seen, kTarget), padded("new"));
    }
    EXPECT_EQ(contents(), seen);

    // And a writer after it works on the same file.
    labels::LabelRecord stored;
    ASSERT_EQ(labels::set_label(labels::kLabelFileName, path_at(1).c_str(), "later", stored),
              labels::SetLabelResult::Stored);
    const std::string after = contents();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(label_bytes::label_of(after, 1), padded("later"));
    EXPECT_TRUE(old_or_new(after));
    if (c.replayed) {
      EXPECT_EQ(after.substr(kTarget * 128, 128), seen.substr(kTarget * 128, 128));
    }
  }
}

// A journal that is not the label file's own (the file was replaced whole
// since) is never replayed over it, and a damaged journal is not replayed.
TEST_F(InPlace, OnlyAWholeJournalOfThisFileIsReplayed) {
  const std::string before = numbered();
  struct Case {
    const char* name;
    std::string file_after;  // what stands in the file when the next writer comes
    bool damage_journal;
  } cases[] = {
      {"the file replaced by one with other records",
       before.substr(0, kTarget * 128) + record("D:\\OTHER", padded("other"), 5) + before.substr((kTarget + 1) * 128) +
           record("D:\\MORE", padded("more"), 5),
       false},
      {"the file replaced by a shorter one", before.substr(0, 10 * 128), false},
      {"a damaged journal", before, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(before);
    fs::remove(dir_ / labels::kLockFileName);
    ASSERT_TRUE(writer_stops_at(labels::InPlaceStep::JournalOnDisk, false, [] {
      std::vector<labels::LabelRecord> stored;
      labels::set_labels(labels::kLabelFileName, {path_at(kTarget), "D:\\R\\NEW.ZIP"}, "new", stored);
    }));
    write(c.file_after);
    if (c.damage_journal) {
      std::fstream lock(dir_ / labels::kLockFileName, std::ios::in | std::ios::out | std::ios::binary);
      lock.seekp(64 + 8 + 90);
      lock.put('#');
    }
    dos::FileLock writer;
    ASSERT_TRUE(labels::take_writer_slot(writer, labels::kLabelFileName, 0));
    writer.release();
    EXPECT_EQ(contents(), c.file_after);
    EXPECT_EQ(scanned(), c.file_after);
  }
}

// The racing writer's records, and the first of them written in two
// pieces, the first one from the hook: a window in which the record is
// torn, as a slow disk or another host might leave it.
const size_t kWatched[] = {0, 2047, 2048, 4999};  // around a block boundary, and the last
int g_write = 0;

void write_first_piece(labels::InPlaceStep step) {
  if (step != labels::InPlaceStep::JournalOnDisk) return;
  const size_t index = kWatched[g_write % 4];
  std::string piece = record(path_at(index), std::string(39, static_cast<char>('A' + g_write % 26)), 0).substr(0, 100);
  dos::OutputFile file;
  bool created = false;
  if (file.open_for_update(labels::kLabelFileName, created)) file.write_at(index * 128, piece.data(), piece.size());
}

// Readers in this process race a writer process that sets a few records
// thousands of times, each time to one letter repeated: every record a
// reader hands out, by the scan or by its number, is one that was written.
TEST_F(InPlace, ReadersRacingThousandsOfWritesSeeOnlyWrittenRecords) {
  constexpr int kWrites = 3000;
  const auto& watched = kWatched;
  std::string bytes;
  for (size_t i = 0; i < kRecords; ++i) bytes += record(path_at(i), std::string(39, 'A'), 7);
  write(bytes);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    labels::set_in_place_step_hook(write_first_piece);
    for (int w = 0; w < kWrites; ++w) {
      g_write = w;
      std::vector<labels::LabelRecord> stored;
      std::string text(39, static_cast<char>('A' + w % 26));
      if (labels::set_labels(labels::kLabelFileName,
                             {path_at(watched[w % 4]), path_at(watched[(w + 1) % 4])}, text.c_str(),
                             stored) != labels::SetLabelResult::Stored)
        std::_Exit(4);
    }
    std::_Exit(0);
  }
  auto written = [](const labels::LabelRecord& r, size_t index) {
    const std::string label(r.label, 40);
    return std::string(r.path) == path_at(index) && label.back() == '\0' &&
           label.find_first_not_of(label[0]) == 39 && label[0] >= 'A' && label[0] <= 'Z';
  };
  int passes = 0, status = 0;
  size_t bad = 0;
  std::set<char> letters;
  labels::RecordBlocks blocks(64 * 1024);
  do {
    ASSERT_TRUE(blocks.open(labels::kLabelFileName));
    const labels::LabelRecord* run = nullptr;
    long n;
    while ((n = blocks.next(run)) > 0)
      for (long k = 0; k < n; ++k) {
        size_t index = blocks.first_index() + static_cast<size_t>(k);
        if (!written(run[k], index)) ++bad;
        letters.insert(run[k].label[0]);
      }
    ASSERT_EQ(n, 0);
    for (size_t index : watched) {
      labels::LabelRecord r;
      ASSERT_EQ(blocks.read_at(index, r), 1);
      if (!written(r, index)) ++bad;
    }
    ++passes;
  } while (waitpid(child, &status, WNOHANG) == 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer failed";
  EXPECT_EQ(bad, 0u) << "torn records seen in " << passes << " passes";
  EXPECT_GT(letters.size(), 2u) << "the readers never met the writes";
  EXPECT_EQ(scanned().size(), bytes.size());
}

}  // namespace
