// LABEL's replacement of the label file, byte for byte: the new file is what
// one update per path after the other leaves.  That both ways of copying the
// unchanged bytes give the same file is output_file_test.cpp's.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "labels/in_place.h"
#include "labels/label_file.h"
#include "platform/dos_files.h"
#include "tests/support/label_bytes.h"
#include "tests/support/label_directory.h"

namespace {

namespace fs = std::filesystem;
using label_bytes::record;
using labels::LabelRecord;

constexpr size_t kBlockRecords = 2048;  // records in one 256 KiB block of the scan

// The file as one update per path after the other leaves it: the first
// whole record with the path byte for byte gets the label and the stamp it
// was stored with; a path without one is appended at the last whole-record
// boundary, over a trailing piece.
std::string one_update_after_the_other(std::string file, const std::vector<LabelRecord>& stored) {
  for (const LabelRecord& r : stored) {
    size_t whole = file.size() / 128, at = whole;
    for (size_t k = 0; k < whole && at == whole; ++k)
      if (std::memcmp(file.data() + 128 * k, r.path, std::strlen(r.path) + 1) == 0) at = k;
    if (at == whole) {
      file.resize(128 * whole);
      file += record(r.path, "", 0);
    }
    std::memcpy(file.data() + 128 * at + 80, r.label, 40);
    std::memcpy(file.data() + 128 * at + 120, r.stamp, 4);
  }
  return file;
}

std::string numbered(size_t count) {
  std::string bytes;
  for (size_t i = 0; i < count; ++i)
    bytes += record("D:\\R\\F" + std::to_string(i) + ".ZIP", "old " + std::to_string(i), 1000, {1, 2, 3, 4}, '#');
  return bytes;
}

std::string path_at(size_t i) { return "D:\\R\\F" + std::to_string(i) + ".ZIP"; }

// More paths than a write in place journals: the file is then replaced
// whole, with the same result.
std::vector<std::string> many_paths() {
  std::vector<std::string> paths;
  for (size_t i = 0; i < labels::kInPlaceLimit + 40; ++i) paths.push_back(path_at(i * 7));
  paths.push_back("D:\\R\\NEW.ZIP");
  return paths;
}

class SetLabels : public LabelDirectoryTest {
 protected:
  std::string contents() const { return read_bytes(); }
};

TEST_F(SetLabels, TheFileIsWhatOneUpdatePerPathLeaves) {
  const std::string big = numbered(2 * kBlockRecords + 10);
  const size_t last = 2 * kBlockRecords + 9;
  struct Case {
    const char* what;
    std::string before;
    std::vector<std::string> paths;
  } cases[] = {
      {"first record", big, {path_at(0)}},
      {"last record", big, {path_at(last)}},
      {"both sides of a block boundary", big, {path_at(kBlockRecords - 1), path_at(kBlockRecords)}},
      {"a new file", big, {"D:\\R\\NEW.ZIP"}},
      {"a trailing piece kept behind an update", big + std::string(50, 'x'), {path_at(kBlockRecords + 1)}},
      {"a trailing piece overwritten by an append", big + std::string(50, 'x'), {path_at(3), "D:\\R\\NEW.ZIP"}},
      {"the first of two records of a path", big + record(path_at(kBlockRecords + 5), "copy", 7), {path_at(kBlockRecords + 5)}},
      {"several, one of them new, out of file order",
       big, {path_at(last), "D:\\R\\NEW.ZIP", path_at(0), path_at(kBlockRecords), "D:\\R\\NEW2.ZIP"}},
      {"a path named twice", big, {"D:\\R\\NEW.ZIP", path_at(1), "D:\\R\\NEW.ZIP"}},
      {"letter case counts", big, {"d:\\r\\f1.zip"}},
      {"no label file yet", "", {"D:\\R\\A.ZIP", "D:\\R\\B.ZIP"}},
      {"an empty label file", "-", {"D:\\R\\A.ZIP"}},
      {"more records than the journal holds", big, many_paths()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / labels::kLabelFileName);
    std::string before = c.before == "-" ? "" : c.before;
    if (!c.before.empty()) write(before);
    std::vector<LabelRecord> stored;
    ASSERT_EQ(labels::set_labels(labels::kLabelFileName, c.paths, "Text", stored), labels::SetLabelResult::Stored);
    ASSERT_EQ(stored.size(), c.paths.size());
    for (size_t i = 0; i < c.paths.size(); ++i) {
      EXPECT_EQ(stored[i].path, c.paths[i]);
      EXPECT_EQ(std::string(stored[i].label, 40), "Text" + std::string(35, ' ') + '\0');
    }
    EXPECT_EQ(contents(), one_update_after_the_other(before, stored));
    EXPECT_FALSE(fs::exists(dir_ / labels::kReplacementFileName));
  }
}

// A path that no record can hold fails where it stands: the ones before it
// are set as they would have been, none after it, and the caller is told.
TEST_F(SetLabels, APathThatFailsInTheMiddleKeepsThoseBeforeIt) {
  const std::string before = numbered(kBlockRecords + 3) + std::string(20, 'x');
  write(before);
  const std::vector<std::string> paths = {path_at(kBlockRecords + 1), "D:\\R\\NEW.ZIP",
                                          "D:\\" + std::string(77, 'N'), path_at(0)};
  std::vector<LabelRecord> stored;
  ASSERT_EQ(labels::set_labels(labels::kLabelFileName, paths, "Text", stored), labels::SetLabelResult::Failed);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(contents(), one_update_after_the_other(before, stored));
  EXPECT_EQ(label_bytes::label_of(contents(), 0), "old 0");

  // Failing first: nothing is set, the file stays as it was.
  write(before);
  EXPECT_EQ(labels::set_labels(labels::kLabelFileName, {paths[2], paths[0]}, "Text", stored),
            labels::SetLabelResult::Failed);
  EXPECT_TRUE(stored.empty());
  EXPECT_EQ(contents(), before);
}

}  // namespace
