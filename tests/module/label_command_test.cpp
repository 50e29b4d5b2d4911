// LABEL end to end: a privileged user labels what a name, a pattern or a
// path matches; one record per entry, updated in place or appended.
#include <gtest/gtest.h>

#include <ctime>

#include "tests/module/area_station.h"
#include "tests/support/label_bytes.h"
#include "tests/support/named_cases.h"

namespace {

using area::AreaStation;
using label_bytes::record;
using station::crlf;

const char* kSysop = "US=D:\\FILES\\\nPR=C:\\USERS\\ABC\nSY=2\n";

// The text may have at most 39 characters: with more, the unsigned subtraction wraps and the
// string constructor throws. "Space game for DOS " has 19, so 20 blanks follow.
std::string pad39(const std::string& text) { return text + std::string(39 - text.size(), ' '); }

void lay_out(AreaStation& st) {
  for (const char* f : {"d/FILES/SPACE.ZIP", "d/FILES/GAME.ZIP", "d/FILES/README.TXT", "d/FILES/README.DOC",
                        "d/FILES/GAMES.TXT", "d/FILES/GAMES/DOOM.ZIP", "d/FILES/.hidden"})
    st.file(f, 1, area::k2005_03_07);
  // This directory shares its name with README.TXT and README.DOC, as GAMES does with GAMES.TXT,
  // so a bare name has several matches.
  st.make_dir("d/FILES/README");
  st.make_dir("d/FILES/GAMES/SUB");
}

// A record takes 128 bytes; the division ignores a shorter rest at the end.
std::vector<std::string> record_paths(const std::string& file) {
  std::vector<std::string> paths;
  for (size_t n = 0; n < file.size() / 128; ++n) paths.push_back(label_bytes::path_of(file, n));
  return paths;
}

TEST(Label, SetsTheLabelAndReportsIt) {
  AreaStation st(kSysop, "D:\\FILES\\");
  lay_out(st);
  int32_t before = static_cast<int32_t>(std::time(nullptr));
  station::RunResult r = st.command({"LABEL", "space.zip", "Space", "game", "for", "DOS"});
  EXPECT_EQ(r.out, crlf("\nSet file: D:\\FILES\\SPACE.ZIP\nto label: " + pad39("Space game for DOS ") + "\n" +
                        area::plain_prompt("D:\\FILES\\")));
  EXPECT_EQ(r.status, 1);
  std::string file = st.read_file("pg/YAPPLBL.SYS");
  ASSERT_EQ(file.size(), 128u);
  EXPECT_EQ(label_bytes::path_of(file, 0), "D:\\FILES\\SPACE.ZIP");
  EXPECT_EQ(label_bytes::label_of(file, 0), pad39("Space game for DOS "));
  EXPECT_GE(label_bytes::stamp_of(file, 0), before);
  EXPECT_EQ(file.substr(124, 4), std::string(4, '\0'));

  // Again, with a text over 39 characters: the same record, in place.
  r = st.command({"LABEL", "SPACE.ZIP", "A", "very", "long", "description", "of", "a", "space", "game"});
  // Joined by single blanks the eight words make exactly 39 characters; a blank after the last
  // would be the 40th, for which the field has no room.
  const std::string cut = "A very long description of a space game";
  EXPECT_EQ(r.out, crlf("\nSet file: D:\\FILES\\SPACE.ZIP\nto label: " + cut + "\n" +
                        area::plain_prompt("D:\\FILES\\")));
  file = st.read_file("pg/YAPPLBL.SYS");
  ASSERT_EQ(file.size(), 128u);
  EXPECT_EQ(label_bytes::label_of(file, 0), cut);
}

struct MatchCase {
  const char* name;
  const char* word;
  std::vector<std::string> paths;
};
void PrintTo(const MatchCase& c, std::ostream* out) { *out << c.name; }

class LabelMatches : public testing::TestWithParam<MatchCase> {};

// Each case starts without a label file, so every match appends a record and one expected list
// serves for both the messages and the file.
TEST_P(LabelMatches, EveryMatchingEntry) {
  const MatchCase& c = GetParam();
  AreaStation st(kSysop, "D:\\FILES\\");
  lay_out(st);
  station::RunResult r = st.command({"LABEL", c.word, "Archive"});
  EXPECT_EQ(area::captures(r.out, "Set file: (.*)\r\n"), c.paths);
  EXPECT_EQ(area::captures(r.out, "to label: (.*)\r\n"), std::vector<std::string>(c.paths.size(), pad39("Archive ")));
  EXPECT_TRUE(r.out.ends_with(crlf(area::plain_prompt("D:\\FILES\\"))));
  EXPECT_EQ(record_paths(st.read_file("pg/YAPPLBL.SYS")), c.paths);
}

INSTANTIATE_TEST_SUITE_P(
    Words, LabelMatches,
    testing::Values(
        MatchCase{"Pattern", "*.ZIP", {"D:\\FILES\\GAME.ZIP", "D:\\FILES\\SPACE.ZIP"}},
        MatchCase{"NameWithAnyExtension", "README", {"D:\\FILES\\README", "D:\\FILES\\README.DOC", "D:\\FILES\\README.TXT"}},
        MatchCase{"DirectoryContents", "GAMES\\", {"D:\\FILES\\GAMES\\DOOM.ZIP", "D:\\FILES\\GAMES\\SUB"}},
        MatchCase{"DirectoryAndNameTwin", "GAMES", {"D:\\FILES\\GAMES", "D:\\FILES\\GAMES.TXT"}},
        MatchCase{"ParentStepAndLowerCase", "games\\..\\Space.zip", {"D:\\FILES\\SPACE.ZIP"}},
        MatchCase{"AbsolutePattern", "\\FILES\\GAMES\\*.*", {"D:\\FILES\\GAMES\\DOOM.ZIP", "D:\\FILES\\GAMES\\SUB"}}),
    CaseName());

// A pattern over files with and without records: each message in the
// order of the directory, the records set in place and the new ones
// appended in that order, the rest of the file untouched.
TEST(Label, SeveralEntriesSomeWithRecords) {
  AreaStation st(kSysop, "D:\\FILES\\");
  lay_out(st);
  const std::string other = record("D:\\OTHER", "keep", 5, {1, 2, 3, 4});
  st.write_file("pg/YAPPLBL.SYS", record("D:\\FILES\\SPACE.ZIP", "old", 5, {9, 9, 9, 9}) + other);
  station::RunResult r = st.command({"LABEL", "*.ZIP", "Archive"});
  EXPECT_EQ(area::captures(r.out, "Set file: (.*)\r\n"),
            (std::vector<std::string>{"D:\\FILES\\GAME.ZIP", "D:\\FILES\\SPACE.ZIP"}));
  std::string file = st.read_file("pg/YAPPLBL.SYS");
  // SPACE.ZIP stays record 0 and GAME.ZIP is appended as record 2, although its message comes
  // first.
  EXPECT_EQ(record_paths(file), (std::vector<std::string>{"D:\\FILES\\SPACE.ZIP", "D:\\OTHER", "D:\\FILES\\GAME.ZIP"}));
  EXPECT_EQ(label_bytes::label_of(file, 0), pad39("Archive "));
  // An update keeps the record's last four bytes, here all 9; a new record gets zeros there.
  EXPECT_EQ(file.substr(124, 4), std::string(4, '\x09'));
  EXPECT_EQ(file.substr(128, 128), other);
  EXPECT_EQ(label_bytes::label_of(file, 2), pad39("Archive "));
}

// The cases lack a name, a text or a match; .hidden exists on disk but is not matched. They share
// one station, so comparing the whole label file after each run shows that none of them changed
// it.
TEST(Label, UsageLine) {
  const std::vector<std::string> cases[] = {
      {"LABEL"}, {"LABEL", "SPACE.ZIP"}, {"LABEL", "NOSUCH.ZIP", "Text"}, {"LABEL", ".hidden", "Text"}};
  AreaStation st(kSysop, "D:\\FILES\\");
  lay_out(st);
  const std::string existing = record("D:\\FILES\\SPACE.ZIP", "kept", 5);
  st.labels(existing);
  for (const auto& words : cases) {
    station::RunResult r = st.command(words);
    EXPECT_EQ(r.out, crlf("\nUse: LABEL filename  Your label\n" + area::plain_prompt("D:\\FILES\\")))
        << words.size();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(st.read_file("pg/YAPPLBL.SYS"), existing);
  }
}

// X.TXT exists both on the real drive P: and in the personal root C:\USERS\ABC. The reply names
// P:\X.TXT, so LABEL does not turn P: into that root as NEWS does.
TEST(Label, PatternIsARealPathEvenOnP) {
  AreaStation st(kSysop, "P:\\", "C=c;D=d;P=p");
  st.file("p/X.TXT", 1, area::k2005_03_07);
  st.file("c/USERS/ABC/X.TXT", 1, area::k2005_03_07);
  station::RunResult r = st.command({"LABEL", "x.txt", "t"});
  EXPECT_EQ(r.out, crlf("\nSet file: P:\\X.TXT\nto label: " + pad39("t ") + "\n" + area::plain_prompt("P:\\")));
}

// SY=4 sets the DOS bit but not the one for LABEL, so the word ends in the invalid-command reply
// and no label file is created.
TEST(Label, NotACommandWithoutPrivilege) {
  AreaStation st("US=D:\\FILES\\\nSY=4\n");
  lay_out(st);
  station::RunResult r = st.command({"label", "SPACE.ZIP", "Text"});
  EXPECT_EQ(r.out, crlf("\nInvalid command: LABEL\nType ? for available command\n[Brimlo] C:\\>\n"));
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(st.exists("pg/YAPPLBL.SYS"));
}

TEST(Label, LabelFileThatCannotBeWrittenEndsTheRun) {
  AreaStation st(kSysop, "D:\\FILES\\");
  lay_out(st);
  // Neither opened for update nor created; then opened, but unreadable.
  st.make_dir("pg/YAPPLBL.SYS");
  // The first pass meets the directory; its last two lines put the unreadable file in place for
  // the second. Both runs end with status 0 and the fatal line instead of a prompt.
  for (int i = 0; i < 2; ++i) {
    station::RunResult r = st.command({"LABEL", "SPACE.ZIP", "Text"});
    EXPECT_EQ(r.out, crlf(area::fatal("6:Unable to write YAPPLBL.SYS"))) << i;
    EXPECT_EQ(r.status, 0);
    st.remove("pg/YAPPLBL.SYS");
    area::link_unreadable_label_file(st);
  }
}

}  // namespace
