// Whole sessions through the built station-host as a node starts it.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/front_fixture.h"

namespace {

using front_test::FrontStation;
using front_test::Link;
using front_test::node_args;
using front_test::prompt;
using front_test::read_fifo_line;

const std::string kUsers =
    "[user N0CALL]\nareas = C:\\FILES\\\npersonal = \\USERS\\N0CALL\nprivileges = 0\n"
    "[user G0SYS]\nareas = C:\\FILES\\\nprivileges = 6\n";

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class Session : public ::testing::Test {
 protected:
  // A test that needs other settings calls write_config again, which replaces the file; this works
  // as long as no Link has been started yet.
  void SetUp() override { s.write_config("", kUsers); }
  FrontStation s;
};

TEST_F(Session, EveryInputLineEndEndsOneLine) {
  struct Case {
    const char* name;
    std::string eol;
  } cases[] = {{"CR", "\r"}, {"LF", "\n"}, {"CR LF", "\r\n"}, {"LF CR", "\n\r"}, {"CR NUL", std::string("\r\0", 2)}};
  for (const Case& c : cases) {
    Link link(node_args(s, "N0CALL"));
    link.send("CD GAMES" + c.eol + "CD \\" + c.eol + "B" + c.eol);
    std::string out = link.read_to_end();
    // One prompt comes at the start and one after each CD; B ends the session without another. A
    // line end taken for two lines, or two lines taken for one, would upset the count or the
    // commands.
    EXPECT_EQ(count(out, "[Brimlo] "), 3u) << c.name << "\n" << out;
    EXPECT_NE(out.find(prompt("C:\\GAMES\\")), std::string::npos) << c.name;
    EXPECT_EQ(out.find("Invalid"), std::string::npos) << c.name;
    EXPECT_EQ(link.wait_exit(), 0);
  }
}

TEST_F(Session, OutputLineEndsFollowTheConfig) {
  struct Case {
    const char* eol;
    const char* prompt_line;
  } cases[] = {{"cr", "\r[Brimlo] C:\\>\r"}, {"crlf", "\r\n[Brimlo] C:\\>\r\n"}, {"lf", "\n[Brimlo] C:\\>\n"}};
  for (const Case& c : cases) {
    s.write_config(std::string("eol = ") + c.eol + "\n", kUsers);
    Link link(node_args(s, "N0CALL"));
    link.send("B\r");
    std::string out = link.read_to_end();
    EXPECT_NE(out.find(c.prompt_line), std::string::npos) << c.eol;
    // Finding the prompt is not enough: no other output may slip through with the wrong line end
    // either.
    if (std::string(c.eol) == "cr") {
      EXPECT_EQ(out.find('\n'), std::string::npos);
    }
    if (std::string(c.eol) == "lf") {
      EXPECT_EQ(out.find('\r'), std::string::npos);
    }
  }
}

TEST_F(Session, ControlBytesDropBackspaceEditsLongLinesAreRefused) {
  Link link(node_args(s, "N0CALL"));
  // Takes the greeting and first prompt out of the buffer, so that later searches see new replies
  // only.
  link.read_until(prompt("C:\\"));
  // Backspace removes the X and the two control bytes are dropped, which leaves CD GAMES.
  link.send("CD GAMEX\bS\x01\x1b\r");
  EXPECT_NE(link.read_until(prompt("C:\\GAMES\\")).find(prompt("C:\\GAMES\\")), std::string::npos);
  link.send(std::string(300, 'A') + "\r");
  std::string reply = link.read_until(prompt("C:\\GAMES\\"));
  EXPECT_NE(reply.find("Line too long"), std::string::npos) << reply;
  // Invalid would mean that part of the overlong line had been run as a command.
  EXPECT_EQ(reply.find("Invalid"), std::string::npos);
}

TEST_F(Session, TheCallsignsSsidIsDroppedForTheStateFileAndKeptInTheLog) {
  Link link(node_args(s, "n0call-7"));
  link.send("CD GAMES\rB\r");
  link.read_to_end();
  // The log is read after the process has ended, so the disconnect line is in it.
  link.wait_exit();
  EXPECT_FALSE(s.exists("pg/N0CALL-7"));
  EXPECT_NE(s.log_text().find("connect N0CALL-7"), std::string::npos) << s.log_text();
  EXPECT_NE(s.log_text().find("N0CALL-7: CD GAMES"), std::string::npos);
  EXPECT_NE(s.log_text().find("disconnect N0CALL-7: bye"), std::string::npos);
}

// Each reason a line did not reach the module is told to the user as what
// it is, and to the log with the file it concerned; "busy" is kept for a
// lock that another run holds.
TEST_F(Session, WhyAModuleRunDidNotHappenIsLogged) {
  struct Case {
    const char* name;
    std::function<void(FrontStation&)> fault;
    std::string typed;
    std::string user_sees;
    std::string log_says;  // before the station's path of `file`
    std::string file;
    std::string log_after;
  } cases[] = {
      {"sessions folder", [](FrontStation& st) { st.write_file("sessions", "a file"); }, "",
       "The station is not available just now", "session of N0CALL not started: the sessions folder ", "sessions",
       " cannot be opened: Not a directory"},
      {"module", [](FrontStation& st) { st.write_config("module = " + st.path("gone/brimlo") + "\n", kUsers); }, "",
       "not available just now", "cannot start the module ", "gone/brimlo", ": "},
      {"refused line", [](FrontStation&) {}, "CD \"GAMES\"", "Not sent: a double quote",
       "N0CALL: not run: a double quote cannot be passed to the file area", "", ""},
  };
  for (const Case& c : cases) {
    FrontStation st;
    st.write_config("", kUsers);
    c.fault(st);
    Link link(node_args(st, "N0CALL"));
    if (!c.typed.empty()) link.send(c.typed + "\r");
    std::string reply = link.read_until(c.user_sees, 5000);
    EXPECT_NE(reply.find(c.user_sees), std::string::npos) << c.name << ": " << reply;
    link.send("B\r");
    link.read_to_end();
    link.wait_exit();
    const std::string log = st.log_text();
    const std::string says = c.log_says + (c.file.empty() ? "" : st.path(c.file)) + c.log_after;
    EXPECT_NE(log.find(says), std::string::npos) << c.name << ": " << log;
    EXPECT_EQ(log.find("busy"), std::string::npos) << c.name << ": " << log;
  }
}

// The module's set-up warnings go to the operator's log, never the link,
// even when the node left the link on standard error too.
TEST_F(Session, ModuleWarningsGoToTheLog) {
  s.write_config("", "[user N0CALL]\nareas = C:\\FILES\\ D:\\X\\\n");
  // The second [station] section gives drives again, with D: on a directory that does not exist,
  // so the module has something to warn about.
  s.write_file("station.ini", s.read_file("station.ini") + "[station]\ndrives = C=" + s.path() + ";D=" + s.path("nowhere") + "\n");
  Link link(node_args(s, "N0CALL"), /*stderr_on_link=*/true);
  link.send("B\r");
  std::string out = link.read_to_end();
  // The search is case-sensitive and includes the colon, so the [Brimlo] of the prompt does not
  // match.
  EXPECT_EQ(out.find("brimlo:"), std::string::npos) << out;
  EXPECT_EQ(out.find("DOS_DRIVES"), std::string::npos) << out;
  EXPECT_NE(s.log_text().find("module: brimlo:"), std::string::npos) << s.log_text();
}

// G9XYZ has no section of its own. Being turned away is an ordinary end with status 0, and with
// [user *] present the same callsign gets a prompt.
TEST_F(Session, AnUnregisteredCallsignIsToldSoUnlessThereIsADefaultProfile) {
  {
    Link link(node_args(s, "G9XYZ"));
    EXPECT_NE(link.read_to_end().find("G9XYZ is not registered at TESTST."), std::string::npos);
    EXPECT_EQ(link.wait_exit(), 0);
  }
  s.write_config("", kUsers + "[user *]\nareas = C:\\FILES\\GAMES\\\n");
  Link link(node_args(s, "G9XYZ"));
  EXPECT_NE(link.read_until(prompt("C:\\")).find(prompt("C:\\")), std::string::npos);
}

TEST_F(Session, AskedLoginWithPasswordHashThreeTriesAndADelay) {
  s.write_config("login_delay = 0.2\n", kUsers);
  station::RunResult set = s.run(STATION_HOST_EXE, {"--set-password", "N0CALL", "--config=" + s.config_path()},
                                 "secret\n");
  ASSERT_EQ(set.status, 0);
  const std::string config = s.read_file("station.ini");
  EXPECT_NE(config.find("password = $y$"), std::string::npos) << config;
  EXPECT_EQ(config.find("secret"), std::string::npos);
  {
    Link link({"--config=" + s.config_path()});
    link.read_until("Callsign: ");
    link.send("n0call\r");
    link.read_until("Password: ");
    link.send("secret\r");
    // Asked on TCP: the line end a telnet client wants.
    EXPECT_NE(link.read_until("\r\n[Brimlo] C:\\>\r\n").find("\r\n[Brimlo] C:\\>\r\n"), std::string::npos);
  }
  Link link({"--config=" + s.config_path()});
  for (int i = 0; i < 3; ++i) {
    link.read_until("Callsign: ");
    link.send("N0CALL\r");
    link.read_until("Password: ");
    link.send("wrong\r");
  }
  EXPECT_NE(link.read_to_end().find("Too many failed logins"), std::string::npos);
  EXPECT_EQ(link.wait_exit(), 0);
  EXPECT_EQ(count(s.log_text(), "failed login"), 3u) << s.log_text();
  // G0SYS has no password: a link that vouches for nothing cannot be him.
  Link sysop({"--config=" + s.config_path()});
  sysop.read_until("Callsign: ");
  sysop.send("G0SYS\r");
  sysop.read_until("Password: ");
  sysop.send("\r");
  EXPECT_NE(sysop.read_until("Callsign: ").find("Login incorrect"), std::string::npos);
}

// The config keeps owner, group and mode (the station reads it through its
// group), a link to it stays a link with the hash in its target, and no
// hash is left readable by others.
TEST_F(Session, SetPasswordKeepsTheConfigsOwnerGroupModeAndLink) {
  // As root the file is given to another group, which only keeping it can
  // preserve; as another user only its own group is possible, and mode and
  // link are what the case shows.
  const group* daemon_group = getgrnam("daemon");
  const uid_t owner = geteuid();
  const gid_t file_group = owner == 0 && daemon_group ? daemon_group->gr_gid : getegid();
  s.make_dir("etc");
  s.write_config("", kUsers);
  s.write_file("etc/real.ini", s.read_file("station.ini"));
  s.remove("station.ini");
  ASSERT_EQ(symlink(s.path("etc/real.ini").c_str(), s.config_path().c_str()), 0);
  struct Case {
    const char* name;
    unsigned mode_before, mode_after;
    bool told;
  } cases[] = {{"group may read", 0640, 0640, false}, {"group may write", 0660, 0660, false},
               {"others may read", 0644, 0640, true}};
  for (const Case& c : cases) {
    ASSERT_EQ(chown(s.path("etc/real.ini").c_str(), owner, file_group), 0);
    ASSERT_EQ(chmod(s.path("etc/real.ini").c_str(), c.mode_before), 0);
    station::RunResult set =
        s.run(STATION_HOST_EXE, {"--set-password", "N0CALL", "--config=" + s.config_path()}, "secret\n");
    ASSERT_EQ(set.status, 0) << c.name << ": " << set.err;
    struct stat link_status, target;
    ASSERT_EQ(lstat(s.config_path().c_str(), &link_status), 0);
    EXPECT_TRUE(S_ISLNK(link_status.st_mode)) << c.name;
    ASSERT_EQ(stat(s.path("etc/real.ini").c_str(), &target), 0);
    EXPECT_EQ(target.st_uid, owner) << c.name;
    EXPECT_EQ(target.st_gid, file_group) << c.name;
    EXPECT_EQ(target.st_mode & 07777, c.mode_after) << c.name;
    EXPECT_NE(s.read_file("etc/real.ini").find("password = $y$"), std::string::npos) << c.name;
    EXPECT_EQ(count(set.err, "no longer"), c.told ? 1u : 0u) << c.name << ": " << set.err;
  }
}

// The prompt line as a user asked to log in on TCP gets it: CR LF.
std::string asked_prompt(const std::string& virtual_path) { return "\r\n[Brimlo] " + virtual_path + ">\r\n"; }

// Over a link that asks: what was typed at the prompts, in order.
std::string asked_login(const FrontStation& s, const std::vector<std::pair<std::string, std::string>>& tries,
                        const std::string& station_marker = "Callsign: ") {
  Link link({"--config=" + s.config_path()});
  std::string out;
  for (const auto& [call, password] : tries) {
    out += link.read_until("Callsign: ");
    link.send(call + "\r");
    out += link.read_until("Password: ");
    link.send(password + "\r");
  }
  out += link.read_until(station_marker, 5000);
  return out;
}

void set_password(const FrontStation& s, const std::string& call, const std::string& password) {
  station::RunResult set = s.run(STATION_HOST_EXE, {"--set-password", call, "--config=" + s.config_path()}, password + "\n");
  ASSERT_EQ(set.status, 0) << set.err;
}

// The log keeps the operator's mode, shows nothing typed at the prompts
// that is not a callsign (a password typed a line too early), and no raw
// quote or byte a terminal would take as an escape sequence.
TEST_F(Session, TheLogKeepsItsModeAndShowsNoTypedSecretOrRawByte) {
  s.write_config("login_delay = 0\n", kUsers);
  s.write_file("front.log", "");
  ASSERT_EQ(chmod(s.path("front.log").c_str(), 0640), 0);
  {
    Link link(node_args(s, "N0CALL"));
    link.send("CD \"A\x9b[2J\\B\rB\r");
    link.read_to_end();
  }
  asked_login(s, {{"hunter2pw", "pw-secret-1"}, {"G9XYZ", "pw-secret-2"}});
  struct stat log_status;
  ASSERT_EQ(stat(s.path("front.log").c_str(), &log_status), 0);
  EXPECT_EQ(log_status.st_mode & 07777, 0640u);
  const std::string log = s.log_text();
  EXPECT_NE(log.find("N0CALL: CD \\\"A\\x9b[2J\\\\B\n"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x9b'), std::string::npos);
  EXPECT_NE(log.find("failed login 1 with no valid callsign"), std::string::npos) << log;
  EXPECT_NE(log.find("failed login 2 as G9XYZ"), std::string::npos) << log;
  EXPECT_EQ(log.find("HUNTER2PW"), std::string::npos) << log;
  EXPECT_EQ(log.find("pw-secret"), std::string::npos) << log;
  // A log that is not there yet is made for its owner alone.
  s.remove("front.log");
  Link(node_args(s, "N0CALL")).send("B\r");
  ASSERT_EQ(stat(s.path("front.log").c_str(), &log_status), 0);
  EXPECT_EQ(log_status.st_mode & 07777, 0600u);
}

// Failures count per callsign whatever the connection; once too many fell
// within minutes even the right password is refused for a while.
TEST_F(Session, FailedLoginsCountAcrossConnectionsPerCallsign) {
  s.write_config("login_delay = 0\n", kUsers);
  set_password(s, "N0CALL", "secret");
  set_password(s, "G0SYS", "other");
  asked_login(s, {{"N0CALL", "wrong"}, {"n0call", "wrong"}, {"N0CALL", "wrong"}}, "the link ends");
  const std::string out = asked_login(s, {{"N0CALL", "wrong"}, {"N0CALL", "wrong"}, {"N0CALL", "secret"}}, "the link ends");
  EXPECT_NE(out.find("Too many failed logins as N0CALL just now: try again in 15 minutes."), std::string::npos) << out;
  EXPECT_EQ(out.find("[Brimlo]"), std::string::npos) << out;
  EXPECT_NE(s.log_text().find("login 3 as N0CALL refused: 5 failed logins within 15 minutes"), std::string::npos)
      << s.log_text();
  EXPECT_NE(asked_login(s, {{"G0SYS", "other"}}, asked_prompt("C:\\")).find(asked_prompt("C:\\")), std::string::npos);
}

// Passwords are hashed as UTF-8 text: one typed at a UTF-8 terminal opens
// the profile over a UTF-8 link and over a code page 437 one alike.
TEST_F(Session, ANonAsciiPasswordMatchesHoweverTheLinkSpellsIt) {
  struct Case {
    const char* name;
    const char* station;
    std::string typed;
  } cases[] = {{"utf8 link", "charset = utf8\n", "p\xC3\xA4ss"}, {"cp437 link", "", "p\x84ss"}};
  for (const Case& c : cases) {
    s.write_config(c.station, kUsers);
    set_password(s, "N0CALL", "p\xC3\xA4ss");
    EXPECT_NE(asked_login(s, {{"N0CALL", c.typed}}, asked_prompt("C:\\")).find(asked_prompt("C:\\")), std::string::npos) << c.name;
  }
  // A character no link can deliver is refused at once.
  station::RunResult euro =
      s.run(STATION_HOST_EXE, {"--set-password", "N0CALL", "--config=" + s.config_path()}, "p\xE2\x82\xACss\n");
  EXPECT_EQ(euro.status, 1);
  EXPECT_NE(euro.err.find("cannot travel over a link"), std::string::npos) << euro.err;
}

// The login asks the client to suppress go-ahead: a telnet client answers,
// and its password is kept off the screen; a plain TCP client, which shows
// what is typed, is told so before the password is asked.
TEST_F(Session, ATelnetClientIsAskedNotToShowThePassword) {
  s.write_config("login_delay = 0\n", kUsers + "[user *]\nareas = C:\\FILES\\\n");
  {
    Link link({"--config=" + s.config_path()});
    EXPECT_EQ(link.read_until("Callsign: ").rfind("\xFF\xFD\x03", 0), 0u);
    link.send("\xFF\xFB\x03" "G9XYZ\r");
    // IAC WILL ECHO before the password prompt, IAC WONT ECHO after it.
    EXPECT_EQ(link.read_until("Password: "), "\xFF\xFB\x01Password: ");
    link.send("\xFF\xFD\x01" "x\r");
    EXPECT_NE(link.read_until("Callsign: ").find("\xFF\xFC\x01"), std::string::npos);
  }
  Link plain({"--config=" + s.config_path()});
  plain.read_until("Callsign: ");
  plain.send("G9XYZ\r");
  EXPECT_EQ(plain.read_until("Password: "),
            "(This link does not hide the password: it shows as you type it.)\r\n\xFF\xFB\x01Password: ");
}

// Without eol the line end follows how the user came: CR for a callsign the
// node gives (argument or first line), CR LF for a login asked on TCP; eol
// overrides both.
TEST_F(Session, LineEndFollowsHowTheUserCameUnlessSet) {
  enum class How { Node, FirstLine, Asked };
  struct Case {
    const char* name;
    How how;
    const char* config;
    const char* prompt_line;
  } cases[] = {
      {"node, no eol", How::Node, "", "\r[Brimlo] C:\\>\r"},
      {"first line, no eol", How::FirstLine, "first_line_call = on\n", "\r[Brimlo] C:\\>\r"},
      {"first line, eol = crlf", How::FirstLine, "first_line_call = on\neol = crlf\n", "\r\n[Brimlo] C:\\>\r\n"},
      {"asked, no eol", How::Asked, "", "\r\n[Brimlo] C:\\>\r\n"},
      {"asked, eol = cr", How::Asked, "eol = cr\n", "\r[Brimlo] C:\\>\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.write_config(c.config, kUsers);
    const std::vector<std::string> own = {"--config=" + s.config_path()};
    if (c.how == How::Asked) {
      ASSERT_EQ(s.run(STATION_HOST_EXE, {"--set-password", "N0CALL", own[0]}, "pw\n").status, 0);
    }
    Link link(c.how == How::Node ? node_args(s, "N0CALL") : own);
    if (c.how == How::Asked) {
      link.read_until("Callsign: ");
      link.send("\xFF\xFB\x03N0CALL\r");
      link.read_until("Password: ");
      link.send("pw\r");
    } else if (c.how == How::FirstLine) {
      link.send("N0CALL\r");
    }
    EXPECT_NE(link.read_until(c.prompt_line).find(c.prompt_line), std::string::npos);
    link.send("B\r");
    EXPECT_EQ(link.wait_exit(), 0);
  }
}

TEST_F(Session, TheFirstLineCanCarryTheCallsign) {
  Link link({"--config=" + s.config_path(), "--first-line-call"});
  link.send("N0CALL\r");
  // The prompt must come without a password being asked: a callsign in the first line counts like
  // one given with --call. At the Callsign prompt a user without a password would be refused.
  EXPECT_NE(link.read_until(prompt("C:\\")).find("Brimlo"), std::string::npos);
}

TEST_F(Session, TelnetNegotiationIsAnsweredAndNeverReachesACommand) {
  s.write_config("telnet = on\n", kUsers);
  Link link(node_args(s, "N0CALL"));
  link.read_until(prompt("C:\\"));
  // DO ECHO stands before the command and WILL TERMINAL-TYPE in the middle of GAMES; with both
  // taken out, CD GAMES is left. The literal is split after \x01 because the C that follows is a
  // hex digit.
  link.send("\xFF\xFD\x01" "CD GA\xFF\xFB\x18MES\r");
  std::string reply = link.read_until(prompt("C:\\GAMES\\"));
  EXPECT_NE(reply.find("\xFF\xFC\x01"), std::string::npos);  // WONT ECHO
  EXPECT_NE(reply.find("\xFF\xFE\x18"), std::string::npos);  // DONT TERMINAL-TYPE
  EXPECT_NE(reply.find(prompt("C:\\GAMES\\")), std::string::npos);
}

TEST_F(Session, LongTextPausesAndAStops) {
  s.write_config("page = 2\n", kUsers);
  s.write_file("files/long.txt", "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\n");
  Link link(node_args(s, "N0CALL"));
  link.read_until(prompt("C:\\"));
  link.send("TYPE LONG.TXT\r");
  // A blank line, then the text, two lines a page.
  EXPECT_NE(link.read_until("A aborts --\r").find("one"), std::string::npos);
  // Any answer but A is meant to go on; here a blank does. The second page then holds two and
  // three, so four is the first line that A must hold back.
  link.send(" \r");
  std::string second = link.read_until("A aborts --\r");
  EXPECT_NE(second.find("three"), std::string::npos);
  link.send("A\r");
  std::string rest = link.read_until(prompt("C:\\"));
  EXPECT_EQ(rest.find("four"), std::string::npos) << rest;
  // PAGE 0 for the rest of the session.
  link.send("PAGE 0\r");
  link.read_until(prompt("C:\\"));
  // The same file now has to come through to five with no pause to answer.
  link.send("TYPE LONG.TXT\r");
  EXPECT_NE(link.read_until(prompt("C:\\")).find("five"), std::string::npos);
}

// With idle 0 nothing times out, a pause neither.
TEST_F(Session, WithoutAnIdleTimeAPauseWaitsForTheKey) {
  s.write_config("page = 2\nidle = 0\n", kUsers);
  s.write_file("files/two.txt", "one\r\ntwo\r\nthree\r\n");
  Link link(node_args(s, "N0CALL"));
  link.read_until(prompt("C:\\"));
  link.send("TYPE TWO.TXT\r");
  link.read_until("A aborts --\r");
  link.send(" \r");
  EXPECT_NE(link.read_until(prompt("C:\\")).find("three"), std::string::npos);
}

TEST_F(Session, AnIdleLinkGetsAGoodbye) {
  // 0.005 minutes: the wait is the behaviour, so it is kept short, not removed.
  s.write_config("idle = 0.005\n", kUsers);
  Link link(node_args(s, "N0CALL"));
  std::string out = link.read_to_end(5000);
  EXPECT_NE(out.find("No activity"), std::string::npos) << out;
  EXPECT_EQ(link.wait_exit(), 0);
  EXPECT_NE(s.log_text().find("disconnect N0CALL: idle timeout"), std::string::npos);
}

TEST_F(Session, AHangUpStopsTheModuleAndWhatItStarted) {
  s.write_config("comspec = /bin/sh\n", kUsers);
  Link link(node_args(s, "G0SYS"));
  link.read_until(prompt("C:\\"));
  ASSERT_EQ(mkfifo(s.path("running").c_str(), 0600), 0);
  // The command says it runs, then would run for long: only a stop ends it.
  link.send("DOS echo $$ >" + s.path("running") + "; exec sleep 1000\r");
  const std::string running = read_fifo_line(s.path("running"));
  ASSERT_FALSE(running.empty());
  link.hang_up();
  EXPECT_EQ(link.wait_exit(1500), 0);
  EXPECT_TRUE(front_test::process_ends(std::stoi(running)));
}

// A peer that stops reading in the middle of a long text pins nothing: the
// link is lost once it took no byte for the idle time, or at once at a
// hang-up or termination signal, and nothing is sent after the text.
TEST_F(Session, APeerThatStopsReadingIsLeftAfterTheIdleTimeOrAtTheFirstSignal) {
  std::string line(78, 'x');
  line += "\r\n";
  std::string big;
  while (big.size() < 8 * 1024 * 1024) big += line;
  s.write_file("files/big.txt", big);
  struct Case {
    const char* name;
    const char* idle;
    int signal;  // 0: none, the idle time ends it
  } cases[] = {{"idle_time", "0.005", 0}, {"SIGTERM", "60", SIGTERM}, {"SIGHUP", "60", SIGHUP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.write_config(std::string("idle = ") + c.idle + "\n", kUsers);
    Link link(node_args(s, "N0CALL"));
    link.read_until(prompt("C:\\"));
    link.send("TYPE BIG.TXT\r");
    std::string got = link.read_until("xxxx");
    ASSERT_NE(got.find("xxxx"), std::string::npos);
    if (c.signal) kill(link.pid(), c.signal);
    EXPECT_EQ(link.wait_exit(), 0);
    got += link.read_to_end(2000);
    EXPECT_LT(got.size(), big.size());
    EXPECT_EQ(got.find_first_not_of("x\r"), std::string::npos) << got.substr(got.find_first_not_of("x\r"), 200);
  }
}

// However large the file, TYPE holds no more than a block of it: here the
// front may take less data memory than the file's size.
TEST_F(Session, TypeStreamsAFileLargerThanTheFrontsMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(STATION_SANITIZED)
  GTEST_SKIP() << "the sanitizer's shadow memory counts as data memory: no limit fits";
#endif
  const size_t size = 64 * 1024 * 1024;
  s.write_file("files/zeros.txt", "");
  ASSERT_EQ(truncate(s.path("files/zeros.txt").c_str(), static_cast<off_t>(size)), 0);
  Link link(node_args(s, "N0CALL"), false, /*data_limit=*/32 * 1024 * 1024);
  link.read_until(prompt("C:\\"));
  link.send("TYPE ZEROS.TXT\r");
  std::string got = link.read_until(prompt("C:\\"), 60000);
  EXPECT_EQ(count(got, std::string(1, '\0')), size);
  EXPECT_EQ(got.substr(got.size() - prompt("C:\\").size() - 1), "\r" + prompt("C:\\"));
}

// A link half-closed after its last line is no hang-up: the reply to that
// line still goes out, then the session ends.
TEST_F(Session, AHalfClosedLinkStillGetsTheReplyToItsLastLine) {
  struct Case {
    const char* line;
    std::string reply;
  } cases[] = {{"CD GAMES", prompt("C:\\GAMES\\")}, {"DIR", "README.TXT"}, {"TYPE README.TXT", "to the files"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Link link(node_args(s, "N0CALL"));
    link.read_until(prompt("C:\\"));
    link.send(std::string(c.line) + "\r");
    link.end_sending();
    EXPECT_NE(link.read_to_end().find(c.reply), std::string::npos);
    EXPECT_EQ(link.wait_exit(), 0);
  }
}

// Every form of DIR lists: none, a whole directory, a pattern, a pattern in
// another directory; a pattern is still confined to the user's drives.
TEST_F(Session, DirListsInEveryForm) {
  s.write_file("files/notes.doc", "n");
  s.write_file("files/games/space.zip", "z");
  s.make_dir("outside");
  s.write_file("outside/secret.txt", "secret");
  ASSERT_EQ(symlink(s.path("outside").c_str(), s.path("files/out").c_str()), 0);
  struct Case {
    const char* command;
    const char* heading;  // "": nothing is listed
    std::vector<std::string> shown, not_shown;
  } cases[] = {
      {"DIR", "C:\\*.*", {"README.TXT", "NOTES.DOC", "GAMES"}, {"SPACE.ZIP"}},
      {"DIR *.*", "C:\\*.*", {"README.TXT", "NOTES.DOC", "GAMES", "2 dir(s)"}, {}},
      {"DIR R*.TXT", "C:\\R*.TXT", {"README.TXT", "1 file(s)"}, {"NOTES.DOC", "GAMES"}},
      {"DIR GAMES\\*.ZIP", "C:\\GAMES\\*.ZIP", {"SPACE.ZIP"}, {"README.TXT"}},
      {"DIR Q*.*", "C:\\Q*.*", {"File not found"}, {"README.TXT"}},
      {"DIR NOSUCH\\*.*", "C:\\NOSUCH\\*.*", {"File not found"}, {}},
      {"DIR OUT\\*.*", "", {}, {"SECRET"}},
  };
  Link link(node_args(s, "N0CALL"));
  link.read_until(prompt("C:\\"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    link.send(std::string(c.command) + "\r");
    std::string reply = link.read_until(prompt("C:\\"));
    EXPECT_EQ(reply.find("Not listed"), std::string::npos) << reply;
    if (*c.heading) {
      EXPECT_NE(reply.find(std::string(" Directory of ") + c.heading + "\r"), std::string::npos) << reply;
    }
    for (const std::string& name : c.shown) EXPECT_NE(reply.find(name), std::string::npos) << name << "\n" << reply;
    for (const std::string& name : c.not_shown) EXPECT_EQ(reply.find(name), std::string::npos) << name;
  }
}

// Each user's C: holds one file of his own: a run that read another user's
// settings would list the wrong one.
TEST_F(Session, ParallelSessionsNeverSeeAnotherUsersSettings) {
  std::string users;
  const int kUsersAtOnce = 8;
  for (int i = 0; i < kUsersAtOnce; ++i) {
    s.make_dir("area" + std::to_string(i));
    s.write_file("area" + std::to_string(i) + "/own" + std::to_string(i) + ".txt", "x");
    // Odd users get privileges 6 and even ones 0, so neighbours differ in rights as well as in
    // area.
    users += "[user U" + std::to_string(i) + "]\nareas = C:\\AREA" + std::to_string(i) +
             "\\\nprivileges = " + std::to_string(i % 2 ? 6 : 0) + "\n";
  }
  s.write_config("", users);
  // The listing that LIST gives comes from the label file.
  std::string areas;
  for (int i = 0; i < kUsersAtOnce; ++i) areas += " C:\\AREA" + std::to_string(i) + "\\";
  s.write_file("pg/SORVIK.INI", "C:\\PG\\\r\n" + areas + "\r\nno description\r\n");
  s.set_drives("C=" + s.path());
  // Has to run before the sessions start, as their LIST depends on its result.
  ASSERT_EQ(s.sorvik({}).status, 0);
  std::vector<std::thread> threads;
  // Sized before the threads start: each writes its own element, so no lock is needed and nothing
  // is moved in memory.
  std::vector<std::string> outputs(kUsersAtOnce);
  for (int i = 0; i < kUsersAtOnce; ++i) {
    // i is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, i] {
      Link link(node_args(s, "U" + std::to_string(i)));
      std::string lines;
      // Fifteen rounds make the sessions long enough to overlap, and 15 is the count expected
      // below.
      for (int k = 0; k < 15; ++k) lines += "LIST\r?\r";
      link.send(lines + "B\r");
      outputs[i] = link.read_to_end(60000);
    });
  }
  // All checks wait until the threads are joined, so outputs is complete and read by one thread.
  for (auto& t : threads) t.join();
  for (int i = 0; i < kUsersAtOnce; ++i) {
    const std::string& out = outputs[i];
    const bool privileged = i % 2 != 0;
    // A privileged user's C:\ is the real drive, where no OWN file lies;
    // the others see only their own area.
    EXPECT_EQ(count(out, "OWN" + std::to_string(i) + ".TXT"), privileged ? 0u : 15u) << "U" << i;
    for (int j = 0; j < kUsersAtOnce; ++j) {
      if (j != i) {
        EXPECT_EQ(out.find("OWN" + std::to_string(j) + ".TXT"), std::string::npos) << "U" << i;
      }
    }
    // The help shows the LABEL line to the privileged users only.
    EXPECT_EQ(count(out, "LABEL"), privileged ? 15u : 0u) << "U" << i;
  }
}

// As a systemd socket with Accept=yes starts it: one process per TCP
// connection, the socket on standard input and output.
TEST_F(Session, ThroughSystemdSocketActivation) {
  const char* tool = "/usr/bin/systemd-socket-activate";
  if (access(tool, X_OK) != 0) GTEST_SKIP() << "systemd-socket-activate is not installed";
  const int port = 20000 + getpid() % 20000;
  const std::string listen = "127.0.0.1:" + std::to_string(port);
  // The activator says on standard error when it listens: the one connect
  // waits for that line, not for a guessed time.
  int said[2];
  ASSERT_EQ(pipe2(said, O_CLOEXEC), 0);
  pid_t activator = fork();
  if (activator == 0) {
    dup2(said[1], 2);
    execl(tool, tool, "--accept", "--inetd", "-l", listen.c_str(), STATION_HOST_EXE, ("--config=" + s.config_path()).c_str(),
          "--call=N0CALL", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(said[1]);
  std::string heard;
  pollfd p{said[0], POLLIN, 0};
  while (heard.find("Listening on") == std::string::npos && poll(&p, 1, 10000) > 0) {
    char chunk[256];
    ssize_t n = read(said[0], chunk, sizeof chunk);
    if (n <= 0) break;
    heard.append(chunk, static_cast<size_t>(n));
  }
  int fd = -1;
  if (heard.find("Listening on") != std::string::npos) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      fd = -1;
    }
  }
  if (fd < 0) {
    kill(activator, SIGTERM);
    waitpid(activator, nullptr, 0);
    close(said[0]);
  }
  ASSERT_GE(fd, 0) << heard;
  const std::string line = "CD GAMES\rB\r";
  ASSERT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  std::string out;
  char chunk[4096];
  timeval wait{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) out.append(chunk, static_cast<size_t>(n));
  close(fd);
  kill(activator, SIGTERM);
  waitpid(activator, nullptr, 0);
  close(said[0]);
  EXPECT_NE(out.find(prompt("C:\\GAMES\\")), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("\rLink closed.  73\r")) << out;
  EXPECT_NE(s.log_text().find("connect N0CALL from 127.0.0.1:"), std::string::npos) << s.log_text();
}

TEST(Options, HelpVersionAndUnknownOptions) {
  // No config file is written, so --help and --version have to work without one.
  station::TempStation t;
  station::RunResult help = t.run(STATION_HOST_EXE, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--config=FILE"), std::string::npos);
  EXPECT_EQ(t.run(STATION_HOST_EXE, {"--version"}).out, "station-host " PROJECT_VERSION "\n");
  // An unknown option gives status 2 even next to a known one.
  station::RunResult bad = t.run(STATION_HOST_EXE, {"--bogus", "--config=x"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");  // the one line goes to standard error
}

}  // namespace

namespace {

// A module that cannot be started leaves the user at the BBS prompt with the
// reason, and the operator's log names the program the config points at.
TEST_F(Session, AModuleThatCannotStartIsNamedInTheLog) {
  s.write_config("module = " + s.path("nowhere/brimlo") + "\n", kUsers);
  Link link(node_args(s, "N0CALL"));
  EXPECT_NE(link.read_until(" BBS>").find("The file area is not available just now"), std::string::npos);
  link.send("B\r");
  EXPECT_EQ(link.wait_exit(), 0);
  EXPECT_NE(s.log_text().find("cannot start the module " + s.path("nowhere/brimlo") + ": "), std::string::npos)
      << s.log_text();
}

}  // namespace
