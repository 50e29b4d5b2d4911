// Whole runs of sorvik in a temporary station: drive C: is the working
// directory pg/ (the label directory unless a test says otherwise), drive D:
// holds the file area that is walked.  Standard output is not a terminal, so
// only the standard-output texts reach it and keys come from standard input
// as an xterm sends them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "tests/support/station.h"

namespace {

using station::crlf;
using station::RunResult;
using station::TempStation;

constexpr const char* kF10 = "\x1b[21~";
constexpr const char* kEsc = "\x1b";

struct Record {
  std::string path;
  std::string label;
  int32_t stamp = 0;
  std::string bytes;  // all 128
};

std::string record_bytes(const std::string& path, const std::string& label, int32_t stamp,
                         const std::string& reserved = std::string(4, '\0')) {
  std::string bytes(128, '\0');
  bytes.replace(0, path.size(), path);
  bytes.replace(80, label.size(), label);
  for (int i = 0; i < 4; ++i) bytes[120 + i] = static_cast<char>((static_cast<uint32_t>(stamp) >> (8 * i)) & 0xFF);
  bytes.replace(124, 4, reserved);
  return bytes;
}

std::vector<Record> parse_records(const std::string& file) {
  std::vector<Record> records;
  for (size_t at = 0; at + 128 <= file.size(); at += 128) {
    Record r;
    r.bytes = file.substr(at, 128);
    r.path = std::string(r.bytes.c_str());
    r.label = std::string(r.bytes.data() + 80, strnlen(r.bytes.data() + 80, 40));
    uint32_t stamp = 0;
    for (int i = 0; i < 4; ++i) stamp |= static_cast<uint32_t>(static_cast<unsigned char>(r.bytes[120 + i])) << (8 * i);
    r.stamp = static_cast<int32_t>(stamp);
    records.push_back(r);
  }
  EXPECT_EQ(file.size() % 128, 0u);
  return records;
}

std::vector<std::string> paths_of(const std::vector<Record>& records) {
  std::vector<std::string> paths;
  for (const Record& r : records) paths.push_back(r.path);
  return paths;
}

std::string padded(const std::string& text) { return text + std::string(39 - text.size(), ' '); }

std::string banner() {
  std::string bar(45, '\xCD');
  std::string out(14, '\n');
  out += std::string(14, ' ') + "\xC9" + bar + "\xBB\n";
  out += std::string(14, ' ') + "\xBA     Sorvik  -  label file maintenance       \xBA\n";
  out += std::string(14, ' ') + "\xBA     for the Brimlo file area, by tarnwick   \xBA\n";
  out += std::string(14, ' ') + "\xC8" + bar + "\xBC\n";
  out += std::string(20, ' ') + "Sorvik /ALL change all label manual\n";
  out += std::string(20, ' ') + "Sorvik /NEW change only new file manual\n";
  out += "\n";
  return crlf(out);
}

std::string closing() {
  return crlf(std::string(21, '\n') + std::string(24, ' ') + "Tnx for use sorvik by tarnwick\n");
}

class Sorvik : public ::testing::Test {
 protected:
  void SetUp() override {
    st.set_drives("C=pg;D=files");
    st.make_dir("files");
  }

  void ini(const std::string& label_dir, const std::string& dirs, const std::string& label) {
    st.write_file("pg/SORVIK.INI", crlf("# sorvik settings\n" + label_dir + "\n" + dirs + "\n" + label + "\n"));
  }
  void old_file(const std::vector<std::string>& records) {
    std::string bytes;
    for (const auto& r : records) bytes += r;
    st.write_file("pg/YAPPLBL.SYS", bytes);
  }
  RunResult run(const std::vector<std::string>& args = {}, const std::string& keys = "") {
    before = static_cast<int32_t>(std::time(nullptr));
    RunResult result = st.sorvik(args, keys);
    after = static_cast<int32_t>(std::time(nullptr));
    return result;
  }
  std::vector<Record> new_records() { return parse_records(st.read_file("pg/YAPPLBL.SYS")); }
  void expect_run_stamp(const Record& r) {
    EXPECT_GE(r.stamp, before) << r.path;
    EXPECT_LE(r.stamp, after) << r.path;
  }

  TempStation st;
  int32_t before = 0, after = 0;
};

// Depth-first pre-order in listing order, attribute rules, labels carried
// over wherever they lie in the old file, vanished files dropped, and the
// default label with the run's start time on every new record.
TEST_F(Sorvik, AutomaticRunRebuildsInWalkOrder) {
  for (const char* f : {"AREA/b.txt", "AREA/A.ZIP", "AREA/RO.TXT", "AREA/SUB/C.DOC", "AREA/SUB/DEEP/D.TXT",
                        "AREA/.hidden", "AREA/.git/HEAD", "OTHER/X.TXT"})
    st.write_file(std::string("files/") + f, "x");
  st.make_dir("files/AREA/EMPTY");
  chmod(st.path("files/AREA/RO.TXT").c_str(), 0444);
  ini("C:\\", "D:\\AREA", "No description yet");

  const std::string doc = record_bytes("d:\\area\\sub\\c.doc", "A document", 300, "RSV1");
  const std::string zip = record_bytes("D:\\AREA\\A.ZIP", "Archive one", 100, "RSV2");
  const std::string gone = record_bytes("D:\\AREA\\GONE.TXT", "Vanished", 200, "GONE");
  const std::string other = record_bytes("D:\\OTHER\\X.TXT", "Not walked", 400);
  old_file({doc, zip, other, gone});
  const std::string before_run = st.read_file("pg/YAPPLBL.SYS");

  RunResult r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner() + closing());

  std::vector<Record> records = new_records();
  ASSERT_EQ(paths_of(records), (std::vector<std::string>{
                                   "D:\\AREA\\A.ZIP", "D:\\AREA\\B.TXT", "D:\\AREA\\RO.TXT", "D:\\AREA\\EMPTY",
                                   "D:\\AREA\\SUB", "d:\\area\\sub\\c.doc", "D:\\AREA\\SUB\\DEEP",
                                   "D:\\AREA\\SUB\\DEEP\\D.TXT"}));
  EXPECT_EQ(records[0].bytes, zip);
  EXPECT_EQ(records[5].bytes, doc);
  for (int i : {1, 2, 3, 4, 6, 7}) {
    EXPECT_EQ(records[i].label, "No description yet") << records[i].path;
    expect_run_stamp(records[i]);
  }
  // One record buffer serves every read and write: B.TXT's search read the
  // whole old file and ended on GONE.TXT, whose reserved bytes it keeps.
  EXPECT_EQ(records[1].bytes.substr(124), "GONE");

  EXPECT_EQ(st.read_file("pg/YAPPLBL.OLD"), before_run);
  EXPECT_FALSE(st.exists("pg/YAPPLBL.TMP"));
  // The lock file's walk mark: all eight records are in walk order, so a
  // LIST may read only its folder's part of them.
  const std::string lock = st.read_file("pg/YAPPLBL.LCK");
  ASSERT_GE(lock.size(), 40u);
  EXPECT_EQ(lock.substr(16, 4), "WO01");
  EXPECT_EQ(lock.substr(24, 8), std::string("\x08\0\0\0\0\0\0\0", 8));
}

// A directory that may not be written is still a directory to the walk:
// Windows marks such a folder read-only, and a DOS search then sees more than
// the directory bit.
TEST_F(Sorvik, ReadOnlyDirectoryIsWalked) {
  st.write_file("files/AREA/LOCKED/F.TXT", "x");
  chmod(st.path("files/AREA/LOCKED").c_str(), 0555);
  ini("C:\\", "D:\\AREA", "x");
  RunResult r = run();
  chmod(st.path("files/AREA/LOCKED").c_str(), 0755);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(paths_of(new_records()), (std::vector<std::string>{"D:\\AREA\\LOCKED", "D:\\AREA\\LOCKED\\F.TXT"}));
}

TEST_F(Sorvik, RerunOverUnchangedTreeWritesSameBytes) {
  for (const char* f : {"P/ONE.TXT", "P/TWO.TXT", "P/S1/THREE.TXT", "P/S2/S3/FOUR.TXT", "Q/FIVE.TXT"})
    st.write_file(std::string("files/") + f, "x");
  ini("C:\\", "d:\\p;D:\\Q", "");
  ASSERT_EQ(run().status, 0);
  const std::string first = st.read_file("pg/YAPPLBL.SYS");
  ASSERT_EQ(first.size(), 8u * 128);
  for (const Record& rec : parse_records(first)) EXPECT_EQ(rec.label, " ") << rec.path;

  ASSERT_EQ(run().status, 0);
  EXPECT_EQ(st.read_file("pg/YAPPLBL.SYS"), first);
  EXPECT_EQ(st.read_file("pg/YAPPLBL.OLD"), first);
}

// Without a label file there is nothing to keep: no empty YAPPLBL.OLD is
// made, and one from long ago stays as it was.  A directory named twice is
// walked twice.
TEST_F(Sorvik, FirstRunAndRepeatedDirectory) {
  st.write_file("files/AREA/F.TXT", "x");
  ini("C:\\", "D:\\AREA\\,d:\\area", "Default");
  RunResult r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner() + closing());
  EXPECT_FALSE(st.exists("pg/YAPPLBL.OLD"));
  const std::string older = record_bytes("D:\\OLDER", "From long ago", 5);
  st.remove("pg/YAPPLBL.SYS");
  st.write_file("pg/YAPPLBL.OLD", older);
  ASSERT_EQ(run().status, 0);
  EXPECT_EQ(st.read_file("pg/YAPPLBL.OLD"), older);
  EXPECT_EQ(paths_of(new_records()), (std::vector<std::string>{"D:\\AREA\\F.TXT", "D:\\AREA\\F.TXT"}));
}

TEST_F(Sorvik, EmptyDirectoryListGivesEmptyLabelFile) {
  st.write_file("files/AREA/F.TXT", "x");
  old_file({record_bytes("D:\\AREA\\F.TXT", "Old", 5)});
  ini("C:\\", "", "x");
  EXPECT_EQ(run().status, 0);
  EXPECT_EQ(st.read_file("pg/YAPPLBL.SYS"), "");
}

// A path that a record could not hold (over 79 characters) is left out with
// everything below it; the paths that fit are kept.
TEST_F(Sorvik, PathsOver79CharactersSkipped) {
  const std::string dir(70, 'L');  // D:\ + 70 + \ = 74 characters
  st.write_file("files/" + dir + "/ABCDE", "x");       // 79: kept
  st.write_file("files/" + dir + "/ABCDEF", "x");      // 80: skipped
  st.write_file("files/" + dir + "/ABCD/SUB/F", "x");  // directory of 78 kept, below it too long
  ini("C:\\", "D:\\", "x");
  ASSERT_EQ(run().status, 0);
  EXPECT_EQ(paths_of(new_records()), (std::vector<std::string>{"D:\\" + dir, "D:\\" + dir + "\\ABCDE",
                                                              "D:\\" + dir + "\\ABCD"}));
}

// /NEW asks only about paths without a record; the accepted text is the next
// proposal; F10 (here typed) makes the rest automatic with the proposal that
// stood in the field, padded to 39.
TEST_F(Sorvik, NewAsksForNewFilesUntilF10) {
  for (const char* f : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"}) st.write_file(std::string("files/N/") + f, "x");
  const std::string kept = record_bytes("D:\\N\\B.TXT", "Kept", 77, "KEEP");
  old_file({kept});
  ini("C:\\", "D:\\N\\", "Proposal");

  RunResult r = run({"/new", "ignored"}, std::string("First one\r") + "\r" + kF10 + "Never\r");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner() + closing());
  std::vector<Record> records = new_records();
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].label, "First one");
  EXPECT_EQ(records[1].bytes, kept);
  EXPECT_EQ(records[2].label, "First one");
  EXPECT_EQ(records[3].label, padded("First one"));
  EXPECT_EQ(records[4].label, padded("First one"));
  for (int i : {0, 2, 3, 4}) expect_run_stamp(records[i]);
}

// End of standard input acts as F10 at the first question.
TEST_F(Sorvik, NewWithoutKeysActsAsF10) {
  for (const char* f : {"A.TXT", "B.TXT"}) st.write_file(std::string("files/N/") + f, "x");
  ini("C:\\", "D:\\N\\", "Proposal");
  EXPECT_EQ(run({"/NeW"}).status, 0);
  std::vector<Record> records = new_records();
  ASSERT_EQ(records.size(), 2u);
  for (const Record& rec : records) EXPECT_EQ(rec.label, padded("Proposal"));
}

// /ALL reviews every label: a record changes (path upper-cased, start time)
// only when the field's text differs byte for byte from the stored label.
TEST_F(Sorvik, AllReviewsEveryLabel) {
  for (const char* f : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT", "F.TXT", "G.TXT"})
    st.write_file(std::string("files/V/") + f, "x");
  const std::string a = record_bytes("D:\\V\\A.TXT", "Alpha", 100);
  const std::string b = record_bytes("D:\\V\\B.TXT", padded("Bravo"), 200, "BBBB");
  const std::string c = record_bytes("D:\\V\\C.TXT", padded("Charlie"), 300);
  const std::string d = record_bytes("d:\\v\\d.txt", "Delta", 400);
  const std::string f = record_bytes("D:\\V\\F.TXT", "Foxtrot", 600, "FFFF");
  old_file({a, b, c, d, f});
  ini("C:\\", "D:\\V\\", "Default");

  std::string keys = std::string(kEsc) + kEsc + "\r" + "Dx\r";  // A, B, C, D; E meets the end: F10
  RunResult r = run({"/ALL"}, keys);
  EXPECT_EQ(r.status, 0);
  std::vector<Record> records = new_records();
  ASSERT_EQ(paths_of(records), (std::vector<std::string>{"D:\\V\\A.TXT", "D:\\V\\B.TXT", "D:\\V\\C.TXT",
                                                        "D:\\V\\D.TXT", "D:\\V\\E.TXT", "D:\\V\\F.TXT",
                                                        "D:\\V\\G.TXT"}));
  EXPECT_EQ(records[0].label, padded("Alpha"));  // Esc on a short label stores it padded
  expect_run_stamp(records[0]);
  EXPECT_EQ(records[1].bytes, b);                // Esc on a padded label keeps the record
  EXPECT_EQ(records[2].label, "Charlie");        // Enter stores the trimmed text
  expect_run_stamp(records[2]);
  EXPECT_EQ(records[3].label, "Dx");
  expect_run_stamp(records[3]);
  EXPECT_EQ(records[4].label, padded("Dx"));     // new: the buffer's text, then F10
  expect_run_stamp(records[4]);
  EXPECT_EQ(records[5].bytes, f);                // after F10: copied as it was
  EXPECT_EQ(records[6].label, padded("Dx"));
}

struct FailureCase {
  const char* what;
  std::string ini;  // "" = no SORVIK.INI
  std::vector<std::string> args;
  std::string message;
  bool closing_text;
};

// Every failure: one message, exit status 1, and the label file as it was.
TEST_F(Sorvik, Failures) {
  st.set_drives("C=pg;D=files;E=elsewhere");
  st.make_dir("elsewhere");
  st.write_file("files/AREA/F.TXT", "x");
  const std::string lines = "C:\\\nD:\\AREA\nx\n";
  const FailureCase cases[] = {
      {"no SORVIK.INI", "", {}, "Error: Unable to open SORVIK.INI file.\n\n", false},
      {"two counted lines", "# c\nC:\\\n#\nD:\\AREA\n# end\n", {}, "Error while reading SORVIK.INI file.\n\n", false},
      {"label directory over 80", std::string(81, 'A') + "\nD:\\AREA\nx\n", {}, "Error while reading SORVIK.INI file.\n\n", false},
      {"invalid option", lines, {"/NEWS", "/ALL"}, "\n\n\n        Invalid command: /NEWS\n\a", false},
      {"label file on a missing drive", "Z:\\\nD:\\AREA\nx\n", {}, "Error: Unable to open Z:\\YAPPLBL.SYS\n", false},
      {"final move to another drive", "e:\\\nD:\\AREA\nx\n", {}, "Error: Unable to move YAPPLBL.TMP to E:\\YAPPLBL.SYS\n", true},
  };
  const std::string old_records = record_bytes("D:\\AREA\\F.TXT", "Old label", 9);
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    st.remove("pg/SORVIK.INI");
    if (!c.ini.empty()) st.write_file("pg/SORVIK.INI", crlf(c.ini));
    st.write_file("pg/YAPPLBL.SYS", old_records);
    st.write_file("elsewhere/YAPPLBL.SYS", old_records);
    RunResult r = st.sorvik(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner() + crlf(c.message) + (c.closing_text ? closing() : ""));
    EXPECT_EQ(st.read_file("pg/YAPPLBL.SYS"), old_records);
    EXPECT_EQ(st.read_file("elsewhere/YAPPLBL.SYS"), old_records);
    EXPECT_FALSE(st.exists("pg/YAPPLBL.OLD"));
  }
}

// A configured directory that cannot be walked (mistyped, an unmounted disk,
// a file) would drop every description below it: with descriptions there
// the rebuild stops and the label file stays; without, the run goes on and
// names it.
TEST_F(Sorvik, WalkRootThatCannotBeWalked) {
  st.write_file("files/AREA/F.TXT", "x");
  st.write_file("files/PLAIN", "a file, not a directory");
  const std::string area = record_bytes("D:\\AREA\\F.TXT", "Kept", 9);
  struct Case {
    const char* what;
    const char* root;
    bool records_below;
  } cases[] = {
      {"missing, with descriptions", "D:\\GONE\\", true},
      {"missing, without", "D:\\GONE\\", false},
      {"a file, with descriptions", "D:\\PLAIN\\", true},
      {"a file, without", "D:\\PLAIN\\", false},
      {"drive not mapped, with descriptions", "Z:\\FILES\\", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    st.remove("pg/YAPPLBL.OLD");
    std::string below = record_bytes(std::string(c.root) + "X.ZIP", "Below the root", 9);
    const std::string old_records = area + (c.records_below ? below : "");
    old_file({old_records});
    ini("C:\\", std::string(c.root) + " D:\\AREA", "x");
    RunResult r = run();
    if (c.records_below) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, banner() + crlf(std::string("Error while reading directory ") + c.root +
                                       ", operation aborted.\n\n"));
      EXPECT_EQ(st.read_file("pg/YAPPLBL.SYS"), old_records);
      EXPECT_FALSE(st.exists("pg/YAPPLBL.TMP"));
    } else {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, banner() + crlf(std::string("Warning: directory ") + c.root +
                                       " not found or not readable, left out.\n") + closing());
      EXPECT_EQ(paths_of(new_records()), (std::vector<std::string>{"D:\\AREA\\F.TXT"}));
    }
  }
}

// A configured directory that exists but may not be read is named as a
// missing one is, while a folder below it that cannot be read passes in
// silence (a lost+found only root may enter).
TEST_F(Sorvik, UnreadableWalkRootIsNamed) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  st.write_file("files/AREA/F.TXT", "x");
  st.write_file("files/CLOSED/G.TXT", "x");
  st.write_file("files/AREA/LOCKED/H.TXT", "x");
  chmod(st.path("files/CLOSED").c_str(), 0);
  chmod(st.path("files/AREA/LOCKED").c_str(), 0);
  ini("C:\\", "D:\\CLOSED D:\\AREA", "x");
  RunResult r = run();
  chmod(st.path("files/CLOSED").c_str(), 0755);
  chmod(st.path("files/AREA/LOCKED").c_str(), 0755);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner() + crlf("Warning: directory D:\\CLOSED\\ not found or not readable, left out.\n") +
                       closing());
  EXPECT_EQ(paths_of(new_records()), (std::vector<std::string>{"D:\\AREA\\F.TXT", "D:\\AREA\\LOCKED"}));
}

// Root's YAPPLBL.LCK in a station that belongs to its own user would make
// every later LABEL fail: such a run makes no file and says whom to run as.
TEST_F(Sorvik, RootIsToldToRunAsTheStationsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a folder away";
  st.write_file("files/AREA/F.TXT", "x");
  ini("C:\\", "D:\\AREA", "x");
  ASSERT_EQ(chown(st.pg().c_str(), 65534, 65534), 0);
  RunResult r = run();
  ASSERT_EQ(chown(st.pg().c_str(), 0, 0), 0);
  EXPECT_EQ(r.status, 1);
  const std::string said = r.out.substr(std::min(r.out.size(), banner().size()));
  EXPECT_EQ(said.rfind("Error: C:\\ belongs to ", 0), 0u) << said;
  EXPECT_NE(said.find(": run sorvik as "), std::string::npos) << said;
  for (const char* file : {"pg/YAPPLBL.LCK", "pg/YAPPLBL.SYS", "pg/YAPPLBL.TMP"}) EXPECT_FALSE(st.exists(file)) << file;
}

// --config: the station's file gives the drive table and the PG folder,
// whatever DOS_DRIVES and the working directory say, and every message that
// names a DOS path names its host path too.
TEST_F(Sorvik, StationConfigGivesDrivesAndPgFolder) {
  st.write_file("files/AREA/F.TXT", "x");
  st.write_file("home/station.ini",
                "[station]\nname = TEST\ndrives = C=../station;d=../files\npg = ../station/pg\n"
                "module = /nowhere/brimlo\n[user *]\nareas = D:\\AREA\\\n");
  st.write_file("station/pg/SORVIK.INI", crlf("C:\\PG\\\nD:\\GONE D:\\AREA\nFresh\n"));
  const std::string config = "--config=" + st.path("home/station.ini");
  RunResult r = run({config});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, banner() + crlf("Warning: directory D:\\GONE\\ (" + st.path("files/GONE") +
                                   ") not found or not readable, left out.\n") + closing());
  EXPECT_EQ(parse_records(st.read_file("station/pg/YAPPLBL.SYS")).at(0).path, "D:\\AREA\\F.TXT");
  EXPECT_FALSE(st.exists("pg/YAPPLBL.SYS"));

  // The option before /NEW, as "--config FILE" too.
  r = run({"--config", st.path("home/station.ini"), "/NEW"}, "\r");
  EXPECT_EQ(r.status, 0) << r.out << r.err;

  st.remove("station/pg/SORVIK.INI");
  r = run({config});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner() + crlf("Error: Unable to open SORVIK.INI (" + st.path("station/pg/SORVIK.INI") +
                                   ") file.\n\n"));

  const struct {
    const char* name;
    const char* station;
    const char* says;
  } refused[] = {
      {"no drives", "[station]\npg = .\n", "needs drives"},
      {"no pg", "[station]\ndrives = C=.\n", "needs pg"},
      {"pg missing", "[station]\ndrives = C=.\npg = gone\n", "cannot enter pg"},
      {"drives not a table", "[station]\ndrives = /srv\npg = .\n", "drives is not a table"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    st.write_file("home/bad.ini", c.station);
    r = run({"--config=" + st.path("home/bad.ini")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("sorvik: " + st.path("home/bad.ini") + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  r = run({"--config=" + st.path("home/none.ini")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot be read"), std::string::npos) << r.err;
}

// A directory link back up the tree, or out of the configured directories,
// is listed with its own record but not walked: no loop, nothing from
// outside.  A link to another configured directory is followed.
TEST_F(Sorvik, DirectoryLinksNeverLoopNorLeaveTheWalk) {
  for (const char* f : {"AREA/A.TXT", "AREA/SUB/B.TXT", "OUTSIDE/SECRET.TXT", "OTHER/C.TXT"})
    st.write_file(std::string("files/") + f, "x");
  ASSERT_EQ(symlink("..", st.path("files/AREA/SUB/LOOP").c_str()), 0);
  ASSERT_EQ(symlink("../OUTSIDE", st.path("files/AREA/OUT").c_str()), 0);
  ASSERT_EQ(symlink("../OTHER", st.path("files/AREA/TO_OTHER").c_str()), 0);
  ini("C:\\", "D:\\AREA D:\\OTHER", "x");
  RunResult r = run();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(paths_of(new_records()),
            (std::vector<std::string>{"D:\\AREA\\A.TXT", "D:\\AREA\\OUT", "D:\\AREA\\SUB", "D:\\AREA\\SUB\\B.TXT",
                                      "D:\\AREA\\SUB\\LOOP", "D:\\AREA\\TO_OTHER", "D:\\AREA\\TO_OTHER\\C.TXT",
                                      "D:\\OTHER\\C.TXT"}));
}

// Without a terminal (from cron) the run ends with one summary line on the
// standard error; the standard output keeps the screen's own text.
TEST_F(Sorvik, SummaryLineWithoutATerminal) {
  for (const char* f : {"AREA/KEPT.TXT", "AREA/NEW.TXT", "AREA/SUB/CHANGED.TXT"}) st.write_file(std::string("files/") + f, "x");
  // Padded as LABEL stores them, so that Esc leaves them as they are.
  old_file({record_bytes("D:\\AREA\\KEPT.TXT", padded("Kept"), 9), record_bytes("D:\\AREA\\GONE.TXT", "Gone", 9),
            record_bytes("D:\\AREA\\SUB\\CHANGED.TXT", padded("Before"), 9),
            record_bytes("D:\\AREA\\SUB", padded("Sub"), 9)});
  ini("C:\\", "D:\\AREA", "x");
  // /ALL, in walk order KEPT.TXT, NEW.TXT, SUB, SUB\CHANGED.TXT: Esc keeps
  // the first, F10 at the new one asks nothing more.
  RunResult r = run({"/ALL"}, std::string(kEsc) + kF10);
  ASSERT_EQ(r.status, 0) << r.out;
  std::string err;
  for (char c : r.err)
    if (c != '\r') err += c;
  EXPECT_EQ(err, "sorvik: 2 folders walked, 3 records kept, 1 new, 1 dropped, 0 changed\n");
  // Again: Esc on three, a new text for CHANGED.TXT.
  r = run({"/ALL"}, std::string(kEsc) + kEsc + kEsc + "After\r");
  err.clear();
  for (char c : r.err)
    if (c != '\r') err += c;
  EXPECT_EQ(err, "sorvik: 2 folders walked, 3 records kept, 0 new, 0 dropped, 1 changed\n");
  EXPECT_EQ(r.out.find("sorvik:"), std::string::npos);
}

// The failed final move keeps the label file (the previous one), keeps the
// backup, and leaves the new file where it was written.
TEST_F(Sorvik, FailedMoveKeepsLabelFile) {
  st.set_drives("C=pg;D=files;E=elsewhere");
  st.write_file("files/AREA/F.TXT", "x");
  st.write_file("files/AREA/G.TXT", "x");
  const std::string old_records = record_bytes("D:\\AREA\\F.TXT", "Old label", 9);
  st.write_file("elsewhere/YAPPLBL.SYS", old_records);
  st.write_file("elsewhere/YAPPLBL.OLD", "the one before");
  ini("E:\\", "D:\\AREA", "new");
  RunResult r = run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(st.read_file("elsewhere/YAPPLBL.SYS"), old_records);
  EXPECT_EQ(st.read_file("elsewhere/YAPPLBL.OLD"), old_records);
  std::vector<Record> written = parse_records(st.read_file("pg/YAPPLBL.TMP"));
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].bytes, old_records);
  EXPECT_EQ(written[1].label, "new");
}

// A label file that exists but cannot be read is not taken for a missing one:
// it is reported, never emptied by the creation of a new one.
TEST_F(Sorvik, UnreadableLabelFileIsNotRecreated) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  st.write_file("files/AREA/F.TXT", "x");
  ini("C:\\", "D:\\AREA", "x");
  const std::string old_records = record_bytes("D:\\AREA\\F.TXT", "Old label", 9);
  old_file({old_records});
  chmod(st.path("pg/YAPPLBL.SYS").c_str(), 0200);
  RunResult r = st.sorvik({});
  chmod(st.path("pg/YAPPLBL.SYS").c_str(), 0600);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner() + crlf("Error: Unable to open C:\\YAPPLBL.SYS\n"));
  EXPECT_EQ(st.read_file("pg/YAPPLBL.SYS"), old_records);
}

// The new file cannot be written (a full disk), cannot be created, or the old
// one cannot be read: the message, exit status 1, label file untouched.
TEST_F(Sorvik, FileErrors) {
  st.write_file("files/AREA/F.TXT", "x");
  ini("C:\\", "D:\\AREA", "x");
  const std::string old_records = record_bytes("D:\\AREA\\F.TXT", "Old label", 9);

  // One record fails only when the new file is closed; a hundred fail while
  // they are written.
  for (const char* dirs : {"D:\\AREA", "D:\\AREA;D:\\MANY"}) {
    SCOPED_TRACE(std::string("YAPPLBL.TMP on a full disk, walking ") + dirs);
    for (int i = 0; i < 100; ++i) st.write_file("files/MANY/F" + std::to_string(i), "x");
    ini("C:\\", dirs, "x");
    old_file({old_records});
    ASSERT_EQ(symlink("/dev/full", st.path("pg/YAPPLBL.TMP").c_str()), 0);
    RunResult r = st.sorvik({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner() + crlf("Error while writing the output file YAPPLBL.TMP, operation aborted.\n\n"));
    EXPECT_EQ(st.read_file("pg/YAPPLBL.SYS"), old_records);
    EXPECT_FALSE(st.exists("pg/YAPPLBL.OLD"));
    st.remove("pg/YAPPLBL.TMP");
  }
  ini("C:\\", "D:\\AREA", "x");
  {
    SCOPED_TRACE("YAPPLBL.TMP cannot be created");
    st.make_dir("pg/YAPPLBL.TMP");
    RunResult r = st.sorvik({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner() + crlf("Error: Unable to open YAPPLBL.TMP\n"));
    EXPECT_EQ(st.read_file("pg/YAPPLBL.SYS"), old_records);
    st.remove("pg/YAPPLBL.TMP");
  }
  {
    SCOPED_TRACE("the label file cannot be read");
    // Reading a process's memory at offset 0 fails with an I/O error, on
    // both passes of the search.
    st.remove("pg/YAPPLBL.SYS");
    ASSERT_EQ(symlink("/proc/self/mem", st.path("pg/YAPPLBL.SYS").c_str()), 0);
    RunResult r = st.sorvik({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner() + crlf("Error while reading YAPPLBL.SYS, operation aborted.\n\n"));
    EXPECT_FALSE(st.exists("pg/YAPPLBL.OLD"));
  }
}

}  // namespace

namespace {

// --help and --version answer before anything else: no screen, no
// SORVIK.INI read, no file written, status 0.  Only the exact spellings are
// taken; any other first argument is the run's invalid command.
TEST_F(Sorvik, HelpAndVersionAnswerWithoutARun) {
  ini("C:\\", "D:\\", "x");
  st.write_file("files/A.TXT", "x");
  const struct {
    const char* argument;
    const char* begins;
  } cases[] = {
      {"--help", "Usage: sorvik [--config=FILE] [/NEW | /ALL]"},
      {"--version", "sorvik "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    RunResult r = run({c.argument});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(c.begins, 0), 0u) << r.out;
    EXPECT_FALSE(st.exists("pg/YAPPLBL.SYS"));
  }
  RunResult r = run({"--HELP"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Invalid command: --HELP"), std::string::npos) << r.out;
}

}  // namespace
