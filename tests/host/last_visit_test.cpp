// "New since your last visit" through the built station-host.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "tests/host/front_fixture.h"

namespace {

using front_test::FrontStation;
using front_test::Link;
using front_test::node_args;
using front_test::prompt;

// Builds one 128-byte record: the path from offset 0, the label from 80, the time in the four
// bytes from 120, zero bytes in the gaps. Each replace swaps equally many bytes, so the length
// holds as long as a path fits in 80 bytes and a label in 40.
std::string record(const std::string& path, const std::string& label, long long stamp) {
  std::string bytes(128, '\0');
  bytes.replace(0, path.size(), path);
  bytes.replace(80, label.size(), label);
  // Low byte first: a stamp of 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) bytes[120 + i] = static_cast<char>((static_cast<uint32_t>(stamp) >> (8 * i)) & 0xFF);
  return bytes;
}

constexpr long long kDay = 86400;

class LastVisit : public ::testing::Test {
 protected:
  void SetUp() override {
    s.write_config("", "[user N0CALL]\nareas = C:\\FILES\\\npersonal = \\USERS\\N0CALL\nprivileges = 0\n");
    s.write_file("files/new1.txt", "x");
    s.write_file("files/games/new2.zip", "x");
    s.write_file("files/old.txt", "x");
    s.write_file("elsewhere/x.txt", "x");
    const long long now = std::time(nullptr);
    // For a visit three days less an hour ago, NEW1, NEW2 and MINE make the expected 3; six weeks
    // adds OLD. The folder, GONE.TXT and the file outside the user's areas add to no expected
    // count.
    s.write_file("pg/YAPPLBL.SYS", record("C:\\FILES\\NEW1.TXT", "one", now - kDay) +
                                       record("C:\\FILES\\GAMES\\NEW2.ZIP", "two", now - 3600) +
                                       record("C:\\FILES\\OLD.TXT", "before", now - 5 * kDay) +
                                       record("C:\\FILES\\GAMES", "a folder", now - 3600) +
                                       record("C:\\FILES\\GONE.TXT", "gone", now - 3600) +
                                       record("C:\\ELSEWHERE\\X.TXT", "not his", now - 3600) +
                                       record("C:\\USERS\\N0CALL\\MINE.TXT", "on P:", now - 2 * 3600));
  }
  // What the user is shown before his first prompt.
  std::string greeting() {
    Link link(node_args(s, "N0CALL-7"));
    std::string out = link.read_until(prompt("C:\\"));
    // Reading to the end lets the session finish before the caller looks at VISITS.DAT or rewrites
    // it.
    link.send("B\r");
    link.read_to_end();
    return out;
  }
  FrontStation s;
};

TEST_F(LastVisit, AReturningUserHearsHowManyFilesAreNewAndWhichNewsShowsThem) {
  const long long before = std::time(nullptr);
  EXPECT_EQ(greeting().find("last visit"), std::string::npos) << "a first visit says nothing of the kind";
  // One line per callsign, the SSID dropped.
  const std::string visits = s.read_file("pg/VISITS.DAT");
  ASSERT_EQ(visits.substr(0, 7), "N0CALL ");
  EXPECT_GE(std::stoll(visits.substr(7)), before);

  struct {
    const char* what;
    // The notice rounds up to whole days: 3 days less an hour gives NEWS 3, 3660 seconds gives
    // NEWS 1, and 42 days stops at 30.
    long long ago;  // of the last visit
    const char* notice;
  } cases[] = {
      {"three days", 3 * kDay - 3600, "\r3 new files since your last visit: NEWS 3 shows them.\r"},
      {"six weeks", 42 * kDay, "\r4 new files since your last visit: NEWS 30 shows those of the last 30 days.\r"},
      {"an hour", 3600 + 60, "\r1 new file since your last visit: NEWS 1 shows it.\r"},
  };
  for (const auto& c : cases) {
    // Written afresh for each case, because the session before has left its own time here. The
    // extra minute of the last case keeps NEW2, stamped 3600 seconds before SetUp, newer than the
    // visit although earlier sessions took time.
    s.write_file("pg/VISITS.DAT", "G4ABC 5\nN0CALL " + std::to_string(std::time(nullptr) - c.ago) + "\n");
    std::string shown = greeting();
    EXPECT_NE(shown.find(c.notice), std::string::npos) << c.what << "\n" << shown;
    EXPECT_EQ(s.read_file("pg/VISITS.DAT").substr(0, 8), "G4ABC 5\n") << "another callsign's visit stays";
  }
  // Straight after a visit nothing is new.
  EXPECT_NE(greeting().find("\rNo new files since your last visit.\r"), std::string::npos);
}

}  // namespace
