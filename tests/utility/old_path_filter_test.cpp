// The filter of the old file's paths on its own: what it learns from files
// that end oddly or cannot be read.  Its answers over large files, many
// readers and a crowded table are checked beside the merge that asks it
// (label_merge_test.cpp).
#include "utility/old_path_filter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/label_bytes.h"

namespace {

struct TmpFile {
  FILE* file = std::tmpfile();
  ~TmpFile() {
    if (file) std::fclose(file);
  }
  void put(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fflush(file);
  }
};

TEST(OldPathFilter, AFileShorterThanARecordHoldsNothing) {
  for (const std::string& bytes : {std::string(), std::string("C:\\FILES\\PIECE") + std::string(90, '\0')}) {
    SCOPED_TRACE(bytes.size());
    TmpFile old;
    ASSERT_NE(old.file, nullptr);
    old.put(bytes);
    sorvik::OldPathFilter filter;
    ASSERT_TRUE(filter.learn(old.file));
    EXPECT_EQ(filter.whole_records_end(), 0u);
    EXPECT_FALSE(filter.may_hold("C:\\FILES\\PIECE"));
  }
}

TEST(OldPathFilter, AFileThatCannotBeReadIsAFailure) {
  const std::string path = testing::TempDir() + "old_path_filter_write_only";
  FILE* write_only = std::fopen(path.c_str(), "wb");
  ASSERT_NE(write_only, nullptr);
  const std::string bytes = label_bytes::record("C:\\A", "A", 0);
  std::fwrite(bytes.data(), 1, bytes.size(), write_only);
  std::fflush(write_only);
  sorvik::OldPathFilter filter;
  EXPECT_FALSE(filter.learn(write_only));
  std::fclose(write_only);
  std::remove(path.c_str());
}

}  // namespace
