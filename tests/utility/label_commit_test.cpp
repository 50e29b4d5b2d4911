// The label file under many writers at once: LABEL runs from many users
// while the operator's sorvik rebuilds, with the real programs over a real
// station.  Drive D: is the working directory pg/ (also sorvik's label
// directory), drive E: the file area; C: is left alone, so that the Wine
// lane can run the programs side by side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_files.h"
#include "tests/support/station.h"
#include "utility/label_commit.h"

namespace {

using station::crlf;
using station::RunResult;

std::string record_bytes(const std::string& path, const std::string& label) {
  std::string bytes(128, '\0');
  bytes.replace(0, path.size(), path);
  bytes.replace(80, label.size(), label);
  return bytes;
}

// path -> labels of its records, checking that the file is whole: records
// only, each path and label a terminated text.
std::map<std::string, std::vector<std::string>> records_of(const std::string& file) {
  std::map<std::string, std::vector<std::string>> records;
  EXPECT_EQ(file.size() % 128, 0u) << "torn label file";
  for (size_t at = 0; at + 128 <= file.size(); at += 128) {
    const char* r = file.data() + at;
    EXPECT_NE(std::memchr(r, '\0', 80), nullptr) << "record " << at / 128 << ": path without its end";
    EXPECT_NE(std::memchr(r + 80, '\0', 40), nullptr) << "record " << at / 128 << ": label without its end";
    EXPECT_EQ(r[0], 'E') << "record " << at / 128 << " is no record of the area";
    records[std::string(r)].push_back(std::string(r + 80, strnlen(r + 80, 40)));
  }
  return records;
}

std::string pad39(const std::string& text) { return text + std::string(39 - text.size(), ' '); }

bool wait_until(const std::function<bool()>& ready) {
  for (int i = 0; i < 2000; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Under the Wine lane each program start costs far more: fewer of them.
bool under_wine() {
  const char* runner = std::getenv("STATION_RUNNER");
  return runner && *runner;
}

class LabelStation : public station::TempStation {
 public:
  LabelStation() {
    set_env("TZ", "UTC");
    set_drives("D=pg;E=files");
    make_dir("files/AREA");
    write_settings("US=E:\\\nPR=D:\\\nSY=2\n");
    write_file("pg/K1ABC", crlf("E:\\AREA\\\n"));
    write_file("pg/SORVIK.INI", crlf("D:\\\nE:\\AREA\\\nDefault\n"));
  }
  Started label(const std::string& name, const std::string& text) const {
    return start(brimlo_program(), {"k1abc", "1", "LABEL", name, text});
  }
  std::map<std::string, std::vector<std::string>> records() const { return records_of(read_file("pg/YAPPLBL.SYS")); }
};

// The commit's merge on its own: per path (letter case aside) the latest
// journal record wins, replaces label and stamp of every copy in the new
// file and keeps the walk's path and reserved bytes; a path the new file
// lacks is appended; a path the operator set keeps the operator's text.
TEST(TakeInJournal, LatestLabelPerPathReplacesEveryCopyOrIsAppended) {
  namespace fs = std::filesystem;
  const fs::path previous = fs::current_path();
  std::string dir = (fs::temp_directory_path() / "commit.XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  fs::current_path(dir);
  dos::init_platform();

  auto with_reserved = [](std::string bytes, const std::string& reserved) { return bytes.replace(124, 4, reserved); };
  const std::string walked = with_reserved(record_bytes("E:\\A", "walk a"), "KEEP") + record_bytes("E:\\B", "walk b") +
                             with_reserved(record_bytes("e:\\a", "walk a again"), "TWO!") +
                             record_bytes("E:\\OP", "operator");
  {
    std::ofstream journal("YAPPLBL.JNL", std::ios::binary);
    journal << record_bytes("E:\\A", "first") << record_bytes("E:\\NEW", "added") << record_bytes("E:\\A", "latest")
            << record_bytes("E:\\OP", "user");
  }
  FILE* output = std::tmpfile();
  ASSERT_NE(output, nullptr);
  std::fwrite(walked.data(), 1, walked.size(), output);
  sorvik::MergeCounts counts;
  EXPECT_TRUE(sorvik::take_in_journal(output, "YAPPLBL.JNL", {"E:\\OP"}, counts));
  std::string after(5 * 128, '\0');
  std::rewind(output);
  after.resize(std::fread(after.data(), 1, after.size(), output));
  std::fclose(output);
  fs::current_path(previous);
  fs::remove_all(dir);

  EXPECT_EQ(after, with_reserved(record_bytes("E:\\A", "latest"), "KEEP") + record_bytes("E:\\B", "walk b") +
                       with_reserved(record_bytes("e:\\a", "latest"), "TWO!") + record_bytes("E:\\OP", "operator") +
                       record_bytes("E:\\NEW", "added"));
  EXPECT_EQ(counts.changed, 2);
  EXPECT_EQ(counts.added, 1);
}

// A sorvik that waits for its operator: its keys come from a FIFO opened
// here first, so that the program's own open does not wait for a writer.
// The program sees the end of its keys, which acts as F10, at finish(), or
// when a test stops early: no rebuild is left waiting.
class WaitingRebuild {
 public:
  WaitingRebuild(const station::TempStation& st, const std::vector<std::string>& args) : st_(st) {
    const std::string fifo = st.path("keys");
    if (mkfifo(fifo.c_str(), 0600) == 0) fd_ = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ >= 0) started_ = st.start(st.sorvik_program(), args, fifo);
  }
  ~WaitingRebuild() {
    if (started_.pid > 0) finish();
  }
  WaitingRebuild(const WaitingRebuild&) = delete;
  WaitingRebuild& operator=(const WaitingRebuild&) = delete;
  bool running() const { return started_.pid > 0; }
  bool type(const std::string& keys) const {
    return write(fd_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  }
  RunResult finish() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    RunResult result = st_.finish(started_);
    started_.pid = -1;
    return result;
  }

 private:
  const station::TempStation& st_;
  int fd_ = -1;
  station::TempStation::Started started_;
};

// A rebuild that waits for its operator while users set labels: at its
// commit it takes in every label set meanwhile, but where the operator
// typed a label in this run, the operator's text stands.
TEST(LabelDuringRebuild, IsTakenInAndTheOperatorsOwnEditWins) {
  LabelStation st;
  for (const char* f : {"F1.TXT", "F2.TXT", "N3.TXT"}) st.write_file(std::string("files/AREA/") + f, "x");
  st.write_file("pg/YAPPLBL.SYS", record_bytes("E:\\AREA\\F1.TXT", "Old one") + record_bytes("E:\\AREA\\F2.TXT", "Old two"));
  // /NEW asks about N3.TXT, the one new file, and waits for keys there.
  WaitingRebuild rebuild(st, {"/NEW"});
  ASSERT_TRUE(rebuild.running());
  ASSERT_TRUE(wait_until([&] { return st.exists("pg/YAPPLBL.TMP"); })) << "the rebuild never started";

  for (auto [name, text] : {std::pair{"F2.TXT", "User two"}, {"N3.TXT", "User three"}, {"LATE.TXT", "User late"}}) {
    if (std::string(name) == "LATE.TXT") st.write_file("files/AREA/LATE.TXT", "x");
    RunResult r = st.finish(st.label(name, text));
    ASSERT_NE(r.out.find(std::string("Set file: E:\\AREA\\") + name), std::string::npos) << r.out;
  }
  ASSERT_TRUE(rebuild.type("Operator three\r"));
  RunResult done = rebuild.finish();
  ASSERT_EQ(done.status, 0) << done.out;

  auto records = st.records();
  using Labels = std::vector<std::string>;
  EXPECT_EQ(records["E:\\AREA\\F1.TXT"], Labels{"Old one"});
  EXPECT_EQ(records["E:\\AREA\\F2.TXT"], Labels{pad39("User two ")});
  EXPECT_EQ(records["E:\\AREA\\N3.TXT"], Labels{"Operator three"});
  // Made after the walk passed its directory, labelled before the commit.
  EXPECT_EQ(records["E:\\AREA\\LATE.TXT"], Labels{pad39("User late ")});
  EXPECT_EQ(records.size(), 4u);
  EXPECT_EQ(st.read_file("pg/YAPPLBL.JNL"), "") << "the journal outlived the commit";
}

// A second sorvik while one runs refuses at once and leaves the first one's
// YAPPLBL.TMP alone; the first one's rebuild is whole.
TEST(SecondRebuild, RefusesAndNeverTouchesTheFirstOnesFile) {
  LabelStation st;
  for (const char* f : {"A.TXT", "B.TXT"}) st.write_file(std::string("files/AREA/") + f, "x");
  WaitingRebuild first(st, {"/NEW"});
  ASSERT_TRUE(first.running());
  ASSERT_TRUE(wait_until([&] { return st.exists("pg/YAPPLBL.TMP"); }));

  RunResult second = st.sorvik({});
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.out.find(crlf("Error: D:\\YAPPLBL.SYS is being rebuilt by another sorvik run.\n\n")),
            std::string::npos)
      << second.out;
  EXPECT_TRUE(st.exists("pg/YAPPLBL.TMP")) << "the second run touched the first one's file";

  RunResult done = first.finish();
  EXPECT_EQ(done.status, 0) << done.out;
  auto records = st.records();
  EXPECT_EQ(records.size(), 2u);
}

// Run from a directory that is not its label directory, a rebuild guards its
// YAPPLBL.TMP there too: another rebuild started from the same place for
// another label directory refuses rather than share the file.
TEST(SecondRebuild, FromTheSameDirectoryForAnotherLabelDirectoryRefuses) {
  LabelStation st;
  st.set_drives("D=" + st.path() + ";E=files");  // absolute: the Wine lane runs it side by side
  st.make_dir("LA");
  st.make_dir("LB");
  st.write_file("files/AREA/A.TXT", "x");
  st.write_file("pg/SORVIK.INI", crlf("D:\\LA\\\nE:\\AREA\\\nDefault\n"));
  WaitingRebuild first(st, {"/NEW"});
  ASSERT_TRUE(first.running());
  ASSERT_TRUE(wait_until([&] { return st.exists("pg/YAPPLBL.TMP"); }));

  st.write_file("pg/SORVIK.INI", crlf("D:\\LB\\\nE:\\AREA\\\nDefault\n"));
  RunResult second = st.sorvik({});
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.out.find(crlf("Error: YAPPLBL.TMP is in use by another sorvik run.\n\n")), std::string::npos)
      << second.out;
  EXPECT_FALSE(st.exists("LB/YAPPLBL.SYS"));

  RunResult done = first.finish();
  EXPECT_EQ(done.status, 0) << done.out;
  EXPECT_EQ(records_of(st.read_file("LA/YAPPLBL.SYS")).size(), 1u);
}

// Many users label at once while rebuilds run: every label reported set is
// in the file exactly once, and the file is whole throughout.
TEST(LabelStress, EveryReportedLabelSurvivesWritersAndRebuilds) {
  LabelStation st;
  const int users = under_wine() ? 4 : 10;
  const int rounds = under_wine() ? 3 : 10;
  for (int u = 0; u < users; ++u)
    for (int k = 0; k < rounds; ++k) st.write_file("files/AREA/U" + std::to_string(u) + "K" + std::to_string(k), "x");

  std::map<std::string, std::string> reported;  // path -> label
  int rebuilds_done = 0, rebuilds_refused = 0;
  for (int k = 0; k < rounds; ++k) {
    std::vector<std::pair<std::string, station::TempStation::Started>> labels;
    std::vector<station::TempStation::Started> rebuilds;
    // The first round's writers race to create the label file; then two
    // rebuilds at once in every other round, one in the others.
    for (int s = 0; k > 0 && s < 1 + k % 2; ++s) rebuilds.push_back(st.start(st.sorvik_program(), {}));
    for (int u = 0; u < users; ++u) {
      std::string name = "U" + std::to_string(u) + "K" + std::to_string(k);
      labels.emplace_back(name, st.label(name, "L" + name));
    }
    for (auto& [name, started] : labels) {
      RunResult r = st.finish(started);
      std::string path = "E:\\AREA\\" + name;
      if (r.out.find("Set file: " + path + "\r\n") != std::string::npos) reported[path] = pad39("L" + name + " ");
    }
    for (auto& started : rebuilds) {
      RunResult r = st.finish(started);
      ASSERT_TRUE(r.status == 0 || r.status == 1) << r.out;
      if (r.status == 0) ++rebuilds_done;
      else {
        ++rebuilds_refused;
        EXPECT_NE(r.out.find("is being rebuilt by another sorvik run."), std::string::npos) << r.out;
      }
    }
    records_of(st.read_file("pg/YAPPLBL.SYS"));
  }
  EXPECT_GT(rebuilds_done, 0);
  EXPECT_EQ(static_cast<int>(reported.size()), users * rounds) << "LABELs failed under the lock";

  auto records = st.records();
  for (const auto& [path, label] : reported) {
    ASSERT_EQ(records[path].size(), 1u) << path;
    EXPECT_EQ(records[path][0], label) << path;
  }
  EXPECT_FALSE(st.exists("pg/YAPPLBL.NEW"));
  RecordProperty("rebuilds_refused", rebuilds_refused);
}

}  // namespace
