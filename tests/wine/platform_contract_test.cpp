// One transcript of DOS file services for both implementations: the probe
// (platform_probe.cpp) built natively runs here in every build, and the
// Wine lane runs the same cases against the probe built for Win32
// (STATION_PROBE), so the two platform layers cannot drift apart on
// directory searches, attributes, DOS chdir, renames and bare names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "tests/support/station.h"

namespace {

using station::crlf;
using station::TempStation;

std::string probe() {
  const char* other = std::getenv("STATION_PROBE");
  return other && *other ? other : PLATFORM_PROBE_EXE;
}

constexpr long long kStamp = 1700000000;  // 2023-11-14

// D: holds every kind of entry; C: is empty; the probe runs in pg/, on no
// drive.
class PlatformContract : public ::testing::Test {
 protected:
  void SetUp() override {
    st.set_drives("C=c;D=d");
    st.make_dir("c");
    st.write_file("d/A.TXT", "aaa");
    st.write_file("d/b.txt", "bb");
    st.write_file("d/.HID", "h");
    st.write_file("d/RO.TXT", "r");
    st.write_file("d/README", "x");
    st.write_file("d/twin.txt", "1");
    st.write_file("d/TWIN.TXT", "22");  // twins in case: one is listed
    st.write_file("d/SUB/IN.TXT", "in");
    chmod(st.path("d/RO.TXT").c_str(), 0444);
    for (const char* name : {"A.TXT", "b.txt", ".HID", "RO.TXT", "README", "twin.txt", "TWIN.TXT",
                             "SUB/IN.TXT", "SUB", ""})
      st.set_mtime(std::string("d/") + name, kStamp);
  }
  std::string run(const std::vector<std::string>& steps) {
    station::RunResult r = st.run(probe(), steps);
    EXPECT_EQ(r.status, 0);
    return r.out;
  }
  TempStation st;
};

TEST_F(PlatformContract, SearchesFollowTheDosRules) {
  EXPECT_EQ(run({"find", "D:\\*.*", "10", "find", "D:\\*.*", "02", "find", "d:/sub/*.*", "10",
                 "find", "D:\\*", "0", "find", "D:\\README.*", "0", "find", "D:\\?.TXT", "20",
                 "find", "D:\\SUB\\IN.TXT", "0", "find", "D:\\NOPE.*", "0", "find", "E:\\*.*", "10", "find", "D:\\*.*", "08"}),
            crlf("find D:\\*.*: A.TXT/20/3 B.TXT/20/2 README/20/1 RO.TXT/21/1 SUB/10/0 TWIN.TXT/20/2\n"
                 "find D:\\*.*: .HID/22/1 A.TXT/20/3 B.TXT/20/2 README/20/1 RO.TXT/21/1 TWIN.TXT/20/2\n"
                 "find d:/sub/*.*: ./10/0 ../10/0 IN.TXT/20/2\n"
                 "find D:\\*: README/20/1\n"
                 "find D:\\README.*: README/20/1\n"
                 "find D:\\?.TXT: A.TXT/20/3 B.TXT/20/2\n"
                 "find D:\\SUB\\IN.TXT: IN.TXT/20/2\n"
                 "find D:\\NOPE.*: none\n"
                 "find E:\\*.*: none\n"
                 "find D:\\*.*: none\n"));  // the volume label alone
}

TEST_F(PlatformContract, DatesAndAttributes) {
  char words[32];
  std::snprintf(words, sizeof words, "%04X %04X", dos::dos_date_word(kStamp), dos::dos_time_word(kStamp));
  EXPECT_EQ(run({"when", "D:\\A.TXT", "when", "D:\\SUB", "attr", "D:\\", "attr", "D:\\RO.TXT", "attr",
                 "d:\\.hid", "attr", "D:\\SUB\\", "attr", "D:\\NOPE", "attr", "E:\\X", "attr", "D:\\A*.TXT"}),
            crlf(std::string("when D:\\A.TXT: ") + words + "\nwhen D:\\SUB: " + words +
                 "\n"
                 "attr D:\\: 10\n"
                 "attr D:\\RO.TXT: 21\n"
                 "attr d:\\.hid: 22\n"
                 "attr D:\\SUB\\: 10\n"
                 "attr D:\\NOPE: no\n"
                 "attr E:\\X: no\n"
                 "attr D:\\A*.TXT: no\n"));
}

TEST_F(PlatformContract, DriveAndDirectoryChanges) {
  // A chdir with a letter changes that drive's directory, not the drive.
  EXPECT_EQ(run({"dir", "3", "cd", "D:\\SUB", "dir", "3", "drive", "3", "cd", "..", "dir", "3", "cd",
                 "sub", "cd", "NOPE", "cd", "D:\\A.TXT", "cd", "E:\\", "drive", "4", "dir", "3", "dir", "4"}),
            crlf("dir 3: [\\] current 2\n"
                 "cd D:\\SUB: ok\n"
                 "dir 3: [\\SUB] current 2\n"
                 "drive 3: ok\n"
                 "cd ..: ok\n"
                 "dir 3: [\\] current 3\n"
                 "cd sub: ok\n"
                 "cd NOPE: no\n"
                 "cd D:\\A.TXT: no\n"
                 "cd E:\\: no\n"
                 "drive 4: no\n"
                 "dir 3: [\\SUB] current 3\n"
                 "dir 4: [] current 3\n"));
}

TEST_F(PlatformContract, RenamesLinksAndDeletes) {
  EXPECT_EQ(run({"rename", "D:\\A.TXT", "D:\\B.TXT", "rename", "D:\\A.TXT", "C:\\A.TXT", "rename",
                 "D:\\A.TXT", "D:\\C.TXT", "replace", "D:\\C.TXT", "D:\\B.TXT", "replace", "D:\\C.TXT",
                 "D:\\B.TXT", "replace", "D:\\B.TXT", "D:\\SUB", "link", "D:\\B.TXT", "D:\\SUB\\L.TXT",
                 "link", "D:\\B.TXT", "D:\\SUB\\L.TXT", "delete", "D:\\RO.TXT", "delete", "D:\\SUB",
                 "delete", "D:\\SUB\\L.TXT", "delete", "D:\\SUB\\L.TXT"}),
            crlf("rename D:\\A.TXT D:\\B.TXT: no\n"  // DOS never replaces
                 "rename D:\\A.TXT C:\\A.TXT: no\n"  // nor moves between drives
                 "rename D:\\A.TXT D:\\C.TXT: ok\n"
                 "replace D:\\C.TXT D:\\B.TXT: ok\n"
                 "replace D:\\C.TXT D:\\B.TXT: no\n"
                 "replace D:\\B.TXT D:\\SUB: no\n"
                 "link D:\\B.TXT D:\\SUB\\L.TXT: ok\n"
                 "link D:\\B.TXT D:\\SUB\\L.TXT: no\n"
                 "delete D:\\RO.TXT: no\n"
                 "delete D:\\SUB: no\n"
                 "delete D:\\SUB\\L.TXT: ok\n"
                 "delete D:\\SUB\\L.TXT: no\n"));
  EXPECT_EQ(st.read_file("d/b.txt"), "aaa");  // the host's name is kept
  EXPECT_FALSE(st.exists("d/A.TXT"));
  EXPECT_TRUE(st.exists("d/RO.TXT"));
}

TEST_F(PlatformContract, BareNamesStayInTheWorkingDirectory) {
  // Whatever drive and directory are current, and in DOS text mode.
  EXPECT_EQ(run({"drive", "3", "cd", "D:\\SUB", "create", "NEW.TXT", "read", "new.txt", "rename",
                 "NEW.TXT", "D:\\NEW.TXT", "find", "NEW.*", "0"}),
            crlf("drive 3: ok\n"
                 "cd D:\\SUB: ok\n"
                 "create NEW.TXT: ok\n"
                 "read new.txt: made\n"
                 "rename NEW.TXT D:\\NEW.TXT: no\n"
                 "find NEW.*: NEW.TXT/20/6\n"));
  EXPECT_EQ(st.read_file("pg/NEW.TXT"), "made\r\n");
  EXPECT_FALSE(st.exists("d/SUB/NEW.TXT"));
}

}  // namespace
