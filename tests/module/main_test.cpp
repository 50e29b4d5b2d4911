// The run's entry sequence: banner, settings, greeting, state file, fatal
// errors, continuation flag.
#include <gtest/gtest.h>

#include "tests/module/module_station.h"
#include "tests/support/named_cases.h"

namespace brimlo_test {
namespace {

std::string banner() {
  const std::string h = "\xCD";
  auto bars = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += h;
    return s;
  };
  std::string b = "\n";
  b += std::string(20, ' ') + "\xC9" + bars(13) + "\xBB\n";
  b += "\xC9" + bars(19) + "\xBC" + std::string(13, ' ') + "\xC8" + bars(18) + "\xBB\n";
  b += "\xBA" + std::string(10, ' ') + std::string(4, ' ') + "Brimlo v1.1.y2 by tarnwick" + std::string(12, ' ') + "\xBA\n";
  b += "\xBA      DOS module from Kestrun v 1.20 or later       \xBA\n";
  b += "\xBA    Put this program into Kestrun PG directory      \xBA\n";
  b += "\xC8" + bars(19) + "\xBB" + std::string(13, ' ') + "\xC9" + bars(18) + "\xBC\n";
  b += std::string(20, ' ') + "\xC8" + bars(13) + "\xBC\n";
  return crlf(b);
}

TEST(Entry, BannerWithFewerThanTwoArgumentsTouchesNothing) {
  station::TempStation st;  // no USRINFO.DAT at all
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"g4abc"}}) {
    RunResult r = st.brimlo(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner());
  }
  EXPECT_FALSE(st.exists("pg/G4ABC"));
  EXPECT_FALSE(st.exists("pg/g4abc"));
  // Every frame line is 35 or 54 bytes wide.
  std::string b = banner();
  size_t start = 2;
  for (size_t end; (end = b.find("\r\n", start)) != std::string::npos; start = end + 2) {
    size_t width = end - start;
    EXPECT_TRUE(width == 35 || width == 54) << width;
  }
}

TEST(Entry, FirstRunGreetsAndCreatesTheStateFile) {
  ModuleStation m;
  RunResult r = m.st.brimlo({"g4abc", "0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, greeting() + plain_prompt("C:\\"));
  EXPECT_EQ(m.state(), "C:\\\r\n");
  EXPECT_FALSE(m.st.exists("pg/g4abc"));  // the upper-cased name is used
}

// A host that keeps each user's files apart names a folder for them: the
// settings are read there and the state file lives there, and the PG
// directory's USRINFO.DAT (another user's) is never read.
TEST(Entry, AUserFolderHoldsTheSettingsAndTheStateFile) {
  ModuleStation m;  // pg/USRINFO.DAT: C: is D:\FILES\ with GAMES
  m.st.make_dir("d/PUB/RADIO");
  m.st.write_file("user/USRINFO.DAT", crlf("US=D:\\PUB\\\nSY=0\n"));
  m.st.set_env("DOS_USER_FOLDER", m.st.path("user"));
  EXPECT_EQ(m.st.brimlo({"g4abc", "0"}).out, greeting() + plain_prompt("C:\\"));
  EXPECT_EQ(m.st.read_file("user/G4ABC"), "C:\\\r\n");
  RunResult cd = m.st.brimlo({"G4ABC", "1", "CD", "RADIO"});
  EXPECT_EQ(cd.out, plain_prompt("C:\\RADIO\\")) << cd.out;
  EXPECT_EQ(m.st.read_file("user/G4ABC"), "C:\\RADIO\\\r\n");
  EXPECT_FALSE(m.has_state());
  EXPECT_FALSE(m.st.exists("pg/G4ABC.$$$"));
  EXPECT_EQ(m.st.read_file("pg/USRINFO.DAT"), crlf(kMappedUser));
  EXPECT_EQ(m.st.brimlo({"G4ABC", "1", "B"}).status, 2);
  EXPECT_FALSE(m.st.exists("user/G4ABC"));
}

TEST(Entry, FirstRunWithACommand) {
  ModuleStation m;
  RunResult r = m.st.brimlo({"G4ABC", "0", "DIR"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, greeting() + crlf("W C:\\*.*\n"));
  EXPECT_EQ(m.state(), "C:\\\r\n");
}

struct FlagCase {
  const char* name;
  const char* flag;
  bool first_run;
};
void PrintTo(const FlagCase& c, std::ostream* out) { *out << c.name; }

class ContinuationFlag : public testing::TestWithParam<FlagCase> {};

TEST_P(ContinuationFlag, IsASigned16BitDecimal) {
  const FlagCase& c = GetParam();
  ModuleStation m;
  m.st.write_file("pg/G4ABC", "D:\\NEWS\\\r\n");
  RunResult r = m.st.brimlo({"G4ABC", c.flag});
  EXPECT_EQ(r.status, 1);
  if (c.first_run) {
    EXPECT_EQ(r.out, greeting() + plain_prompt("C:\\"));
    EXPECT_EQ(m.state(), "C:\\\r\n");
  } else {
    EXPECT_EQ(r.out, plain_prompt("D:\\NEWS\\"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Flags, ContinuationFlag,
    testing::Values(FlagCase{"Zero", "0", true},
                    FlagCase{"TwoZeros", "00", true},
                    FlagCase{"PlusZero", "+0", true},
                    FlagCase{"LettersReadAsZero", "letters", true},
                    FlagCase{"EmptyReadAsZero", "", true},
                    FlagCase{"TwoToThe16WrapsToZero", "65536", true},
                    FlagCase{"MinusTwoToThe16WrapsToZero", "-65536", true},
                    FlagCase{"TenToThe20WrapsToZero", "100000000000000000000", true},
                    FlagCase{"Seven", "7", false},
                    FlagCase{"MinusOne", "-1", false},
                    FlagCase{"LeadingBlank", " 3", false},
                    FlagCase{"TwoToThe16PlusOne", "65537", false},
                    FlagCase{"DigitThenLetter", "1x", false},
                    FlagCase{"TwentyThreeNines", "99999999999999999999999", false}),
    CaseName());

struct StateCase {
  const char* name;
  std::string content;
  std::string path;
};
void PrintTo(const StateCase& c, std::ostream* out) { *out << c.name; }

class StateFileContent : public testing::TestWithParam<StateCase> {};

TEST_P(StateFileContent, GivesThePath) {
  ModuleStation m;
  m.st.write_file("pg/G4ABC", GetParam().content);
  RunResult r = m.st.brimlo({"G4ABC", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, plain_prompt(GetParam().path));
}

INSTANTIATE_TEST_SUITE_P(
    States, StateFileContent,
    testing::Values(StateCase{"FirstLineOnly", "D:\\NEWS\\\r\nignored\r\n", "D:\\NEWS\\"},
                    StateCase{"NoLineEnd", "C:\\GAMES\\", "C:\\GAMES\\"},
                    StateCase{"LfOnly", "C:\\GAMES\\\n", "C:\\GAMES\\"},
                    StateCase{"EmptyIsTheFirstPath", "", "C:\\"},
                    StateCase{"EmptyFirstLineIsTheFirstPath", "\r\nD:\\\r\n", "C:\\"},
                    StateCase{"SixtyNineCharactersFit", "C:\\" + std::string(66, 'X') + "\r\n", "C:\\" + std::string(66, 'X')},
                    StateCase{"SeventyDoNot", "C:\\" + std::string(67, 'X') + "\r\n", "C:\\"},
                    StateCase{"FarTooLong", "C:\\" + std::string(300, 'X'), "C:\\"}),
    CaseName());

TEST(Entry, FatalErrors) {
  {  // no settings file: message 1, also on a first run, with no greeting
    ModuleStation m;
    m.st.remove("pg/USRINFO.DAT");
    RunResult r = m.st.brimlo({"G4ABC", "0", "DIR"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, fatal("1:Unable to open USRINFO.DAT"));
    EXPECT_FALSE(m.has_state());
  }
  {  // a continuing run without a state file: message 4
    ModuleStation m;
    RunResult r = m.st.brimlo({"G4ABC", "5", "DIR"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, fatal("4:Unable to read temporary files"));
  }
  {  // a state file that cannot be created: message 3 after the greeting
    ModuleStation m;
    m.st.make_dir("pg/G4ABC");
    RunResult r = m.st.brimlo({"G4ABC", "0", "DIR"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, greeting() + fatal("3:Unable to create temporary files"));
  }
}

TEST(Entry, SettingsAreReadIn79CharacterPieces) {
  // Help shows the privileged lines only with bit value 2: it tells whether
  // a SY= piece was taken.
  auto privileged = [](const std::string& settings) {
    ModuleStation m(settings);
    return m.from("C:\\", {"?"}).out.find("LABEL filename.ext") != std::string::npos;
  };
  EXPECT_TRUE(privileged("SY=2\n"));
  EXPECT_FALSE(privileged("sy=2\n"));
  // The 80th character starts a piece of its own, tested as a line.
  EXPECT_TRUE(privileged("WO=" + std::string(76, 'x') + "SY=2\n"));
  EXPECT_FALSE(privileged("WO=" + std::string(75, 'x') + "SY=2\n"));
  // Lines without a line end at the end of the file, LF-only files.
  EXPECT_TRUE(privileged("US=D:\\FILES\\\nSY=2"));
}

TEST(Entry, DriveWordsPastTheFirstPieceAreCut) {
  // The second word begins at character 77: the first piece ends after its
  // first three characters, "D:\", and the rest is a piece that is no key.
  ModuleStation m("US=D:\\FILES\\" + std::string(64, ' ') + "D:\\PUB\\\n");
  // D: stands for D:\ itself, so D:\FILES\ is found there.
  EXPECT_EQ(m.from("D:\\", {"CD", "FILES"}).out, plain_prompt("D:\\FILES\\"));
  EXPECT_EQ(m.from("C:\\", {"E:"}).out,
            crlf("\nInvalid drive letter\nAvailable drive from C to D\n") + plain_prompt("C:\\"));
}

}  // namespace
}  // namespace brimlo_test
