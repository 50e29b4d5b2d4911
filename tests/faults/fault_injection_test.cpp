// Failing file calls under the built programs: the preload shim makes one
// chosen open, read, write, flush, close or rename fail on one chosen file,
// and every run must end normally with the answer its failure calls for,
// with YAPPLBL.SYS whole and, unless the run reported success, as it was.
// A second suite lets the C library fail at random (fiu-run) and checks
// the same invariants over many runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "labels/label_file.h"
#include "platform/file_lock.h"
#include "tests/support/station.h"
#include "tests/support/named_cases.h"

namespace {

using station::crlf;
using station::RunResult;

std::string record(const std::string& path, const std::string& label, int32_t stamp) {
  labels::LabelRecord r{};
  std::snprintf(r.path, sizeof r.path, "%s", path.c_str());
  std::snprintf(r.label, sizeof r.label, "%s", label.c_str());
  labels::set_record_stamp(r, stamp);
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

constexpr int32_t kRecent = 2000000000;  // 2033: NEWS 0 and NEWS 30 both see it

// The rebuild over this tree writes the same records but the one of the
// deleted GONE.ZIP, so the old and the new label file differ.
const std::string kOldLabels = record("C:\\README.TXT", "Read me first", kRecent) +
                               record("C:\\GAMES", "Games", kRecent) +
                               record("C:\\GAMES\\CHESS.ZIP", "Chess for two", kRecent) +
                               record("C:\\GAMES\\GONE.ZIP", "Deleted since", kRecent) +
                               record("C:\\GAMES\\SPACE.ZIP", "Space game", kRecent);
const std::string kNewLabels = kOldLabels.substr(0, 3 * 128) + kOldLabels.substr(4 * 128);

std::string fatal(const std::string& message) { return crlf("\n[Brimlo]  error.\n" + message); }
std::string spaced_prompt(const std::string& path) { return crlf("\n\n[Brimlo] " + path + ">\n"); }

// Test names from the cases' own names.
bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Drive C: holds the file area, D: the working directory, so that sorvik's
// label directory and its YAPPLBL.TMP share a drive.
class FaultStation : public station::TempStation {
 public:
  FaultStation() {
    set_env("TZ", "UTC");
    make_dir("c/GAMES");
    write_file("c/README.TXT", "read me\n");
    write_file("c/GAMES/CHESS.ZIP", "chess");
    write_file("c/GAMES/SPACE.ZIP", "space");
    set_drives("C=c;D=pg");
    write_settings("WO=K1ABC\nPR=C:\\\nUS=C:\\\nSY=2\n");
    write_file("pg/K1ABC", crlf("C:\\\n"));
    write_file("pg/SORVIK.INI", crlf("D:\\\nC:\\\nNo description\n"));
    write_file("pg/YAPPLBL.SYS", kOldLabels);
  }

  // One run with the faults in effect; the shim's log tells which fired.
  RunResult run_with(const std::string& faults, const std::string& program, const std::vector<std::string>& args) {
    std::filesystem::remove(path("shim.log"));
    set_env("LD_PRELOAD", IO_SHIM_PATH);
    set_env("IO_SHIM_FAULT", faults);
    set_env("IO_SHIM_LOG", path("shim.log"));
    RunResult r = run(program, args);
    fired = read_file("shim.log");
    return r;
  }

  std::string labels() const { return read_file("pg/YAPPLBL.SYS"); }
  std::string fired;
};

struct BrimloCase {
  const char* name;
  std::vector<std::string> words;  // after the state file name and the flag
  const char* fault;
  int status;
  std::string tail;  // the output ends with it
  const char* also = "";  // and holds this
  bool rebuild_running = false;  // LABEL then writes a whole new file
};

class BrimloFaults : public ::testing::TestWithParam<BrimloCase> {};
// The case's name in test listings, not its bytes.
void PrintTo(const BrimloCase& c, std::ostream* os) { *os << c.name; }

TEST_P(BrimloFaults, AnswersTheFailureAndKeepsTheLabelFile) {
  const BrimloCase& c = GetParam();
  FaultStation st;
  std::vector<std::string> args = {"k1abc", "1"};
  args.insert(args.end(), c.words.begin(), c.words.end());
  dos::FileLock rebuild;
  if (c.rebuild_running) {
    ASSERT_TRUE(rebuild.acquire_host_path(st.path("pg/YAPPLBL.LCK").c_str(), dos::LockSlot::Rebuild, 0));
  }
  RunResult r = st.run_with(c.fault, BRIMLO_UNDER_SHIM, args);

  ASSERT_NE(st.fired.find("fired "), std::string::npos) << "the fault never took effect: " << c.fault;
  EXPECT_EQ(r.status, c.status) << r.out;
  EXPECT_TRUE(ends_with(r.out, c.tail)) << "output:\n" << r.out;
  EXPECT_NE(r.out.find(c.also), std::string::npos) << "output:\n" << r.out;
  EXPECT_EQ(st.labels(), kOldLabels);
  EXPECT_FALSE(st.exists("pg/YAPPLBL.NEW")) << "a failed LABEL left its new file behind";
  // A run that failed keeps the user where they were, and leaves nothing
  // of its own behind.
  EXPECT_EQ(st.read_file("pg/K1ABC"), crlf("C:\\\n"));
  EXPECT_FALSE(st.exists("pg/K1ABC.$$$"));
}

const std::string kNoFiles = crlf("No files\n") + spaced_prompt("C:\\");
const std::string kNoHits = crlf("\nNo files\n") + spaced_prompt("C:\\");

INSTANTIATE_TEST_SUITE_P(
    Reading, BrimloFaults,
    ::testing::Values(
        BrimloCase{"list_without_label_file", {"LIST"}, "open:YAPPLBL.SYS", 1, kNoFiles},
        BrimloCase{"list_every_read_fails", {"LIST"}, "read:YAPPLBL.SYS", 0,
                   crlf("\nError reading YAPPLBL.SYS\n")},
        // An error on the first pass of a lookup that then goes back to the
        // start is cleared by the return and not reported.
        BrimloCase{"list_first_read_fails", {"LIST", "GAMES\\"}, "read:YAPPLBL.SYS:1", 1, spaced_prompt("C:\\"),
                   "Chess for two"},
        BrimloCase{"news_without_label_file", {"NEWS"}, "open:YAPPLBL.SYS", 1, kNoHits},
        // The first read brings the whole small file, the second finds
        // its end: failing that one leaves the hits of the first shown.
        BrimloCase{"news_read_fails_midway", {"NEWS"}, "read:YAPPLBL.SYS:2", 0,
                   fatal("5:Unable to read YAPPLBL.SYS"), "README.TXT"},
        BrimloCase{"find_without_label_file", {"FIND", "ZIP"}, "open:YAPPLBL.SYS", 1, kNoHits},
        BrimloCase{"find_every_read_fails", {"FIND", "space", "/L"}, "read:YAPPLBL.SYS", 0,
                   fatal("5:Unable to read YAPPLBL.SYS")},
        // Reads that deliver pieces of records have not failed: the last
        // record is found whole.
        BrimloCase{"find_reads_come_short", {"FIND", "space", "/L"}, "short:YAPPLBL.SYS", 1, spaced_prompt("C:\\"),
                   "Space game"},
        BrimloCase{"settings_do_not_open", {"LIST"}, "open:USRINFO.DAT", 0, fatal("1:Unable to open USRINFO.DAT")},
        BrimloCase{"state_does_not_open", {"LIST"}, "open:K1ABC", 0, fatal("4:Unable to read temporary files")}),
    CaseName());

INSTANTIATE_TEST_SUITE_P(
    Writing, BrimloFaults,
    ::testing::Values(
        BrimloCase{"label_neither_opens_nor_creates", {"LABEL", "README.TXT", "Text"}, "open:YAPPLBL.SYS", 0,
                   fatal("6:Unable to write YAPPLBL.SYS")},
        BrimloCase{"label_read_fails", {"LABEL", "README.TXT", "Text"}, "read:YAPPLBL.SYS", 0,
                   fatal("6:Unable to write YAPPLBL.SYS")},
        // In place: the journal, its sync and the record itself.
        BrimloCase{"label_journal_write_fails", {"LABEL", "README.TXT", "Text"}, "write:YAPPLBL.LCK", 0,
                   fatal("6:Unable to write YAPPLBL.SYS")},
        BrimloCase{"label_journal_not_on_disk", {"LABEL", "README.TXT", "Text"}, "sync:YAPPLBL.LCK", 0,
                   fatal("6:Unable to write YAPPLBL.SYS")},
        BrimloCase{"label_record_write_fails", {"LABEL", "GAMES\\SPACE.ZIP", "Text"}, "write:YAPPLBL.SYS", 0,
                   fatal("6:Unable to write YAPPLBL.SYS")},
        // While a rebuild runs LABEL writes a whole new file beside the
        // label file and moves it over it: a failure at any step keeps the
        // old file.  The copy reads the rest of the file after the record.
        BrimloCase{"label_read_fails_after_the_first_record", {"LABEL", "GAMES\\SPACE.ZIP", "Text"},
                   "read:YAPPLBL.SYS:2", 0, fatal("6:Unable to write YAPPLBL.SYS"), "", true},
        BrimloCase{"label_write_fails", {"LABEL", "README.TXT", "Text"}, "write:YAPPLBL.NEW", 0,
                   fatal("6:Unable to write YAPPLBL.SYS"), "", true},
        // A full disk at the close: the record never reached the file, so
        // success may not be reported.
        BrimloCase{"label_close_loses_the_record", {"LABEL", "README.TXT", "Text"}, "close:YAPPLBL.NEW", 0,
                   fatal("6:Unable to write YAPPLBL.SYS"), "", true},
        BrimloCase{"label_new_file_not_on_disk", {"LABEL", "README.TXT", "Text"}, "sync:YAPPLBL.NEW", 0,
                   fatal("6:Unable to write YAPPLBL.SYS"), "", true},
        BrimloCase{"label_move_fails", {"LABEL", "README.TXT", "Text"}, "rename:YAPPLBL.NEW", 0,
                   fatal("6:Unable to write YAPPLBL.SYS"), "", true},
        // The state file's new text goes to K1ABC.$$$ beside it first.
        BrimloCase{"cd_state_does_not_open_for_writing", {"CD", "GAMES"}, "open:K1ABC.$$$", 0,
                   fatal("3:Unable to create temporary files")},
        BrimloCase{"cd_state_write_fails", {"CD", "GAMES"}, "write:K1ABC.$$$", 0,
                   fatal("3:Unable to create temporary files")},
        BrimloCase{"cd_state_close_fails", {"CD", "GAMES"}, "close:K1ABC.$$$", 0,
                   fatal("3:Unable to create temporary files")},
        BrimloCase{"cd_state_sync_fails", {"CD", "GAMES"}, "sync:K1ABC.$$$", 0,
                   fatal("3:Unable to create temporary files")},
        BrimloCase{"cd_state_move_fails", {"CD", "GAMES"}, "rename:K1ABC.$$$", 0,
                   fatal("3:Unable to create temporary files")},
        BrimloCase{"drive_change_state_write_fails", {"C:"}, "write:K1ABC.$$$", 0,
                   fatal("3:Unable to create temporary files")}),
    CaseName());

// The search for a file without a record reads to the end of the label
// file: a read that fails after the first block brought every record must
// not turn into an append, for the record may lie in the part not read.
TEST(LabelFaults, AReadErrorAfterSomeRecordsIsNoAppend) {
  FaultStation st;
  st.write_file("c/NEW.TXT", "new");
  RunResult r = st.run_with("read:YAPPLBL.SYS:2", BRIMLO_UNDER_SHIM, {"k1abc", "1", "LABEL", "NEW.TXT", "Text"});
  ASSERT_NE(st.fired.find("fired read YAPPLBL.SYS"), std::string::npos);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(ends_with(r.out, fatal("6:Unable to write YAPPLBL.SYS"))) << r.out;
  EXPECT_EQ(st.labels(), kOldLabels);
}

// LABEL of several files while a rebuild runs, the journal refusing the
// second record: the first file stays set and reported, as a run that
// updates the file once per entry leaves it, and the run ends with the
// answer for a label file it cannot write.
TEST(LabelFaults, AJournalThatRefusesAFileInTheMiddleKeepsThoseBefore) {
  FaultStation st;
  st.write_file("c/GAMES/NEW.ZIP", "new");
  dos::FileLock rebuild;
  ASSERT_TRUE(rebuild.acquire_host_path(st.path("pg/YAPPLBL.LCK").c_str(), dos::LockSlot::Rebuild, 0));
  RunResult r = st.run_with("write:YAPPLBL.JNL:2", BRIMLO_UNDER_SHIM, {"k1abc", "1", "LABEL", "GAMES\\*.ZIP", "Text"});
  ASSERT_NE(st.fired.find("fired write YAPPLBL.JNL"), std::string::npos);
  const std::string label = "Text" + std::string(35, ' ');
  EXPECT_EQ(r.out, crlf("\nSet file: C:\\GAMES\\CHESS.ZIP\nto label: " + label + "\n") +
                       fatal("6:Unable to write YAPPLBL.SYS"));
  std::string after = st.labels();
  ASSERT_EQ(after.size(), kOldLabels.size());
  EXPECT_EQ(after.substr(0, 2 * 128 + 80), kOldLabels.substr(0, 2 * 128 + 80));
  EXPECT_EQ(after.substr(2 * 128 + 80, 40), label + '\0');
  EXPECT_EQ(after.substr(3 * 128), kOldLabels.substr(3 * 128));
  EXPECT_EQ(st.read_file("pg/YAPPLBL.JNL").substr(0, 128), after.substr(2 * 128, 128));
  EXPECT_FALSE(st.exists("pg/YAPPLBL.NEW"));
}

// LABEL's update may fail to open the existing file for a moment (a busy
// share, a descriptor limit).  Creating it afresh then would throw every
// label away: the file must keep its records, whatever the reply.
TEST(LabelFaults, AFailedUpdateOpenNeverEmptiesTheFile) {
  FaultStation st;
  RunResult r = st.run_with("open:YAPPLBL.SYS:1", BRIMLO_UNDER_SHIM, {"k1abc", "1", "LABEL", "README.TXT", "New", "text"});
  ASSERT_NE(st.fired.find("fired open YAPPLBL.SYS"), std::string::npos);
  std::string after = st.labels();
  if (r.status == 0) {
    EXPECT_TRUE(ends_with(r.out, fatal("6:Unable to write YAPPLBL.SYS"))) << r.out;
    EXPECT_EQ(after, kOldLabels);
  } else {
    ASSERT_EQ(after.size(), kOldLabels.size()) << "records lost";
    EXPECT_EQ(after.substr(128), kOldLabels.substr(128));
  }
}

struct SorvikCase {
  const char* name;
  const char* fault;
  int status;
  std::string message;  // on standard output
};

class SorvikFaults : public ::testing::TestWithParam<SorvikCase> {};
void PrintTo(const SorvikCase& c, std::ostream* os) { *os << c.name; }

// Every failure of the rebuild leaves the label file as it was; the run
// that reports success has replaced it whole.
TEST_P(SorvikFaults, ReportsTheFailureAndNeverLosesTheLabelFile) {
  const SorvikCase& c = GetParam();
  FaultStation st;
  st.write_file("pg/YAPPLBL.OLD", record("C:\\OLDER", "From the run before", 1));
  RunResult r = st.run_with(c.fault, SORVIK_DYNAMIC_EXE, {});

  ASSERT_NE(st.fired.find("fired "), std::string::npos) << "the fault never took effect: " << c.fault;
  EXPECT_EQ(r.status, c.status) << r.out;
  EXPECT_NE(r.out.find(c.message), std::string::npos) << "output:\n" << r.out;
  ASSERT_TRUE(st.exists("pg/YAPPLBL.SYS")) << "the label file is gone";
  EXPECT_EQ(st.labels(), c.status == 0 ? kNewLabels : kOldLabels);
  if (c.status != 0) {
    EXPECT_EQ(r.out.find("All done."), std::string::npos);
  }
  // What a failed run made goes with it; only a complete new file that
  // could not be moved stays, for the operator to move by hand.
  EXPECT_EQ(st.exists("pg/YAPPLBL.TMP"), std::string(c.name) == "final_move_fails") << c.name;
}

// The label directory cannot be synced after the move: the new file is in
// place but not known to be on the disk, and the run says so.
TEST(SorvikFaultsAfterTheMove, AnUnsyncedDirectoryIsReported) {
  FaultStation st;
  RunResult r = st.run_with("sync:PG", SORVIK_DYNAMIC_EXE, {});
  ASSERT_NE(st.fired.find("fired sync pg"), std::string::npos) << st.fired;
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(crlf("Error: Unable to put D:\\YAPPLBL.SYS on the disk\n")), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("All done."), std::string::npos);
  EXPECT_EQ(st.labels(), kNewLabels);
}

INSTANTIATE_TEST_SUITE_P(
    Rebuild, SorvikFaults,
    ::testing::Values(
        SorvikCase{"config_does_not_open", "open:SORVIK.INI", 1, crlf("Error: Unable to open SORVIK.INI file.\n\n")},
        SorvikCase{"config_read_fails", "read:SORVIK.INI", 1, crlf("Error while reading SORVIK.INI file.\n\n")},
        SorvikCase{"label_file_neither_opens_nor_creates", "open:YAPPLBL.SYS", 1,
                   crlf("Error: Unable to open D:\\YAPPLBL.SYS\n")},
        // The label file exists, so a failed open must not create it anew.
        SorvikCase{"label_file_open_fails_once", "open:YAPPLBL.SYS:1", 1,
                   crlf("Error: Unable to open D:\\YAPPLBL.SYS\n")},
        SorvikCase{"label_file_every_read_fails", "read:YAPPLBL.SYS", 1,
                   crlf("Error while reading YAPPLBL.SYS, operation aborted.\n\n")},
        // The first pass fails, the return to the start clears the error.
        SorvikCase{"label_file_first_read_fails", "read:YAPPLBL.SYS:1", 0, ""},
        // Reads that deliver less than they asked for have not failed: the
        // rest is read, down to the last record, whose label is kept.
        SorvikCase{"label_file_reads_come_short", "short:YAPPLBL.SYS", 0, ""},
        SorvikCase{"output_does_not_open", "open:YAPPLBL.TMP", 1, crlf("Error: Unable to open YAPPLBL.TMP\n")},
        SorvikCase{"output_write_fails", "write:YAPPLBL.TMP", 1,
                   crlf("Error while writing the output file YAPPLBL.TMP, operation aborted.\n\n")},
        SorvikCase{"output_flush_fails", "flush:YAPPLBL.TMP", 1,
                   crlf("Error while writing the output file YAPPLBL.TMP, operation aborted.\n\n")},
        SorvikCase{"output_close_loses_records", "close:YAPPLBL.TMP", 1,
                   crlf("Error while writing the output file YAPPLBL.TMP, operation aborted.\n\n")},
        // The new file never reached the disk: it may not replace the old.
        SorvikCase{"output_not_on_disk", "sync:YAPPLBL.TMP", 1,
                   crlf("Error while writing the output file YAPPLBL.TMP, operation aborted.\n\n")},
        SorvikCase{"final_move_fails", "rename:YAPPLBL.TMP", 1,
                   crlf("Error: Unable to move YAPPLBL.TMP to D:\\YAPPLBL.SYS\n")},
        SorvikCase{"old_copy_cannot_be_deleted", "delete:YAPPLBL.OLD", 0, ""},
        // A directory of the tree that cannot be read would drop every
        // description below it: the rebuild stops instead.
        SorvikCase{"subdirectory_cannot_be_read", "open:GAMES", 1,
                   crlf("Error while reading directory C:\\GAMES\\, operation aborted.\n\n")}),
    CaseName());

// A directory that cannot be read but has no descriptions below it (a
// lost+found that only root may enter) is passed over: nothing is lost.
TEST(SorvikUnreadableDirectory, WithoutDescriptionsBelowItIsPassedOver) {
  FaultStation st;
  const std::string labels = record("C:\\README.TXT", "Read me first", kRecent) + record("C:\\GAMES", "Games", kRecent);
  st.write_file("pg/YAPPLBL.SYS", labels);
  RunResult r = st.run_with("open:GAMES", SORVIK_DYNAMIC_EXE, {});

  ASSERT_NE(st.fired.find("fired "), std::string::npos) << "the fault never took effect";
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
  EXPECT_EQ(st.labels(), labels);
}

// ---- random failures of the C library's file calls (Debian's fiu-run) ----

constexpr const char* kFiuRun = "/usr/bin/fiu-run";

// Every file call but fclose: fiu's failing fclose leaves the stream open,
// and the C library then writes its buffer at exit after all, which no
// real failure does.  The shim's close fault above stands for it.
const char* const kFiuPoints[] = {
    "posix/io/oc/open",   "posix/io/rw/*",        "posix/io/dir/*",     "posix/io/stat/*",
    "posix/io/sync/*",    "posix/stdio/oc/fopen", "posix/stdio/rw/*",   "posix/stdio/gp/*",
    "posix/stdio/sp/*",   "posix/stdio/seek/*",   "posix/stdio/fflush", "posix/stdio/remove",
    "posix/stdio/error/*"};

struct SweepCase {
  const char* name;
  bool sorvik;
  std::vector<std::string> words;
};

class RandomFaults : public ::testing::TestWithParam<SweepCase> {};
void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

// Each run fails the file calls of kFiuPoints at random.  Whatever
// fails: the program ends by itself with one of its statuses, the label
// file is whole and either the old or the new one, and a run that reports
// a failure has left the old one.
TEST_P(RandomFaults, NoCrashAndTheLabelFileOldOrNew) {
  if (!std::filesystem::exists(kFiuRun)) GTEST_SKIP() << "fiu-utils is not installed";
  const SweepCase& c = GetParam();
  // Low odds per call, so that runs get past the settings and the state
  // file and fail in the middle of the work as often as at its start.
  const char* const probabilities[] = {"0.01", "0.03", "0.1"};
  constexpr int kRuns = 90;
  for (int i = 0; i < kRuns; ++i) {
    FaultStation st;
    std::string probability = probabilities[i % 3];
    std::vector<std::string> args = {"-x", "-f", ""};
    for (const char* point : kFiuPoints) {
      args.push_back("-c");
      args.push_back(std::string("enable_random name=") + point + ",probability=" + probability);
    }
    std::string new_labels = kOldLabels;
    if (c.sorvik) {
      args.push_back(SORVIK_DYNAMIC_EXE);
      new_labels = kNewLabels;
    } else {
      args.push_back(BRIMLO_UNDER_SHIM);
      args.push_back("k1abc");
      args.push_back("1");
      args.insert(args.end(), c.words.begin(), c.words.end());
    }
    RunResult r = st.run(kFiuRun, args);
    std::string after = st.labels();
    auto which = [&](const std::string& bytes) {
      return bytes == kOldLabels ? std::string("the old file")
                                 : bytes == new_labels ? std::string("the new file")
                                                       : std::to_string(bytes.size()) + " other bytes";
    };
    SCOPED_TRACE(std::string(c.name) + " run " + std::to_string(i) + ": status " + std::to_string(r.status) +
                 ", label file: " + which(after) + ", output:\n" + r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0));

    ASSERT_TRUE(r.status == 0 || r.status == 1) << "status " << r.status;
    ASSERT_TRUE(st.exists("pg/YAPPLBL.SYS")) << "the label file is gone";
    ASSERT_EQ(after.size() % 128, 0u) << "torn label file";
    if (c.words.size() > 0 && c.words[0] == "LABEL") {
      // Set in place: the record of README.TXT changes, nothing else.
      ASSERT_TRUE(after.size() == kOldLabels.size() && after.substr(128) == kOldLabels.substr(128))
          << "records lost or changed";
      if (r.status == 0) {
        ASSERT_TRUE(after == kOldLabels) << "a failed LABEL changed the file";
      }
    } else if (c.sorvik) {
      if (r.status != 0 && after == kOldLabels) continue;  // a failed rebuild keeps the old file
      if (r.status != 0) {
        // Only the directory's sync can fail after the move: what the run
        // wrote is then in place, as after a success.  The run says so, but
        // the write of that line may fail as well, so the label file shows
        // that the move was made, and no other error may have come before.
        std::string said = r.out;
        const std::string unsynced = "Error: Unable to put D:\\YAPPLBL.SYS on the disk";
        if (size_t line = said.find(unsynced); line != std::string::npos) said.erase(line, unsynced.size());
        ASSERT_EQ(said.find("Error"), std::string::npos) << "a failed rebuild changed the label file";
      }
      // A directory whose own look-up fails reads as missing and yields no
      // entries, so a rebuild that succeeds may lack the records below it;
      // what it wrote are whole records of the new file, in walk order.
      size_t at = 0;
      for (size_t k = 0; k < after.size(); k += 128) {
        at = new_labels.find(after.substr(k, 128), at);
        ASSERT_TRUE(at != std::string::npos && at % 128 == 0) << "record " << k / 128 << " is no record of the walk";
        at += 128;
      }
    } else {
      ASSERT_TRUE(after == kOldLabels) << "a reading command changed the label file";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sweep, RandomFaults,
                         ::testing::Values(SweepCase{"label", false, {"LABEL", "README.TXT", "New", "text"}},
                                           SweepCase{"list", false, {"LIST", "GAMES\\"}},
                                           SweepCase{"news", false, {"NEWS"}},
                                           SweepCase{"find", false, {"FIND", "ZIP"}},
                                           SweepCase{"cd", false, {"CD", "GAMES"}},
                                           SweepCase{"rebuild", true, {}}),
                         CaseName());

}  // namespace
