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

#include "platform/dos_files.h"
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
  };
  for (const auto& entries : sequences) {
    SCOPED_TRACE(entries[0] + " " + entries[1] + " ...");
    EXPECT_EQ(gathered("D:\\FILES\\", entries), circular(entries));
  }
  // The lookups found something to compare.
  EXPECT_EQ(gathered("D:\\FILES\\", sequences[1]),
            (std::vector<std::string>{"c", "a second", "a first", "a second", "b upper", "b lower"}));
}

TEST_F(FolderLabelsTest, AnEmptyFileAndAFolderWithoutRecords) {
  write("");
  EXPECT_EQ(gathered("D:\\FILES\\", {"D:\\FILES\\A.ZIP"}), (std::vector<std::string>{"-"}));
  write(record("D:\\FILES\\A.ZIP", "a", 0));
  EXPECT_EQ(gathered("D:\\NEW\\", {"D:\\NEW\\A.ZIP", "D:\\NEW\\B.ZIP"}), (std::vector<std::string>{"-", "-"}));
}

}  // namespace
