// The command chain: every row's reply, status and effect on the state file.
#include <gtest/gtest.h>

#include "tests/module/module_station.h"
#include "tests/support/named_cases.h"

namespace brimlo_test {
namespace {

// The paths here carry no line end; check() adds it. An empty `state_after` stands for the value
// of `from`.
struct Row {
  std::string from;                // the state file's path before the run
  std::vector<std::string> words;  // the command line
  std::string out;                 // exact output
  int status;
  std::string state_after;         // "" when it must be unchanged
};

std::string describe(const Row& row) {
  std::string s = row.from + " :";
  for (const auto& w : row.words) s += " [" + w + "]";
  return s;
}

// Each row gets a station of its own, so a path saved by one row cannot reach the next.
void check(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    ModuleStation m;
    RunResult r = m.from(row.from, row.words);
    EXPECT_EQ(r.out, row.out) << describe(row);
    EXPECT_EQ(r.status, row.status) << describe(row);
    EXPECT_EQ(m.state(), crlf((row.state_after.empty() ? row.from : row.state_after) + "\n")) << describe(row);
  }
}

TEST(Interpreter, DirectivesBuildVirtualPaths) {
  check({
      {"C:\\", {"dir"}, crlf("W C:\\*.*\n"), 3, ""},
      {"C:\\GAMES\\", {"DIR", "\\NEWS"}, crlf("W C:\\NEWS\n"), 3, ""},
      {"C:\\GAMES\\", {"DIR", "DOS", "ignored"}, crlf("W C:\\GAMES\\DOS\n"), 3, ""},
      {"C:\\GAMES\\", {"DIR", "..\\.."}, plain_prompt("C:\\GAMES\\"), 1, ""},
      {"C:\\GAMES\\", {"yget", "space.zip"}, crlf("YD C:\\GAMES\\space.zip\n"), 3, ""},
      {"C:\\GAMES\\", {"YPUT", "UP.ZIP"}, crlf("YU C:\\GAMES\\UP.ZIP\n"), 3, ""},
      {"C:\\GAMES\\", {"TYPE", "d:\\readme"}, crlf("V d:\\readme\n"), 3, ""},
      {"C:\\GAMES\\", {"YGET", "..\\..\\X.ZIP"}, plain_prompt("C:\\GAMES\\"), 1, ""},
      {"C:\\GAMES\\", {"TYPE", "E:\\X"}, plain_prompt("C:\\GAMES\\"), 1, ""},
      {"C:\\", {"YGET"}, "", 3, ""},
      {"C:\\", {"YPUT"}, "", 3, ""},
      {"C:\\", {"TYPE"}, "", 3, ""},
  });
}

TEST(Interpreter, HostCommands) {
  check({
      {"C:\\GAMES\\", {"i"}, crlf("I\n\n"), 3, ""},
      {"C:\\GAMES\\", {"SY"}, crlf("SYS\n"), 3, "C:\\"},
      {"C:\\GAMES\\", {"sysop", "x"}, crlf("SYS\n"), 3, "C:\\"},
  });
  // F and B delete the state file, which a Row cannot express, hence the direct has_state()
  // checks. SY above keeps the file but puts its path back to C:\.
  for (const char* word : {"F", "f"}) {
    ModuleStation m;
    RunResult r = m.from("C:\\GAMES\\", {word});
    EXPECT_EQ(r.out, crlf("\nThanks for use Brimlo v1.1.y2 by tarnwick\n"));
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(m.has_state());
  }
  ModuleStation m;
  RunResult r = m.from("C:\\GAMES\\", {"b"});
  EXPECT_EQ(r.out, crlf("B\n\n"));
  EXPECT_EQ(r.status, 2);
  EXPECT_FALSE(m.has_state());
  // On a first run the state file is created and then deleted again.
  r = m.st.brimlo({kUser, "0", "F"});
  EXPECT_EQ(r.out, greeting() + crlf("\nThanks for use Brimlo v1.1.y2 by tarnwick\n"));
  EXPECT_FALSE(m.has_state());
}

// Near misses on both sides: S, NE and C stop short of SY, NEW and CD, while DIRX and FF run past
// DIR and F, which take no extra letters. The reply names the word in capitals, but the byte E9
// comes back unchanged.
TEST(Interpreter, WordsThatNameNoCommand) {
  check({
      {"C:\\GAMES\\", {"HELP"}, invalid_command("HELP", "C:\\GAMES\\"), 1, ""},
      {"C:\\", {"S"}, invalid_command("S", "C:\\"), 1, ""},
      {"C:\\", {"NE"}, invalid_command("NE", "C:\\"), 1, ""},
      {"C:\\", {"C"}, invalid_command("C", "C:\\"), 1, ""},
      {"C:\\", {"foo\xE9"}, invalid_command("FOO\xE9", "C:\\"), 1, ""},
      {"C:\\", {"DIRX"}, invalid_command("DIRX", "C:\\"), 1, ""},
      {"C:\\", {"FF"}, invalid_command("FF", "C:\\"), 1, ""},
      // Without bit value 2 LABEL matches nothing; without bit value 4 DOS
      // gets the short reply.
      {"C:\\", {"label", "X", "Y"}, invalid_command("LABEL", "C:\\"), 1, ""},
      {"C:\\", {"dos", "DIR"}, crlf("\nInvalid command: DOS\n") + plain_prompt("C:\\"), 1, ""},
  });
  // A word longer than the command field is named whole.
  std::string long_word(200, 'Q');
  check({{"C:\\", {long_word}, invalid_command(long_word, "C:\\"), 1, ""}});
}

// F: begins like the F command, yet the drive test claims it first: the run keeps its path and
// ends with 1, not 0. A lower-case d: is accepted and saves the root of D:.
TEST(Interpreter, DriveChangeIsTestedFirst) {
  check({
      {"C:\\GAMES\\", {"F:"}, crlf("\nInvalid drive letter\nAvailable drive from C to D\n") + plain_prompt("C:\\GAMES\\"), 1, ""},
      {"C:\\GAMES\\", {"d:"}, plain_prompt("D:\\"), 1, "D:\\"},
  });
}

std::string help_text(bool privileged, const std::string& path) {
  std::string h =
      "Brimlo v1.1.y2 by tarnwick\n Available command:\n"
      "?   = This help\n"
      "I   = System info\n"
      "F   = BBS prompt\n"
      "B   = end link\n"
      "DIR = list dir\n"
      "CD directory = change dir\n"
      "C:,D:, etc, change drive\n"
      "LIST = List files with description\n"
      "NEWS = List new files\n"
      "FIND = Find file\n"
      "VIEW filename = View archive filename\n"
      "YGET filename = To send yapp file\n"
      "YPUT filename = To receive yapp file\n"
      "TYPE filename = To read Ascii file\n"
      "\n";
  if (privileged)
    h += "LABEL filename.ext  description  = label to file\n"
         "DOS command to execute  =  execute dos command\n";
  // The prompt is added after the conversion because this plain_prompt() already has its final
  // line ends; the rows above compare it with raw output.
  return crlf(h) + plain_prompt(path);
}

struct HelpCase {
  const char* name;
  const char* sy;
  bool extra_lines;
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the struct's
// namespace; without it a failing case would be printed as raw bytes.
void PrintTo(const HelpCase& c, std::ostream* out) { *out << c.name; }

class HelpAtPrivilegeLevel : public testing::TestWithParam<HelpCase> {};

TEST_P(HelpAtPrivilegeLevel, ForEveryHelpWord) {
  for (const char* word : {"?", "h", "H"}) {
    ModuleStation m(std::string("US=D:\\FILES\\\n") + GetParam().sy + "\n");
    RunResult r = m.from("C:\\GAMES\\", {word});
    EXPECT_EQ(r.out, help_text(GetParam().extra_lines, "C:\\GAMES\\")) << word;
    EXPECT_EQ(r.status, 1);
  }
}

// Bit value 2 of SY decides the two extra lines: 0 and 4 lack it, 2 and 6 (2 + 4) have it.
INSTANTIATE_TEST_SUITE_P(Settings, HelpAtPrivilegeLevel,
                         testing::Values(HelpCase{"NoBits", "SY=0", false}, HelpCase{"DosOnly", "SY=4", false},
                                         HelpCase{"Privileged", "SY=2", true},
                                         HelpCase{"PrivilegedAndDos", "SY=6", true}),
                         CaseName());

// LIST, NEWS, FIND and LABEL print their own replies; here only the choice
// of handler is checked: each ends with its own prompt, never with the
// invalid-command reply.
struct HandlerCase {
  const char* name;
  std::vector<std::string> words;
  std::string settings;
  std::string ending;
};
void PrintTo(const HandlerCase& c, std::ostream* out) { *out << c.name; }

class ListingWords : public testing::TestWithParam<HandlerCase> {};

TEST_P(ListingWords, ReachTheirHandlers) {
  const HandlerCase& c = GetParam();
  ModuleStation m(c.settings);
  RunResult r = m.from("C:\\", c.words);
  EXPECT_EQ(r.status, 1);
  // This must come first and must be an ASSERT: with output shorter than the ending, the unsigned
  // subtraction below would wrap and substr() would throw.
  ASSERT_GE(r.out.size(), c.ending.size());
  EXPECT_EQ(r.out.substr(r.out.size() - c.ending.size()), c.ending) << r.out;
  EXPECT_EQ(r.out.find("Invalid command"), std::string::npos);
}

// NEWEST reaches a handler as NEW does, so this command, unlike DIR, accepts further letters.
// LABEL needs SY=2 and so brings its own settings; it ends with the plain prompt where the listing
// commands use the spaced one.
INSTANTIATE_TEST_SUITE_P(
    Words, ListingWords,
    testing::Values(HandlerCase{"List", {"LIST"}, kMappedUser, spaced_prompt("C:\\")},
                    HandlerCase{"NewsInLowerCase", {"news"}, kMappedUser, spaced_prompt("C:\\")},
                    HandlerCase{"New", {"NEW"}, kMappedUser, spaced_prompt("C:\\")},
                    HandlerCase{"NewAndMore", {"NEWEST"}, kMappedUser, spaced_prompt("C:\\")},
                    HandlerCase{"Find", {"FIND", "README"}, kMappedUser, spaced_prompt("C:\\")},
                    HandlerCase{"Label", {"LABEL", "README.TXT", "A", "text"}, "US=D:\\FILES\\\nSY=2\n",
                                plain_prompt("C:\\")}),
    CaseName());

}  // namespace
}  // namespace brimlo_test
