// Module runs of different sessions are independent: one user's slow
// command holds nobody else's, and nothing a run starts outlives it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/host/front_fixture.h"

namespace {

using front_test::FrontStation;
using front_test::Link;
using front_test::node_args;
using front_test::process_alive;
using front_test::read_fifo_line;
using front_test::prompt;

const std::string kUsers =
    "[user N0CALL]\nareas = C:\\FILES\\\n"
    "[user G4ABC]\nareas = C:\\FILES\\\n"
    "[user G0SYS]\nareas = C:\\FILES\\\nprivileges = 6\n";

void write_fifo_line(const std::string& path, const std::string& line) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  close(fd);
}

class ModuleRuns : public ::testing::Test {
 protected:
  void SetUp() override { s.write_config("comspec = /bin/sh\n", kUsers); }
  FrontStation s;
};

// The viewer says when it has started and then waits for the test's word:
// the second session's command must be answered in between.
TEST_F(ModuleRuns, ASlowViewerInOneSessionHoldsNoOtherSessionsCommand) {
  ASSERT_EQ(mkfifo(s.path("viewing").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(s.path("release").c_str(), 0600), 0);
  s.write_file("pg/FV", "#!/bin/sh\necho viewing >" + s.path("viewing") + "\nread word <" + s.path("release") +
                            "\necho \"viewed $1\"\n");
  chmod(s.path("pg/FV").c_str(), 0755);
  s.write_file("files/games.zip", "PK");
  Link viewer(node_args(s, "N0CALL"));
  Link other(node_args(s, "G4ABC"));
  viewer.read_until(prompt("C:\\"));
  other.read_until(prompt("C:\\"));

  viewer.send("VIEW GAMES.ZIP\r");
  ASSERT_EQ(read_fifo_line(s.path("viewing")), "viewing\n");
  other.send("CD GAMES\r");
  const std::string reply = other.read_until(prompt("C:\\GAMES\\"));
  EXPECT_NE(reply.find(prompt("C:\\GAMES\\")), std::string::npos) << reply;
  // The viewer still waits for its word, so the first run has not ended.
  EXPECT_EQ(viewer.read_byte(0), -1);

  write_fifo_line(s.path("release"), "go\n");
  const std::string viewed = viewer.read_until(prompt("C:\\"));
  EXPECT_NE(viewed.find("viewed " + s.path("files/games.zip")), std::string::npos) << viewed;
}

// Jobs that a DOS command sends into the background, one in the command's
// process group and one in a session of its own, both holding the reply's
// pipe: the reply comes all the same, and neither job outlives the session.
TEST_F(ModuleRuns, ABackgroundJobStartedByDosIsGoneWhenItsSessionEnds) {
  s.write_file("jobs.sh", "sleep 1000 &\necho $! >" + s.path("plain.pid") + "\nsetsid sh -c 'echo $$ >" +
                              s.path("own.pid") + "; exec sleep 1000' &\nwhile [ ! -s " + s.path("own.pid") +
                              " ]; do :; done\necho started\n");
  Link link(node_args(s, "G0SYS"));
  link.read_until(prompt("C:\\"));
  link.send("DOS sh " + s.path("jobs.sh") + "\r");
  const std::string reply = link.read_until(prompt("C:\\"));
  EXPECT_NE(reply.find("started"), std::string::npos) << reply;
  EXPECT_NE(reply.find(prompt("C:\\")), std::string::npos) << reply;
  const pid_t plain = std::stoi(s.read_file("plain.pid"));
  const pid_t own = std::stoi(s.read_file("own.pid"));
  link.send("B\r");
  link.read_to_end();
  EXPECT_EQ(link.wait_exit(), 0);
  EXPECT_FALSE(process_alive(plain));
  EXPECT_FALSE(process_alive(own));
}

}  // namespace
