/*
 * Checks which callsigns the host takes and how it splits a typed line into words or refuses it.
 * The line tests share one helper with a fixed callsign and last argument, so their expected
 * lengths are constant. A refused line is expected to give a reason and no words.
 */
#include "host/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The table marks the edges: the number after the hyphen runs from 0 to 15 without a leading zero,
// and one short suffix may follow a slash. A digit is required, yet COM1 is refused as a device
// name while COM0 passes.
TEST(callsign_valid, PlainNamesOnly) {
  struct Case {
    const char* callsign;
    bool valid;
  } cases[] = {
      {"N0CALL", true},     {"dl1abc", true},      {"DL1ABC-15", true},   {"G4X-0", true},      {"1", true},
      {"G4ABC/P", true},    {"G4ABC/QRP-7", true}, {"N0CALL/2", true},    {"", false},          {"../x", false},
      {"A B", false},       {"TOOLONG1", false},   {"X1-16", false},      {"X1-", false},       {"X1-01", false},
      {"X1-1-2", false},    {"-1", false},         {"G4ABC/", false},     {"G4ABC/PORTA", false}, {"G4ABC/../x", false},
      {"DL/G4ABC", false},  {"G4ABC/P/Q", false},  {"COM1", false},      {"lpt9", false},      {"COM0", true},
      {"USRINFO.DAT", false}, {"caf\xC3\xA9", false}, {"A\tB", false},
      // Names of the station's own files: no digit, so never a callsign.
      {"FV", false},        {"brimlo", false},     {"SORVIK", false},     {"Con", false},       {"A", false},
  };
  for (const auto& c : cases) EXPECT_EQ(host::callsign_valid(c.callsign), c.valid) << c.callsign;
}

// The limits of 117 and 118 further down hold for this six-character callsign only; a longer one
// here would lower them.
host::CheckedLine check(const std::string& typed) {
  return host::check_command_line(typed, "N0CALL", "1");
}

TEST(check_command_line, SplitsOnBlanksAndTabs) {
  struct Case {
    std::string typed;
    std::vector<std::string> words;
  } cases[] = {
      {"list", {"list"}},
      {"  cd   games  ", {"cd", "games"}},
      {"yget\tspace.zip", {"yget", "space.zip"}},
      {"", {}},
      {"   \t  ", {}},
      {"type caf\x82.txt", {"type", "caf\x82.txt"}},
      {"label *.zip <Archive> | a>b", {"label", "*.zip", "<Archive>", "|", "a>b"}},
  };
  for (const auto& c : cases) {
    auto line = check(c.typed);
    EXPECT_TRUE(line.accepted) << c.typed << ": " << line.refusal;
    EXPECT_EQ(line.words, c.words) << c.typed;
  }
}

// The literal with \x01 is split so that the b is not read as another hex digit. The zero byte
// needs the explicit length 6, or the string would end at "cd a".
TEST(check_command_line, RefusesWhatTheHostCouldNotSend) {
  struct Case {
    std::string typed;
    const char* reason;
  } cases[] = {
      {"label x \"quoted words\"", "double quote"},
      {"cd a\x01" "b", "control character"},
      {std::string("cd a\0b", 6), "control character"},
  };
  for (const auto& c : cases) {
    auto line = check(c.typed);
    EXPECT_FALSE(line.accepted) << c.typed;
    EXPECT_TRUE(line.words.empty());
    EXPECT_NE(line.refusal.find(c.reason), std::string::npos) << line.refusal;
  }
}

// " N0CALL 1" takes 9 of the 127 characters; one word then has 117.
TEST(check_command_line, CommandTailLimit) {
  EXPECT_TRUE(check(std::string(117, 'x')).accepted);
  auto refused = check(std::string(118, 'x'));
  EXPECT_FALSE(refused.accepted);
  EXPECT_NE(refused.refusal.find("would be 128 characters"), std::string::npos) << refused.refusal;
  EXPECT_NE(refused.refusal.find("117 for what you type"), std::string::npos) << refused.refusal;

  // Runs of blanks are not sent: only single separators count.
  EXPECT_TRUE(check("a" + std::string(50, ' ') + std::string(115, 'x')).accepted);
  // Here 1 + 1 + 116 = 118 characters count, one too many. The line before has 50 blanks that
  // count as one, so 1 + 1 + 115 = 117 still fits.
  EXPECT_FALSE(check("a " + std::string(116, 'x')).accepted);
}

}  // namespace
