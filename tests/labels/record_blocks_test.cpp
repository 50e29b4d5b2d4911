#include "labels/record_blocks.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_files.h"
#include "tests/support/label_bytes.h"
#include "tests/support/label_directory.h"

namespace {

namespace fs = std::filesystem;
using label_bytes::record;

using RecordBlocksTest = LabelDirectoryTest;

std::string numbered(int n) { return "D:\\FILES\\R" + std::to_string(n) + ".ZIP"; }

std::string records(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += record(numbered(i), "Label " + std::to_string(i), i);
  return bytes;
}

// Every record once, in file order, each with its own number.
std::vector<std::string> scan_all(labels::RecordBlocks& blocks) {
  std::vector<std::string> seen;
  const labels::LabelRecord* run = nullptr;
  long n;
  while ((n = blocks.next(run)) > 0) {
    EXPECT_EQ(blocks.first_index(), seen.size());
    for (long i = 0; i < n; ++i) seen.emplace_back(run[i].path);
  }
  EXPECT_EQ(n, 0) << "a read error";
  return seen;
}

TEST_F(RecordBlocksTest, EveryWholeRecordOnceWhateverTheBlockSize) {
  struct Case {
    int records;
    size_t tail;        // bytes of a cut record at the end of the file
    size_t block_size;  // 300: records straddle every block boundary
  } cases[] = {
      {0, 0, labels::kScanBlockSize}, {0, 100, labels::kScanBlockSize}, {1, 0, labels::kScanBlockSize},
      {5, 44, labels::kScanBlockSize}, {2048, 0, labels::kScanBlockSize}, {2049, 1, labels::kScanBlockSize},
      {4097, 127, labels::kScanBlockSize}, {7, 0, 128}, {7, 5, 300}, {8, 0, 300}, {9, 100, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.records) + " records + " + std::to_string(c.tail) + " bytes, blocks of " +
                 std::to_string(c.block_size));
    write(records(c.records) + std::string(c.tail, 'x'));
    labels::RecordBlocks blocks(c.block_size);
    ASSERT_TRUE(blocks.open(labels::kLabelFileName));
    std::vector<std::string> seen = scan_all(blocks);
    ASSERT_EQ(seen.size(), static_cast<size_t>(c.records));
    for (int i = 0; i < c.records; ++i) ASSERT_EQ(seen[i], numbered(i));
    // A second pass after the return to the start sees the same.
    ASSERT_TRUE(blocks.rewind());
    EXPECT_EQ(scan_all(blocks).size(), static_cast<size_t>(c.records));
  }
}

// Reads that stop in the middle of a record, as from a pipe or a share:
// the record is completed by the next read, never lost or taken apart.
TEST_F(RecordBlocksTest, ARecordCutBetweenTwoReadsIsJoined) {
  ASSERT_EQ(mkfifo(labels::kLabelFileName, 0600), 0);
  const std::string bytes = records(6) + std::string(30, 'x');
  // Each piece goes in only once the reader took the last one, so every
  // read returns one piece at most, whatever the machine's speed.
  std::thread writer([&] {
    const int out = ::open((dir_ / labels::kLabelFileName).c_str(), O_WRONLY | O_CLOEXEC);
    if (out < 0) return;
    for (size_t at = 0; at < bytes.size(); at += 77) {
      const size_t piece = std::min<size_t>(77, bytes.size() - at);
      if (::write(out, bytes.data() + at, piece) != static_cast<ssize_t>(piece)) break;
      for (int waiting = 0; waiting < 10000000; ++waiting) {
        int unread = 0;
        if (ioctl(out, FIONREAD, &unread) != 0 || unread == 0) break;
        std::this_thread::yield();
      }
    }
    ::close(out);
  });
  labels::RecordBlocks blocks;
  bool opened = blocks.open(labels::kLabelFileName);
  std::vector<std::string> seen;
  if (opened) seen = scan_all(blocks);
  writer.join();
  ASSERT_TRUE(opened);
  ASSERT_EQ(seen.size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(seen[i], numbered(i));
}

TEST_F(RecordBlocksTest, OneRecordByItsNumber) {
  write(records(3) + std::string(100, 'x'));
  labels::RecordBlocks blocks;
  ASSERT_TRUE(blocks.open(labels::kLabelFileName));
  labels::LabelRecord r;
  ASSERT_EQ(blocks.read_at(2, r), 1);
  EXPECT_STREQ(r.path, numbered(2).c_str());
  EXPECT_STREQ(r.label, "Label 2");
  EXPECT_EQ(blocks.read_at(3, r), 0) << "the trailing piece is no record";
  // The sequence is not disturbed.
  EXPECT_EQ(scan_all(blocks).size(), 3u);
}

TEST_F(RecordBlocksTest, MissingFileAndDirectoryDoNotOpen) {
  labels::RecordBlocks blocks;
  EXPECT_FALSE(blocks.open(labels::kLabelFileName));
  fs::create_directory(dir_ / labels::kLabelFileName);
  EXPECT_FALSE(blocks.open(labels::kLabelFileName));
}

}  // namespace
