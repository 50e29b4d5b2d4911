/*
 * Runs the archive lister over real sample files, hand-made tar files and files that are no
 * archive, and compares its text byte for byte. Most tests go through list(), which collects the
 * pieces the lister hands to its callback and reports whether the list was complete. Expected
 * texts are written with bare line feeds and turned into CR LF by crlf(), just before the
 * comparison. The last test starts the built program instead and checks its output and exit
 * status.
 */
#include "archive/contents_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/archive/tar_builder.h"
#include "tests/support/named_cases.h"

namespace {

namespace fs = std::filesystem;

// The list shows local times: the samples' are 12:34 in UTC.
const bool kZoneFixed = [] {
  // Runs while globals are initialised, before main, so each test already sees UTC. The 1
  // overwrites a TZ set by the caller, tzset makes the C library take it up, and a program started
  // through popen inherits it.
  setenv("TZ", "UTC", 1);
  tzset();
  return true;
}();

// Unpacked bytes (1 GiB), members and time, in that order: far more than the small samples need,
// so a test that uses it never stops at a bound.
constexpr archive_walk::Limits kRoomy = {uint64_t{1} << 30, 1000, std::chrono::seconds(30)};

// Expects bare line feeds: text that already holds CR LF would come out with two CRs.
std::string crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Returns everything the lister wrote, joined. The shown name differs from the real path on
// purpose, so an answer that used the path would fail the comparison.
std::string list(const std::string& path, const archive_walk::Limits& limits = kRoomy, bool* whole = nullptr) {
  std::string out;
  bool complete = contents_list::write(path, "SHOWN.ARC", limits, [&](std::string_view bytes) { out += bytes; });
  if (whole) *whole = complete;
  return out;
}

std::string sample(const char* name) { return std::string(ARCHIVE_SAMPLES) + "/" + name; }

// Gives each test an empty directory of its own, named after the test, and removes it afterwards.
class ScratchDir : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("archive_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed leaves its directory behind; its files must not leak into this one.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const char* name, std::string_view bytes) {
    std::string path = (dir_ / name).string();
    // The unnamed stream is closed at the end of this statement, so the bytes are on disk before
    // the path is returned. Binary mode keeps them unchanged.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  fs::path dir_;
};

// Column widths are 39 for the name, 12 for the size, 8 for the date and 5 for the time, with one
// blank between.
const char kHeading[] =
    "Name                                            Size Date     Time\n"
    "--------------------------------------- ------------ -------- -----\n";
// Shorter than the heading's rule, because the total below it has no date or time.
const char kRule[] = "--------------------------------------- ------------\n";

struct SampleCase {
  const char* name;
  const char* file;
  // The words in parentheses after the archive's name; a compressed tar names both layers.
  const char* kind;
  const char* members;
  const char* total;
};

// Must stay in the namespace of SampleCase, where googletest looks it up; otherwise failures would
// print the struct's raw bytes.
void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.name; }

class SampleList : public testing::TestWithParam<SampleCase> {};

// Sizes as the makers' own tools list them (lha l, 7z l, tar tv, gzip -l).
TEST_P(SampleList, ListsEveryMemberInColumns) {
  const SampleCase& c = GetParam();
  bool whole = false;
  std::string expected = std::string("Archive SHOWN.ARC (") + c.kind + ")\n\n" + kHeading + c.members + kRule + c.total;
  EXPECT_EQ(list(sample(c.file), kRoomy, &whole), crlf(expected));
  EXPECT_TRUE(whole);
}

// Shared by the plain and the gzipped tar, which must list alike. The folder counts neither as a
// file nor in the size: 46 + 16 + 25 = 87 in 3 files.
const char kTarMembers[] =
    "DOCS/                                          <DIR> 17/05/24 12:34\n"
    "DOCS/FILE_ID.DIZ                                  46 17/05/24 12:34\n"
    "README.TXT                                        16 17/05/24 12:34\n"
    "FILE_ID.DIZ                                       25 17/05/24 12:34\n";

INSTANTIATE_TEST_SUITE_P(
    Samples, SampleList,
    testing::Values(
        SampleCase{"zip", "sample.zip", "ZIP",
                   "README.TXT                                        16 17/05/24 12:34\n"
                   "FILE_ID.DIZ                                       46 17/05/24 12:34\n"
                   "DOCS/FILE_ID.DIZ                                  46 17/05/24 12:34\n",
                   "3 files                                          108\n"},
        SampleCase{"lha", "sample.lzh", "LHA",
                   "README.TXT                                        16 17/05/24 12:34\n"
                   "file_id.diz                                       23 17/05/24 12:34\n",
                   "2 files                                           39\n"},
        SampleCase{"rar", "sample.rar", "RAR",
                   "README.TXT                                        16 17/05/24 12:34\n"
                   "DESC.SDI                                          20 17/05/24 12:34\n",
                   "2 files                                           36\n"},
        SampleCase{"sevenZip", "sample.7z", "7-Zip",
                   "DOCS/                                          <DIR> 17/05/24 12:34\n"
                   "DOCS/FILE_ID.DIZ                                  46 17/05/24 12:34\n"
                   "File_Id.Diz                                       26 17/05/24 12:34\n"
                   "README.TXT                                        16 17/05/24 12:34\n",
                   "3 files                                           88\n"},
        SampleCase{"tar", "sample.tar", "tar", kTarMembers, "3 files                                           87\n"},
        SampleCase{"tarGzip", "sample.tgz", "tar, gzip", kTarMembers,
                   "3 files                                           87\n"},
        SampleCase{"loneGzip", "readme.txt.gz", "gzip",
                   "README.TXT                                        16 17/05/24 12:34\n",
                   "1 file                                            16\n"}),
    CaseName());

using ContentsList = ScratchDir;

TEST_F(ContentsList, AFileThatIsNoArchiveGetsOneLine) {
  struct {
    const char* what;
    std::string path;
    // Already ends in CR LF, so it is compared without crlf().
    const char* answer;
  } cases[] = {
      {"text", write("a.txt", "just text\r\n"), "SHOWN.ARC is not an archive.\r\n"},
      {"empty", write("empty", ""), "SHOWN.ARC is not an archive.\r\n"},
      {"missing", (dir_ / "none.zip").string(), "SHOWN.ARC: no such file.\r\n"},
      {"a folder", dir_.string(), "SHOWN.ARC cannot be read.\r\n"},
  };
  for (const auto& c : cases) {
    // Starts at the wrong answer, so the check passes only when the lister reports an incomplete
    // list.
    bool whole = true;
    EXPECT_EQ(list(c.path, kRoomy, &whole), c.answer) << c.what;
    EXPECT_FALSE(whole) << c.what;
  }
}

// Names are the archive's, not the viewer's to trust: a control byte never
// reaches the link, a long name keeps the columns, a climbing path is only
// shown.
TEST_F(ContentsList, HostileNamesAreShownHarmlessly) {
  std::string tar;
  // ESC and CR each become one question mark, while the printable "[2J" stays.
  tar_builder::add(tar, "EVIL\x1b[2J\rNAME.TXT", "x");
  // At 49 characters the name overflows its 39 columns, so it gets a line to itself and the size
  // and date follow on the next, still in their columns.
  tar_builder::add(tar, "A_VERY_LONG_FOLDER_NAME/WITH_A_LONG_FILE_NAME.TXT", "12345");
  tar_builder::add(tar, "../../OUTSIDE.TXT", "");
  std::string out = list(write("evil.tar", tar_builder::finish(tar)));
  EXPECT_EQ(out, crlf(std::string("Archive SHOWN.ARC (tar)\n\n") + kHeading +
                      "EVIL?[2J?NAME.TXT                                  1 17/05/24 12:34\n"
                      "A_VERY_LONG_FOLDER_NAME/WITH_A_LONG_FILE_NAME.TXT\n"
                      "                                                   5 17/05/24 12:34\n"
                      "../../OUTSIDE.TXT                                  0 17/05/24 12:34\n" +
                      kRule + "3 files                                            6\n"));
}

TEST_F(ContentsList, AnArchiveCutShortListsWhatCameBeforeTheCut) {
  std::ifstream in(sample("sample.tar"), std::ios::binary);
  std::string tar((std::istreambuf_iterator<char>(in)), {});
  // DOCS/, DOCS/FILE_ID.DIZ and its data, then half of README.TXT's header.
  bool whole = true;
  // Three whole blocks are 1536 bytes; the 200 after them are too few for a 512-byte header. The
  // entries before the cut still get their total.
  std::string out = list(write("cut.tar", tar.substr(0, 3 * 512 + 200)), kRoomy, &whole);
  EXPECT_EQ(out, crlf(std::string("Archive SHOWN.ARC (tar)\n\n") + kHeading +
                      "DOCS/                                          <DIR> 17/05/24 12:34\n"
                      "DOCS/FILE_ID.DIZ                                  46 17/05/24 12:34\n" +
                      kRule + "1 file                                            46\n" +
                      "The archive is damaged: the list ends here.\n"));
  EXPECT_FALSE(whole);
}

TEST(ContentsListBounds, AWalkPastItsBoundsStopsAndSaysSo) {
  const std::string too_large = crlf("The archive is too large to list in full: the list ends here.\n");
  struct {
    const char* what;
    // Each case tightens one bound and leaves the others roomy: 2 members against the tar's 4, or
    // 100 bytes where a single tar header already unpacks to 512.
    archive_walk::Limits limits;
    const char* file;
  } cases[] = {
      {"members", {uint64_t{1} << 30, 2, std::chrono::seconds(30)}, "sample.tar"},
      {"unpacked bytes", {100, 1000, std::chrono::seconds(30)}, "sample.tgz"},
  };
  for (const auto& c : cases) {
    bool whole = true;
    std::string out = list(sample(c.file), c.limits, &whole);
    EXPECT_FALSE(whole) << c.what;
    // Ends the test on a short answer, since the subtraction below would wrap around and substr
    // would throw.
    ASSERT_GE(out.size(), too_large.size()) << c.what;
    EXPECT_EQ(out.substr(out.size() - too_large.size()), too_large) << c.what << "\n" << out;
  }
  // A walk whose time is already spent reads nothing at all.
  EXPECT_EQ(list(sample("sample.zip"), {uint64_t{1} << 30, 1000, std::chrono::milliseconds(-1)}),
            "SHOWN.ARC could not be read in the time given.\r\n");
}

// The program as VIEW starts it: "fv FILE /C", its answer on standard output.
TEST(FvProgram, AnswersOnStandardOutputForTheFileItIsGiven) {
  // Passes the arguments through the shell, drops standard error and reads to the end of the
  // output before pclose collects the exit status.
  auto run = [](const std::string& arguments, int& status) {
    std::string out;
    FILE* pipe = popen((std::string(FV_EXE) + " " + arguments + " 2>/dev/null").c_str(), "r");
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    int raw = pclose(pipe);
    // pclose gives a wait status, not the exit code; a program ended by a signal yields -1, which
    // no check below expects.
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
  };
  int status = -1;
  std::string out = run(sample("readme.txt.gz") + " /c", status);
  // Compares the first line only, up to its CR. The name shown is the file's own, without folders
  // and in upper case.
  EXPECT_EQ(out.substr(0, out.find('\r')), "Archive README.TXT.GZ (gzip)");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(run(std::string(ARCHIVE_SAMPLES) + "/make-samples /C", status), "MAKE-SAMPLES is not an archive.\r\n");
  EXPECT_EQ(status, 1);
  // An unknown switch leaves standard output empty and exits with 2, apart from the 1 for a file
  // that is no archive.
  EXPECT_EQ(run(sample("sample.zip") + " /X", status), "");
  EXPECT_EQ(status, 2);
}

}  // namespace
