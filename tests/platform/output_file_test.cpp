// The copy of a file's start into a new one: the host's own copy and the copy
// through this process, which the first falls back to where the host refuses,
// give the same bytes and the same count for the same files and limits.
#include "platform/output_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/input_file.h"
#include "tests/platform/temp_tree.h"

namespace {

using platform_test::TempTree;

constexpr uint64_t kBlock = 256 * 1024;        // the buffer of the copy through this process
constexpr uint64_t kHostPiece = 8u << 20;      // what one call of the host's copy is asked for
constexpr uint64_t kAll = UINT64_MAX;

// No two nearby blocks alike, so that a block copied to the wrong place or
// twice shows.
std::string patterned(uint64_t size) {
  std::string bytes(size, '\0');
  for (uint64_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + (i >> 12) * 7 + (i >> 20)) & 0xFF);
  return bytes;
}

class OutputFileCopy : public TempTree {
 protected:
  void SetUp() override {
    TempTree::SetUp();
    make_dir("c");
    start("C=c");
  }
};

TEST_F(OutputFileCopy, BothCopiesGiveTheSameBytes) {
  using Copy = int64_t (dos::OutputFile::*)(dos::InputFile&, uint64_t);
  const struct {
    const char* name;
    Copy copy;
  } copies[] = {{"the host's copy", &dos::OutputFile::copy_from},
                {"the copy through this process", &dos::OutputFile::copy_through_buffer}};
  const struct {
    const char* what;
    uint64_t size, limit;
  } cases[] = {
      {"an empty file", 0, kAll},
      {"one byte", 1, kAll},
      {"a block less a byte", kBlock - 1, kAll},
      {"a block and a byte", kBlock + 1, kAll},
      {"more than one piece of the host's copy", kHostPiece + 300, kAll},
      {"cut at a block boundary", 3 * kBlock + 50, 3 * kBlock},
      {"cut within the first block", 1000, 384},
      {"cut within a later piece", kHostPiece + kBlock + 10, kHostPiece + 129},
      {"a limit past the end", 1000, 5000},
      {"a limit of nothing", 1000, 0},
  };
  for (const auto& c : cases) {
    const std::string bytes = patterned(c.size);
    write("c/SOURCE.BIN", bytes);
    const uint64_t expected = std::min(c.size, c.limit);
    for (const auto& way : copies) {
      SCOPED_TRACE(std::string(c.what) + ", " + way.name);
      dos::InputFile source;
      dos::OutputFile target;
      ASSERT_TRUE(source.open("C:\\SOURCE.BIN"));
      ASSERT_TRUE(target.create("C:\\TARGET.BIN"));
      EXPECT_EQ((target.*way.copy)(source, c.limit), static_cast<int64_t>(expected));
      EXPECT_TRUE(target.close());
      EXPECT_TRUE(read("c/TARGET.BIN") == bytes.substr(0, expected));
    }
  }
}

TEST_F(OutputFileCopy, NeitherCopiesBetweenFilesThatAreNotOpen) {
  write("c/SOURCE.BIN", "bytes");
  dos::InputFile source, closed_source;
  dos::OutputFile target, closed_target;
  ASSERT_TRUE(source.open("C:\\SOURCE.BIN"));
  ASSERT_TRUE(target.create("C:\\TARGET.BIN"));
  EXPECT_EQ(target.copy_from(closed_source, kAll), -1);
  EXPECT_EQ(target.copy_through_buffer(closed_source, kAll), -1);
  EXPECT_EQ(closed_target.copy_from(source, kAll), -1);
  EXPECT_EQ(closed_target.copy_through_buffer(source, kAll), -1);
  EXPECT_TRUE(target.close());
  EXPECT_EQ(read("c/TARGET.BIN"), "");
}

}  // namespace
