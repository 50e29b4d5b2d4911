// The gathered lookups must answer, lookup by lookup, what the circular
// lookup over the file answers: the same record for every entry, also for
// paths that have two records, come in another letter case, or none.
#include "module/folder_labels.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "labels/in_place.h"
#include "platform/dos_files.h"
#include "platform/file_lock.h"
#include "tests/support/label_bytes.h"
#include "tests/support/label_directory.h"

namespace {

namespace fs = std::filesystem;
using label_bytes::record;

class FolderLabelsTest : public LabelDirectoryTest {
 protected:

  // The label each lookup finds ("-" for none), by the gathered lookups...
  std::vector<std::string> gathered(const char* prefix, const std::vector<std::string>& entries) {
    labels::RecordBlocks file(300);  // records across block boundaries
    EXPECT_TRUE(file.open(labels::kLabelFileName));
    brimlo::FolderLabels folder;
    EXPECT_TRUE(folder.gather(file, prefix, std::strlen(prefix)));
    std::vector<std::string> found;
    labels::LabelRecord r;
    for (const std::string& e : entries) {
      auto result = folder.lookup(file, e.c_str(), r);
      EXPECT_NE(result, brimlo::FolderLabels::Lookup::ReadError);
      found.push_back(result == brimlo::FolderLabels::Lookup::Found ? std::string(r.label) : "-");
    }
    return found;
  }
  // ...and by the circular lookup, one after the other on one stream.
  std::vector<std::string> circular(const std::vector<std::string>& entries) {
    FILE* file = labels::open_for_reading(labels::kLabelFileName);
    EXPECT_NE(file, nullptr);
    std::vector<std::string> found;
    labels::LabelRecord r;
    for (const std::string& e : entries)
      found.push_back(labels::lookup_circular(file, e.c_str(), r) ? std::string(r.label) : "-");
    std::fclose(file);
    return found;
  }

};

TEST_F(FolderLabelsTest, SameRecordsAsTheCircularLookup) {
  // Two records for A.ZIP and B.ZIP, one in lower case, records of other
  // folders with the same names, a damaged record without its zero byte,
  // and a cut record at the end.
  write(record("D:\\FILES\\A.ZIP", "a first", 0) + record("D:\\FILES\\SUB\\A.ZIP", "below", 0) +
        record("D:\\OTHER\\A.ZIP", "other folder", 0) + record("D:\\FILES\\C.ZIP", "c", 0) +
        record("d:\\files\\b.zip", "b lower", 0) + record("D:\\FILES\\SUB", "the folder", 0) +
        record("D:\\FILES\\A.ZIP", "a second", 0) + record("D:\\FILES\\B.ZIP", "b upper", 0) +
        record("D:\\FILES\\DAMAGED", "no zero byte", 0, {}, 'X') + record("D:\\FILES\\E.ZIP", "e", 0) +
        record("D:\\FILES\\CUT.ZIP", "cut", 0).substr(0, 90));
  const std::vector<std::vector<std::string>> sequences = {
      {"D:\\FILES\\A.ZIP", "D:\\FILES\\B.ZIP", "D:\\FILES\\C.ZIP", "D:\\FILES\\E.ZIP", "D:\\FILES\\SUB"},
      {"D:\\FILES\\C.ZIP", "D:\\FILES\\A.ZIP", "D:\\FILES\\A.ZIP", "D:\\FILES\\A.ZIP", "D:\\FILES\\B.ZIP",
       "D:\\FILES\\B.ZIP"},
      // A miss sends the next lookup to the start.
      {"D:\\FILES\\B.ZIP", "D:\\FILES\\NONE.ZIP", "D:\\FILES\\B.ZIP", "D:\\FILES\\CUT.ZIP", "D:\\FILES\\A.ZIP"},
      {"D:\\FILES\\SUB", "D:\\FILES\\DAMAGED", "D:\\FILES\\a.zip", "d:\\files\\e.zip", "D:\\FILES\\A.ZIP"},
      // Each at the record after the last found, in any letter case; the
      // damaged record there is no hit.
      {"D:\\FILES\\C.ZIP", "D:\\FILES\\B.ZIP", "D:\\FILES\\SUB", "d:\\files\\a.zip", "D:\\FILES\\B.ZIP",
       "D:\\FILES\\DAMAGED", "D:\\FILES\\E.ZIP"},
  };
  for (const auto& entries : sequences) {
    SCOPED_TRACE(entries[0] + " " + entries[1] + " ...");
    EXPECT_EQ(gathered("D:\\FILES\\", entries), circular(entries));
  }
  // The lookups found something to compare.
  EXPECT_EQ(gathered("D:\\FILES\\", sequences[1]),
            (std::vector<std::string>{"c", "a second", "a first", "a second", "b upper", "b lower"}));
}

// A rebuild's walk mark: the walked records below one folder lie together,
// so the walked records after them are not read, while the records added
// behind the walk (LABEL's appends, the rebuild's journal) are.  A mark
// whose paths the file does not confirm (the file was replaced since) is
// not trusted.
TEST_F(FolderLabelsTest, AWalkMarkSparesTheWalkedRecordsAfterTheFolder) {
  std::string walk = record("D:\\A.ZIP", "before", 0);
  for (int i = 0; i < 20; ++i) walk += record("D:\\EARLY\\F" + std::to_string(i), "early", 0);
  walk += record("D:\\FILES\\A.ZIP", "a walked", 0) + record("D:\\FILES\\SUB", "sub", 0) +
          record("D:\\FILES\\SUB\\X.ZIP", "below", 0) + record("D:\\FILES\\C.ZIP", "c walked", 0);
  for (int i = 0; i < 20; ++i) walk += record("D:\\LATE\\F" + std::to_string(i), "late", 0);
  // Out of walk order: a walked record of the folder after its part.
  const std::string stray = record("D:\\FILES\\STRAY.ZIP", "stray", 0);
  const uint64_t walked = (walk.size() + stray.size()) / 128;
  const std::string added = record("D:\\FILES\\NEW.ZIP", "new", 0) + record("D:\\FILES\\A.ZIP", "a added", 0);
  const std::vector<std::string> entries = {"D:\\FILES\\A.ZIP", "D:\\FILES\\C.ZIP", "D:\\FILES\\NEW.ZIP",
                                            "D:\\FILES\\STRAY.ZIP", "D:\\FILES\\SUB", "D:\\FILES\\A.ZIP"};
  auto mark = [&] {
    dos::FileLock writer;
    ASSERT_TRUE(labels::take_writer_slot(writer, labels::kLabelFileName, 0));
    ASSERT_TRUE(labels::remember_walk_order(writer, labels::kLabelFileName, walked));
  };

  // In walk order, the lookups are the circular lookup's.
  write(walk + record("D:\\LAST", "last", 0) + added);
  EXPECT_EQ(gathered("D:\\FILES\\", entries), circular(entries));

  write(walk + stray + added);
  mark();
  EXPECT_EQ(gathered("D:\\FILES\\", entries),
            (std::vector<std::string>{"a walked", "c walked", "new", "-", "sub", "a added"}));
  // The file replaced by one whose first path differs: the whole pass.
  write(record("D:\\OTHER", "o", 0) + walk.substr(128) + stray + added);
  EXPECT_EQ(gathered("D:\\FILES\\", entries), circular(entries));
  // And dropped by whoever replaces the file whole.
  write(walk + stray + added);
  mark();
  {
    dos::FileLock writer;
    ASSERT_TRUE(labels::take_writer_slot(writer, labels::kLabelFileName, 0));
    ASSERT_TRUE(labels::settle_before_replacing(writer));
  }
  EXPECT_EQ(gathered("D:\\FILES\\", entries), circular(entries));
}

TEST_F(FolderLabelsTest, AnEmptyFileAndAFolderWithoutRecords) {
  write("");
  EXPECT_EQ(gathered("D:\\FILES\\", {"D:\\FILES\\A.ZIP"}), (std::vector<std::string>{"-"}));
  write(record("D:\\FILES\\A.ZIP", "a", 0));
  EXPECT_EQ(gathered("D:\\NEW\\", {"D:\\NEW\\A.ZIP", "D:\\NEW\\B.ZIP"}), (std::vector<std::string>{"-", "-"}));
}

}  // namespace
