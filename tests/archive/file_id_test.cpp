#include "archive/file_id.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/archive/tar_builder.h"
#include "tests/support/named_cases.h"

namespace {

namespace fs = std::filesystem;

std::string sample(const char* name) { return std::string(ARCHIVE_SAMPLES) + "/" + name; }

struct SampleCase {
  const char* name;
  const char* file;
  const char* description;
};

void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.name; }

class SampleDescription : public testing::TestWithParam<SampleCase> {};

// Each sample spells its description file its own way and holds another one
// below a folder, which is not the archive's own.
TEST_P(SampleDescription, IsTheFirstLineOfTheTopLevelDescriptionFile) {
  EXPECT_EQ(file_id::archive_description(sample(GetParam().file)), GetParam().description);
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleDescription,
                         testing::Values(SampleCase{"zip", "sample.zip", "SPACE TRADER 2.1"},
                                         SampleCase{"lha", "sample.lzh", "LHA sample"},
                                         SampleCase{"rarDescSdi", "sample.rar", "RAR sample, stored"},
                                         SampleCase{"sevenZip", "sample.7z", "Seven zip sample archive"},
                                         SampleCase{"tar", "sample.tar", "Tape archive sample"},
                                         SampleCase{"tarGzip", "sample.tgz", "Tape archive sample"},
                                         SampleCase{"gzipHoldsNone", "readme.txt.gz", ""},
                                         // 80 MB of zeros before it: past the unpacked bound.
                                         SampleCase{"bombBeforeIt", "bomb.tgz", ""},
                                         SampleCase{"notAnArchive", "make-samples", ""}),
                         CaseName());

TEST(DescriptionFileName, OnlyTheTopLevelCounts) {
  for (const char* name : {"FILE_ID.DIZ", "file_id.diz", "./File_Id.Diz", "DESC.SDI", "desc.sdi"})
    EXPECT_TRUE(file_id::is_description_file(name)) << name;
  for (const char* name : {"DOCS/FILE_ID.DIZ", "../FILE_ID.DIZ", "/FILE_ID.DIZ", "DOCS\\FILE_ID.DIZ",
                           "FILE_ID.DIZ.BAK", "XFILE_ID.DIZ", "FILE_ID"})
    EXPECT_FALSE(file_id::is_description_file(name)) << name;
}

class HostileArchive : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("file_id_test_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& bytes) {
    std::string path = (dir_ / "x.tar").string();
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  fs::path dir_;
};

// A damaged or hostile archive gives no description rather than a wrong
// one, and never more work than the bounds allow.
TEST_F(HostileArchive, GivesNoDescriptionRatherThanAWrongOne) {
  std::string climbing;
  tar_builder::add(climbing, "../FILE_ID.DIZ", "Outside\r\n");
  EXPECT_EQ(file_id::archive_description(write(tar_builder::finish(climbing))), "") << "a path outside";

  std::string cut;
  tar_builder::add(cut, "FILE_ID.DIZ", std::string(600, ' ') + "Cut short\r\n");
  EXPECT_EQ(file_id::archive_description(write(cut.substr(0, 512 + 300))), "") << "data cut short";

  std::string late;
  tar_builder::add(late, "BIG.DAT", std::string(64 * 1024, 'x'));
  tar_builder::add(late, "FILE_ID.DIZ", "Beyond the bound\r\n");
  std::string path = write(tar_builder::finish(late));
  EXPECT_EQ(file_id::archive_description(path), "Beyond the bound") << "within the default bounds";
  // Skipping stored data costs nothing; unpacking does, and counts.
  EXPECT_EQ(file_id::archive_description(path, {5, 100, std::chrono::seconds(30)}), "") << "past the bytes";
  EXPECT_EQ(file_id::archive_description(path, {uint64_t{1} << 30, 1, std::chrono::seconds(30)}), "")
      << "past the members";
  // The bomb of the samples gives none only for the bound it passes.
  EXPECT_EQ(file_id::archive_description(sample("bomb.tgz"), {uint64_t{1} << 30, 100, std::chrono::seconds(30)}),
            "Behind the bomb");
}

// A huge description file is read only as far as its first line needs.
TEST_F(HostileArchive, AHugeDescriptionFileIsReadOnlyAtItsStart) {
  std::string huge;
  tar_builder::add(huge, "FILE_ID.DIZ", "First line\r\n" + std::string(4 << 20, 'z'));
  EXPECT_EQ(file_id::archive_description(write(tar_builder::finish(huge)),
                                         {file_id::kReadLimit * 2, 100, std::chrono::seconds(30)}),
            "First line");
  std::string blank_start;
  tar_builder::add(blank_start, "FILE_ID.DIZ", std::string(file_id::kReadLimit, '\n') + "Too far down\r\n");
  EXPECT_EQ(file_id::archive_description(write(tar_builder::finish(blank_start))), "");
}

}  // namespace
