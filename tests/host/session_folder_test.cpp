// Each connection's own folder for its user's files (USRINFO.DAT, the state
// file): made only for a callsign, never in the PG directory, apart for
// each SSID, and gone when the session ends, however it ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/host/front_fixture.h"
#include "tests/support/named_cases.h"

namespace {

using front_test::FrontStation;
using front_test::Link;
using front_test::node_args;
using front_test::prompt;

const std::string kUsers = "[user N0CALL]\nareas = C:\\FILES\\\npersonal = \\USERS\\N0CALL\n";

// The session folders in the sessions folder, as host paths.
std::vector<std::string> folders(const FrontStation& s) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(s.path("sessions"), ec))
    found.push_back(entry.path().string());
  return found;
}

class SessionFolder : public ::testing::Test {
 protected:
  void SetUp() override { s.write_config("", kUsers); }
  FrontStation s;
};

struct Ending {
  const char* name;
  void (*end)(Link&);
};
void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class SessionEnd : public SessionFolder, public ::testing::WithParamInterface<Ending> {};

TEST_P(SessionEnd, TakesTheFolderWithTheUsersFiles) {
  Link link(node_args(s, "N0CALL-3"));
  link.send("CD GAMES\r");
  ASSERT_NE(link.read_until(prompt("C:\\GAMES\\")).find(prompt("C:\\GAMES\\")), std::string::npos);
  const std::vector<std::string> live = folders(s);
  ASSERT_EQ(live.size(), 1u);
  // The state file is named after the callsign without SSID, in the
  // session's folder: the PG directory gets neither file.
  EXPECT_EQ(s.read_file(live[0].substr(s.path().size() + 1) + "/N0CALL"), "C:\\GAMES\\\r\n");
  EXPECT_TRUE(std::filesystem::exists(live[0] + "/USRINFO.DAT"));
  EXPECT_FALSE(s.exists("pg/N0CALL"));
  EXPECT_FALSE(s.exists("pg/USRINFO.DAT"));
  GetParam().end(link);
  EXPECT_EQ(link.wait_exit(), 0);
  EXPECT_TRUE(folders(s).empty());
}

INSTANTIATE_TEST_SUITE_P(
    HoweverItEnds, SessionEnd,
    ::testing::Values(Ending{"ByeInTheFileArea", [](Link& link) { link.send("B\r"); }},
                      Ending{"ByeAtTheStationPrompt", [](Link& link) { link.send("F\rB\r"); }},
                      Ending{"TheNodeHangsUp", [](Link& link) { link.hang_up(); }},
                      Ending{"Sighup", [](Link& link) { kill(link.pid(), SIGHUP); }},
                      Ending{"Sigterm", [](Link& link) { kill(link.pid(), SIGTERM); }}),
    CaseName());

// A session killed outright cannot remove its folder: the next one to
// start removes it, and leaves the folders of live sessions alone.
TEST_F(SessionFolder, AKilledSessionsFolderIsSweptByTheNextSession) {
  Link killed(node_args(s, "N0CALL-1"));
  killed.read_until(prompt("C:\\"));
  Link live(node_args(s, "N0CALL-2"));
  live.read_until(prompt("C:\\"));
  const std::vector<std::string> before = folders(s);
  ASSERT_EQ(before.size(), 2u);
  kill(killed.pid(), SIGKILL);
  killed.wait_exit();
  ASSERT_EQ(folders(s).size(), 2u);

  Link next(node_args(s, "N0CALL-3"));
  next.read_until(prompt("C:\\"));
  const std::vector<std::string> after = folders(s);
  ASSERT_EQ(after.size(), 2u);
  // The live session goes on in its own folder.
  live.send("CD GAMES\r");
  EXPECT_NE(live.read_until(prompt("C:\\GAMES\\")).find(prompt("C:\\GAMES\\")), std::string::npos);
  int kept = 0;
  for (const std::string& folder : after)
    for (const std::string& old : before) kept += folder == old;
  EXPECT_EQ(kept, 1);
  next.send("B\r");
  live.send("B\r");
  next.wait_exit();
  live.wait_exit();
  EXPECT_TRUE(folders(s).empty());
}

// Two connections of one callsign: one profile, two current directories,
// and the B of one leaves the other's state alone.
TEST_F(SessionFolder, EachSsidKeepsItsOwnDirectoryAndItsByeEndsOnlyItself) {
  Link first(node_args(s, "N0CALL-1"));
  Link second(node_args(s, "N0CALL-2"));
  first.read_until(prompt("C:\\"));
  second.read_until(prompt("C:\\"));
  first.send("CD GAMES\r");
  first.read_until(prompt("C:\\GAMES\\"));
  second.send("CD \\\r");
  std::string reply = second.read_until(prompt("C:\\"));
  EXPECT_NE(reply.find(prompt("C:\\")), std::string::npos) << reply;
  EXPECT_EQ(reply.find("GAMES"), std::string::npos) << reply;
  first.send("B\r");
  first.read_to_end();
  EXPECT_EQ(first.wait_exit(), 0);
  second.send("CD GAMES\r");
  reply = second.read_until(prompt("C:\\GAMES\\"));
  EXPECT_NE(reply.find(prompt("C:\\GAMES\\")), std::string::npos) << reply;
  EXPECT_EQ(reply.find("Unable"), std::string::npos) << reply;
  // The personal drive of the base callsign's profile.
  second.send("P:\r");
  EXPECT_NE(second.read_until(prompt("P:\\")).find(prompt("P:\\")), std::string::npos);
}

// Station files named like callsigns were once the state files of callers
// who gave those names.  A name that is no callsign is refused before
// anything is written; a callsign a station file is named after never
// reaches that file.
TEST_F(SessionFolder, ACallerNamedAfterAStationFileTouchesNothing) {
  s.write_config("", kUsers + "[user *]\nareas = C:\\FILES\\\n");
  const std::vector<std::string> station_files = {"FV", "BRIMLO", "SORVIK", "N0CALL", "G4ABC"};
  for (const std::string& name : station_files) s.write_file("pg/" + name, "station file " + name);
  struct Case {
    const char* name;
    std::string call;
  } refused[] = {
      {"the viewer", "FV"},           {"the module", "brimlo"},        {"sorvik", "Sorvik"},
      {"a path", "../x"},             {"a path after a suffix", "N0CALL/../../x"},
      {"two suffixes", "N0CALL/P/Q"}, {"a device", "COM1"},            {"a long SSID", "N0CALL-16"},
  };
  for (const Case& c : refused) {
    for (bool first_line : {false, true}) {
      Link link(first_line ? std::vector<std::string>{"--config=" + s.config_path(), "--first-line-call"}
                           : node_args(s, c.call));
      if (first_line) link.send(c.call + "\r");
      EXPECT_NE(link.read_to_end().find("No valid callsign"), std::string::npos) << c.name;
      EXPECT_EQ(link.wait_exit(), 0) << c.name;
    }
  }
  EXPECT_NE(s.log_text().find("refused \"FV\": not a callsign"), std::string::npos) << s.log_text();
  for (const std::string call : {"N0CALL", "g4abc/p-7"}) {
    Link link(node_args(s, call));
    link.send("CD GAMES\rB\r");
    std::string out = link.read_to_end();
    EXPECT_NE(out.find(prompt("C:\\GAMES\\")), std::string::npos) << call << "\n" << out;
    EXPECT_EQ(link.wait_exit(), 0);
  }
  for (const std::string& name : station_files) EXPECT_EQ(s.read_file("pg/" + name), "station file " + name);
  EXPECT_TRUE(folders(s).empty());
}

// The sessions folder is where no station file can be, and nobody else's.
TEST_F(SessionFolder, ASessionsFolderInThePgDirectoryOrOpenToOthersIsRefused) {
  struct Case {
    const char* name;
    std::string folder;
    std::function<void()> prepare;
  } cases[] = {
      {"in the PG directory", s.path("pg/sessions"), [] {}},
      {"the PG directory", s.pg(), [] {}},
      {"writable by others", s.path("open"), [&] {
         s.make_dir("open");
         std::filesystem::permissions(s.path("open"), std::filesystem::perms::all);
       }},
  };
  for (const Case& c : cases) {
    c.prepare();
    s.write_config("sessions = " + c.folder + "\n", kUsers);
    Link link(node_args(s, "N0CALL"));
    EXPECT_NE(link.read_to_end().find("not available"), std::string::npos) << c.name;
    EXPECT_EQ(link.wait_exit(), 1) << c.name;
  }
  EXPECT_NE(s.log_text().find("session of N0CALL not started"), std::string::npos) << s.log_text();
  EXPECT_FALSE(s.exists("pg/sessions"));
  EXPECT_FALSE(s.exists("pg/N0CALL"));
}

}  // namespace
