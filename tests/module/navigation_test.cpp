// CD and the drive change: which path is saved and which prompt is shown.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <regex>

#include "tests/support/label_bytes.h"
#include "tests/module/module_station.h"

namespace brimlo_test {
namespace {

struct Move {
  std::string from;
  std::vector<std::string> words;
  std::string saved;  // "" when the target is refused: echo prompt, nothing saved
};

void check_moves(const std::string& settings, const std::vector<Move>& moves) {
  for (const Move& move : moves) {
    ModuleStation m(settings);
    RunResult r = m.from(move.from, move.words);
    std::string what = move.from + " " + move.words[0] + (move.words.size() > 1 ? " " + move.words[1] : "");
    EXPECT_EQ(r.status, 1) << what;
    if (move.saved.empty()) {
      EXPECT_EQ(r.out, echo_prompt(move.from)) << what;
      EXPECT_EQ(m.state(), crlf(move.from + "\n")) << what;
    } else {
      EXPECT_EQ(r.out, plain_prompt(move.saved)) << what;
      EXPECT_EQ(m.state(), crlf(move.saved + "\n")) << what;
    }
  }
}

// C: stands for D:\FILES\, which holds GAMES, GAMES\DOS, NEWS and README.TXT.
TEST(ChangeDirectory, ResultsTable) {
  check_moves(kMappedUser, {
      {"C:\\GAMES\\DOS\\", {"CD", ".."}, "C:\\GAMES\\"},
      {"C:\\GAMES\\DOS\\", {"CD", "..\\..\\NEWS"}, "C:\\GAMES\\..\\NEWS\\"},
      {"C:\\GAMES\\DOS\\", {"CD", "..\\"}, "C:\\GAMES\\"},
      {"C:\\GAMES\\", {"CD", "..\\NEWS"}, "C:\\NEWS\\"},
      {"C:\\GAMES\\", {"CD", "..."}, "C:\\"},
      {"C:\\", {"CD", ".."}, "C:\\"},
      {"C:\\GAMES\\", {"CD", "."}, "C:\\GAMES\\"},
      {"C:\\GAMES\\", {"CD", "\\"}, "C:\\"},
      {"C:\\GAMES\\", {"CD", "\\NEWS"}, "C:\\NEWS\\"},
      {"C:\\", {"CD", "GAMES"}, "C:\\GAMES\\"},
      {"C:\\", {"CD", "GAMES\\"}, "C:\\GAMES\\"},
      {"C:\\", {"CDGAMES"}, "C:\\GAMES\\"},
      {"C:\\", {"cd", "games"}, "C:\\GAMES\\"},
      {"C:\\", {"CD", "GAMES\\DOS"}, "C:\\GAMES\\DOS\\"},
      {"C:\\", {"CD", "FOO"}, ""},
      {"C:\\", {"CD", "..\\.."}, ""},
      {"C:\\GAMES\\", {"CD", "..\\..\\X"}, ""},
      {"C:\\", {"CD", "D:\\X"}, ""},
      {"C:\\GAMES\\", {"CD"}, ""},
  });
}

TEST(ChangeDirectory, ArgumentForms) {
  check_moves(kMappedUser, {
      {"C:\\", {"CD", "README.TXT"}, "C:\\README.TXT\\"},  // a file is found too
      {"C:\\", {"CD", "GAMES", "DOS"}, "C:\\GAMES\\"},
      {"C:\\", {"CDGAMES", "NEWS"}, "C:\\NEWS\\"},
      {"C:\\GAMES\\DOS\\", {"CD.."}, "C:\\GAMES\\"},
      {"C:\\GAMES\\", {"CD\\NEWS"}, "C:\\NEWS\\"},
      {"C:\\GAMES\\", {"cd\\news"}, "C:\\NEWS\\"},
      {"D:\\", {"CD", "\\"}, "D:\\"},
      {"D:\\", {"CD", "X"}, ""},  // D: stands for the empty D:\PUB\ .
      {"C:\\", {"CD", std::string(78, 'G')}, ""},
      {"C:\\", {"CD", std::string(300, 'G')}, ""},
  });
}

TEST(ChangeDirectory, PersonalDrive) {
  // P: stands for C:\USERS\ABC\ , which holds DOCS.
  check_moves(kMappedUser, {
      {"P:\\", {"CD", "DOCS"}, "P:\\DOCS\\"},
      {"P:\\DOCS\\", {"CD", ".."}, "P:\\"},
      {"P:\\DOCS\\", {"CD", "..\\..\\ABC"}, ""},  // P:\..\ABC\ climbs out
  });
  // With an empty PR= value only the drive root of P: is found.
  check_moves("US=D:\\FILES\\\n", {
      {"P:\\", {"CD", "\\"}, "P:\\"},
      {"P:\\", {"CD", ".."}, "P:\\"},
      {"P:\\", {"CD", "DOCS"}, ""},
      {"P:\\", {"CD", "~"}, ""},
  });
}

// Without a personal directory P: names nothing, also when the working
// directory holds a name that begins like the marker the root stands on.
TEST(PersonalDriveWithoutDirectory, NoCommandReachesTheWorkingDirectory) {
  const std::string settings = "US=D:\\FILES\\\nSY=4\n";
  auto station = [&] {
    auto m = std::make_unique<ModuleStation>(settings);
    // The PG directory on a drive of its own, F:\\PG, as on a station.
    m->st.set_drives("C=c;D=d;P=p;F=.");
    m->st.write_file("pg/ ~ GAMES/SPACE.ZIP", "an archive\r\n");
    m->st.write_file("pg/YAPPLBL.SYS", label_bytes::record(" ~ GAMES\\SPACE.ZIP", "in the PG directory", 0));
    m->st.write_file("pg/FV", "#!/bin/sh\necho FV \"$1\"\n");
    m->st.write_file("pg/comspec", "#!/bin/sh\necho \"IN[$(pwd -P)]\"\n");
    chmod(m->st.path("pg/FV").c_str(), 0755);
    chmod(m->st.path("pg/comspec").c_str(), 0755);
    m->st.set_env("COMSPEC", m->st.path("pg/comspec"));
    return m;
  };
  struct Case {
    std::string from;
    std::vector<std::string> words;
    std::string out;
  } cases[] = {
      {"P:\\", {"CD", "GAMES"}, echo_prompt("P:\\")},
      {"P:\\", {"CD", "\\"}, plain_prompt("P:\\")},
      {"P:\\", {"VIEW", "GAMES\\SPACE.ZIP"}, plain_prompt("P:\\")},
      {"P:\\GAMES\\", {"VIEW", "SPACE.ZIP"}, plain_prompt("P:\\GAMES\\")},
      // DOS stays where it is: the working directory, not P:'s marker nor the
      // root of some drive.
      {"P:\\", {"DOS", "X"}, "IN[PG]\n" + plain_prompt("P:\\")},
      {"P:\\GAMES\\", {"DOS", "X"}, "IN[PG]\n" + plain_prompt("P:\\GAMES\\")},
      {"P:\\", {"LIST", "GAMES\\"}, crlf("No files\n") + spaced_prompt("P:\\")},
      {"P:\\GAMES\\", {"LIST"}, crlf("No files\n") + spaced_prompt("P:\\GAMES\\")},
      {"C:\\", {"NEWS"}, crlf("\nNo files\n") + spaced_prompt("C:\\")},
      {"C:\\", {"FIND", "SPACE"}, crlf("\nNo files\n") + spaced_prompt("C:\\")},
  };
  for (const Case& c : cases) {
    auto m = station();
    RunResult r = m->from(c.from, c.words);
    std::string out = c.out;
    if (size_t at = out.find("IN[PG]"); at != std::string::npos)
      out.replace(at + 3, 2, std::filesystem::canonical(m->st.path("pg")).string());
    EXPECT_EQ(r.out, out) << c.from << " " << c.words[0];
    EXPECT_EQ(r.status, 1);
  }
}

// Links that someone placed inside C: (D:\FILES\): OUT and LEAK.TXT lead out
// of every area of the user, NOWHERE to a place that does not exist yet,
// PUB into the user's D:.  Outside the areas lies D:\SECRETS\X.ZIP.
class LinkStation : public ModuleStation {
 public:
  explicit LinkStation(const std::string& settings) : ModuleStation(settings) {
    st.write_file("d/SECRETS/X.ZIP", "secret\r\n");
    st.write_file("d/PUB/A.ZIP", "public\r\n");
    std::filesystem::create_symlink("../SECRETS", st.path("d/FILES/OUT"));
    std::filesystem::create_symlink("../SECRET.TXT", st.path("d/FILES/LEAK.TXT"));
    std::filesystem::create_symlink(st.path("d/SECRETS/NEW.TXT"), st.path("d/FILES/NOWHERE"));
    std::filesystem::create_symlink("../PUB", st.path("d/FILES/PUB"));
    st.write_file("pg/YAPPLBL.SYS", label_bytes::record("D:\\FILES\\OUT\\X.ZIP", "through a link", 0) +
                                        label_bytes::record("D:\\FILES\\PUB\\A.ZIP", "inside", 0));
    st.write_file("pg/FV", "#!/bin/sh\necho FV \"$1\"\n");
    chmod(st.path("pg/FV").c_str(), 0755);
  }
};

std::vector<std::string> listed_names(const std::string& out) {
  std::vector<std::string> names;
  std::regex line("\r\n([^ \r\n]+) +(<DIR>|[0-9]+) ");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1]);
  return names;
}

TEST(LinksOutOfTheAreas, AreNamesThatDoNotExistForAUserWithoutPrivilege) {
  struct Case {
    std::string from;
    std::vector<std::string> words;
    std::string out;
    int status = 1;
  } cases[] = {
      {"C:\\", {"CD", "OUT"}, echo_prompt("C:\\")},
      {"C:\\", {"CD", "PUB"}, plain_prompt("C:\\PUB\\")},
      {"C:\\", {"VIEW", "OUT\\X.ZIP"}, plain_prompt("C:\\")},
      {"C:\\", {"VIEW", "LEAK.TXT"}, plain_prompt("C:\\")},
      {"C:\\OUT\\", {"VIEW", "X.ZIP"}, plain_prompt("C:\\OUT\\")},
      // Nothing that the host would follow out is handed to it.
      {"C:\\", {"YGET", "LEAK.TXT"}, plain_prompt("C:\\")},
      {"C:\\", {"TYPE", "OUT\\X.ZIP"}, plain_prompt("C:\\")},
      {"C:\\", {"YPUT", "OUT\\NEW.ZIP"}, plain_prompt("C:\\")},
      {"C:\\", {"DIR", "OUT\\*.*"}, plain_prompt("C:\\")},
      {"C:\\OUT\\", {"DIR"}, plain_prompt("C:\\OUT\\")},
      {"C:\\", {"YGET", "PUB\\A.ZIP"}, crlf("YD C:\\PUB\\A.ZIP\n"), 3},
      {"C:\\", {"YPUT", "NEW.ZIP"}, crlf("YU C:\\NEW.ZIP\n"), 3},
      {"C:\\", {"DIR", "PUB\\*.ZIP"}, crlf("W C:\\PUB\\*.ZIP\n"), 3},
      {"C:\\", {"LIST", "OUT\\"}, crlf("No files\n") + spaced_prompt("C:\\")},
      {"C:\\OUT\\", {"LIST"}, crlf("No files\n") + spaced_prompt("C:\\OUT\\")},
      {"C:\\", {"FIND", "X.ZIP"}, crlf("\nNo files\n") + spaced_prompt("C:\\")},
  };
  for (const Case& c : cases) {
    LinkStation m(kMappedUser);
    RunResult r = m.from(c.from, c.words);
    std::string what = c.from + " " + c.words[0] + " " + (c.words.size() > 1 ? c.words[1] : "");
    EXPECT_EQ(r.out, c.out) << what;
    EXPECT_EQ(r.status, c.status) << what;
  }

  LinkStation m(kMappedUser);
  std::string news = m.from("C:\\", {"NEWS"}).out;
  EXPECT_EQ(news.find("X.ZIP"), std::string::npos) << news;
  EXPECT_NE(news.find("A.ZIP"), std::string::npos) << news;
}

// A listing shows the link that stays inside, not those that lead out.
TEST(LinksOutOfTheAreas, ListingsLeaveThemOut) {
  LinkStation m(kMappedUser);
  EXPECT_EQ(listed_names(m.from("C:\\", {"LIST"}).out),
            (std::vector<std::string>{"GAMES", "NEWS", "PUB", "README.TXT"}));
}

// A file made through a broken link would lie wherever the link points.
TEST(LinksOutOfTheAreas, ABrokenLinkIsNoPlaceToWrite) {
  LinkStation m(kMappedUser);
  RunResult r = m.from("C:\\", {"YPUT", "NOWHERE"});
  EXPECT_EQ(r.out, plain_prompt("C:\\"));
  EXPECT_EQ(r.status, 1);
}

TEST(LinksOutOfTheAreas, PrivilegedUsersFollowThemAsWritten) {
  LinkStation m("PR=\\USERS\\ABC\nUS=D:\\FILES\\ D:\\PUB\\\nSY=2\n");
  RunResult r = m.from("D:\\FILES\\", {"CD", "OUT"});
  EXPECT_EQ(r.out, plain_prompt("D:\\FILES\\OUT\\"));
  r = m.from("D:\\FILES\\OUT\\", {"VIEW", "X.ZIP"});
  EXPECT_EQ(r.out, "FV " + m.st.path("d/FILES/OUT/X.ZIP") + "\n" + plain_prompt("D:\\FILES\\OUT\\"));
  EXPECT_EQ(m.from("C:\\", {"YGET", "D:\\FILES\\LEAK.TXT"}).out, crlf("YD D:\\FILES\\LEAK.TXT\n"));
}

TEST(ChangeDirectory, PrivilegedUserTestsTheRealPath) {
  // The virtual path is the real path, except on P:.
  check_moves("PR=\\USERS\\ABC\nUS=D:\\FILES\\\nSY=2\n", {
      {"C:\\", {"CD", "USERS"}, "C:\\USERS\\"},
      {"C:\\", {"CD", "GAMES"}, ""},
      {"D:\\", {"CD", "FILES\\GAMES"}, "D:\\FILES\\GAMES\\"},
      {"D:\\FILES\\", {"CD", "..\\..\\FILES"}, "D:\\..\\FILES\\"},  // not kept in
      {"P:\\", {"CD", "DOCS"}, "P:\\DOCS\\"},
      {"Z:\\", {"CD", "X"}, ""},
  });
}

TEST(ChangeDirectory, LetterWithoutARootNeverReachesTheWorkingDirectory) {
  // No US= line: C: has no root.  The module's own folder (pg) holds a
  // GAMES directory and the settings, which must stay out of reach.
  check_moves("SY=0\n", {
      {"C:\\", {"CD", "\\"}, "C:\\"},  // a drive root stays accepted
      {"C:\\", {"CD", "USRINFO.DAT"}, ""},
  });
  ModuleStation m("SY=0\n");
  m.st.make_dir("pg/GAMES");
  RunResult r = m.from("C:\\", {"CD", "GAMES"});
  EXPECT_EQ(r.out, echo_prompt("C:\\"));
}

TEST(ChangeDrive, LettersAndMessages) {
  struct Case {
    std::string settings;
    std::string word;
    std::string saved;  // "" when refused
    char last = 'D';
  } cases[] = {
      {kMappedUser, "D:", "D:\\"},
      {kMappedUser, "d:\\games", "D:\\"},
      {kMappedUser, "C:", "C:\\"},
      {kMappedUser, "P:", "P:\\"},
      {kMappedUser, "E:", ""},
      {kMappedUser, "A:", ""},
      {kMappedUser, "B:", ""},
      {kMappedUser, "1:", ""},
      {kMappedUser, "\xE9:", ""},
      {"SY=0\n", "P:", "P:\\"},  // also with no PR= value
      {"SY=0\n", "C:", "", 'B'},
      {"US=D:\\FILES\\\nSY=2\n", "Z:", "Z:\\", 'C'},
      {"US=D:\\FILES\\\nSY=2\n", "[:", "[:\\", 'C'},
      {"US=D:\\FILES\\\nSY=2\n", "A:", "", 'C'},
      {"US=D:\\FILES\\\nSY=2\n", "0:", "", 'C'},
  };
  for (const auto& c : cases) {
    ModuleStation m(c.settings);
    RunResult r = m.from("C:\\GAMES\\", {c.word});
    EXPECT_EQ(r.status, 1) << c.word;
    if (c.saved.empty()) {
      std::string message = std::string("\nInvalid drive letter\nAvailable drive from C to ") + c.last + "\n";
      EXPECT_EQ(r.out, crlf(message) + plain_prompt("C:\\GAMES\\")) << c.word;
      EXPECT_EQ(m.state(), crlf("C:\\GAMES\\\n")) << c.word;
    } else {
      EXPECT_EQ(r.out, plain_prompt(c.saved)) << c.word;
      EXPECT_EQ(m.state(), crlf(c.saved + "\n")) << c.word;
    }
  }
}

}  // namespace
}  // namespace brimlo_test
