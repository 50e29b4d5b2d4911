// The redirected console over pipes: what a run writes leaves as DOS bytes,
// keys come from the other end, and the end of input reads as F10.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/console.h"

namespace {

class Redirected : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(keys_), 0);
    ASSERT_EQ(pipe(output_), 0);
    console::set_backend(console::make_redirected_backend(keys_[0], output_[1]));
    console::reset_screen();
  }
  void TearDown() override {
    console::close_console();
    for (int fd : {keys_[0], keys_[1], output_[0], output_[1]})
      if (fd >= 0) close(fd);
  }
  void type(const std::string& bytes) { ASSERT_EQ(write(keys_[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  void end_input() {
    close(keys_[1]);
    keys_[1] = -1;
  }
  std::string written() {
    close(output_[1]);
    output_[1] = -1;
    std::string s;
    char buffer[256];
    ssize_t n;
    while ((n = read(output_[0], buffer, sizeof buffer)) > 0) s.append(buffer, size_t(n));
    return s;
  }
  int keys_[2] = {-1, -1};
  int output_[2] = {-1, -1};
};

TEST_F(Redirected, StandardOutputLeavesAsDosBytesAndWindowTextNotAtAll) {
  console::set_window(4, 4, 77, 7);
  console::write_text(" Ceck: %s\n\r", "C:\\X");
  console::std_printf("Error: Unable to open %s\n", "YAPPLBL.TMP");
  console::std_printf("\x82\xC9\a\n");
  EXPECT_EQ(written(), "Error: Unable to open YAPPLBL.TMP\r\n\x82\xC9\a\r\n");
}

TEST_F(Redirected, KeysThenEndOfInputActsAsF10Repeatedly) {
  type("a\x1b[21~\xc3\xa9\r\x1b");
  end_input();
  const int expected[] = {'a', 0, console::key::kF10, 0x82, console::key::kEnter, console::key::kEsc,
                          0, console::key::kF10, 0, console::key::kF10};
  for (int e : expected) {
    EXPECT_TRUE(console::key_waiting());
    EXPECT_EQ(console::read_key(), e);
  }
}

// The ESC stands alone once its moment for a sequence has passed: a few
// polls see it, with the input still open.
TEST_F(Redirected, LoneEscWhileInputStaysOpenIsEsc) {
  type("\x1b");
  bool waiting = false;
  for (int i = 0; i < 10 && !waiting; ++i) waiting = console::key_waiting();
  ASSERT_TRUE(waiting);
  EXPECT_EQ(console::read_key(), console::key::kEsc);
}

// Keys typed together with a final CR: the CR must not wait for a LF that
// never comes.
TEST_F(Redirected, TrailingCrWhileInputStaysOpenIsEnter) {
  type("\x1b[Cx\r");
  EXPECT_EQ(console::read_key(), 0);
  EXPECT_EQ(console::read_key(), console::key::kRight);
  EXPECT_EQ(console::read_key(), 'x');
  bool waiting = false;
  for (int i = 0; i < 10 && !waiting; ++i) waiting = console::key_waiting();
  ASSERT_TRUE(waiting);
  EXPECT_EQ(console::read_key(), console::key::kEnter);
}

// Polls with nothing typed find nothing, and the first one after a key was
// typed finds it.
TEST_F(Redirected, KeyWaitingSeesAKeyOnceItIsTyped) {
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(console::key_waiting());
  type("q");
  EXPECT_TRUE(console::key_waiting());
  EXPECT_EQ(console::read_key(), 'q');
  EXPECT_FALSE(console::key_waiting());
}

}  // namespace
