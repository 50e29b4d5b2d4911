// Whole sessions through the harness in its non-interactive mode: command
// lines on standard input, the transcript on standard output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/station.h"

namespace {

using station::crlf;

struct Transcript {
  std::string text;
  int status = -1;
  bool has(const std::string& part) const { return text.find(part) != std::string::npos; }
  // `parts` appear in this order.
  bool in_order(const std::vector<std::string>& parts) const {
    size_t at = 0;
    for (const auto& p : parts) {
      at = text.find(p, at);
      if (at == std::string::npos) return false;
      at += p.size();
    }
    return true;
  }
};

// The station: C: is the station folder (so the PG folder is C:\PG\), D:
// holds two file areas, the user sees them as C: and D:, and P: is
// C:\USERS\N0CALL\.
class HostSession : public ::testing::Test {
 protected:
  void SetUp() override {
    st.write_file("d/files/readme.txt", crlf("Welcome to the test station.\nSecond line.\n"));
    st.write_file("d/files/games/space.zip", "PK\x03\x04 not really a zip");
    st.write_file("d/files/games/dos/hints.txt", crlf("Buy fuel first.\n"));
    st.write_file("d/files/boxed.txt", "\xC9\xCD\xBB caf\x82\r\n");
    st.write_file("d/files/big.bin", std::string(200000, 'x'));
    st.write_file("d/pub/news/today.txt", crlf("News of the day.\n"));
    st.write_file("users/n0call/todo.txt", crlf("fetch the news\n"));
    st.write_file("uploads/mylog.txt", crlf("my log\n"));
    st.make_dir("downloads");
  }

  std::vector<std::string> options(const std::string& callsign = "N0CALL", int privileges = 0) const {
    return {"--batch",
            "--station=TEST",
            "--callsign=" + callsign,
            "--privileges=" + std::to_string(privileges),
            "--pg=" + st.pg(),
            "--module=" + module,
            "--drives=C=" + st.path() + ";D=" + st.path("d"),
            "--areas=D:\\FILES\\ D:\\PUB\\",
            "--personal=\\USERS\\N0CALL",
            "--downloads=" + st.path("downloads"),
            "--uploads=" + st.path("uploads")};
  }

  Transcript session(const std::string& lines, std::vector<std::string> args) const {
    auto result = st.run(STATION_HOST_EXE, args, lines);
    return {result.out, result.status};
  }
  Transcript session(const std::string& lines) const { return session(lines, options()); }

  station::TempStation st;
  std::string module = BRIMLO_EXE;
};

constexpr const char* kGreeting =
    "*** Connected to TEST as N0CALL\n"
    "Brimlo v1.1.y2 by tarnwick\n"
    "Type ? or H for available command\n"
    "\n"
    "[Brimlo] C:\\>\n";

TEST_F(HostSession, GreetingHelpAndEndOfLink) {
  auto t = session("?\nb\n");
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(t.text.substr(0, std::string(kGreeting).size()), kGreeting);
  EXPECT_TRUE(t.in_order({"> ?\nBrimlo v1.1.y2 by tarnwick\n Available command:\n?   = This help\n",
                          "TYPE filename = To read Ascii file\n\n\n[Brimlo] C:\\>\n",
                          "> b\nB\n\n*** Link ended by the file area\n"}))
      << t.text;
  EXPECT_FALSE(t.has("LABEL filename.ext")) << "no LABEL help line without privileges";
  EXPECT_FALSE(t.has("\r")) << "the transcript has plain line ends";
  EXPECT_FALSE(st.exists("pg/N0CALL")) << "B deletes the state file";
  EXPECT_EQ(st.read_file("pg/USRINFO.DAT"), "PR=\\USERS\\N0CALL\r\nUS=D:\\FILES\\ D:\\PUB\\\r\nSY=0\r\n");
}

// Each line is one run; only the state file carries the path between them.
TEST_F(HostSession, DriveChangeAndCdCarryThePathFromRunToRun) {
  auto t = session("d:\ncd news\ncd ..\nc:\ncd games\ncd dos\ncd \\\ncd games\\dos\ncd ..\\..\\..\n");
  EXPECT_TRUE(t.in_order({"> d:\n\n[Brimlo] D:\\>\n", "> cd news\n\n[Brimlo] D:\\NEWS\\>\n",
                          "> cd ..\n\n[Brimlo] D:\\>\n", "> c:\n\n[Brimlo] C:\\>\n",
                          "> cd games\n\n[Brimlo] C:\\GAMES\\>\n", "> cd dos\n\n[Brimlo] C:\\GAMES\\DOS\\>\n",
                          "> cd \\\n\n[Brimlo] C:\\>\n", "> cd games\\dos\n\n[Brimlo] C:\\GAMES\\DOS\\>\n",
                          "> cd ..\\..\\..\n"}))
      << t.text;
  EXPECT_TRUE(t.has("*** Link lost: end of input\n"));
  // The link was lost, not ended: the state file keeps the last path.
  EXPECT_EQ(st.read_file("pg/N0CALL"), "C:\\GAMES\\DOS\\\r\n");
}

TEST_F(HostSession, TypeShowsTheFileAsUtf8) {
  auto t = session("type readme.txt\ntype boxed.txt\ncd games\\dos\ntype hints.txt\ntype nosuch.txt\n");
  EXPECT_TRUE(t.in_order({"> type readme.txt\nWelcome to the test station.\nSecond line.\n\n[Brimlo] C:\\>\n",
                          "> type boxed.txt\n╔═╗ café\n\n[Brimlo] C:\\>\n",
                          "> type hints.txt\nBuy fuel first.\n\n[Brimlo] C:\\GAMES\\DOS\\>\n",
                          "> type nosuch.txt\n*** Not typed: C:\\GAMES\\DOS\\nosuch.txt: file not found\n"
                          "\n[Brimlo] C:\\GAMES\\DOS\\>\n"}))
      << t.text;
}

TEST_F(HostSession, YgetCopiesIntoTheDownloadsFolder) {
  auto t = session("yget readme.txt\nyget big.bin\nyget games\nyget nosuch.zip\nyget *.txt\ncd games\nyget SPACE.ZIP\n");
  const std::string downloads = st.path("downloads");
  EXPECT_TRUE(t.in_order({"> yget readme.txt\n*** Sent C:\\readme.txt: 44 bytes, saved as " + downloads +
                              "/readme.txt\n\n[Brimlo] C:\\>\n",
                          "> yget big.bin\n*** big.bin: ", "*** big.bin: 200000 of 200000 bytes (100%)\n",
                          "*** Sent C:\\big.bin: 200000 bytes, saved as " + downloads + "/big.bin\n",
                          "> yget games\n*** Not sent: C:\\games is a directory, not a file\n",
                          "> yget nosuch.zip\n*** Not sent: C:\\nosuch.zip: file not found\n",
                          "> yget *.txt\n*** Not sent: C:\\*.txt is a pattern, not one file\n",
                          "> yget SPACE.ZIP\n*** Sent C:\\GAMES\\SPACE.ZIP: 21 bytes, saved as " + downloads +
                              "/space.zip\n\n[Brimlo] C:\\GAMES\\>\n"}))
      << t.text;
  EXPECT_EQ(st.read_file("downloads/readme.txt"), st.read_file("d/files/readme.txt"));
  EXPECT_EQ(st.read_file("downloads/big.bin"), std::string(200000, 'x'));
  EXPECT_EQ(st.read_file("downloads/space.zip"), "PK\x03\x04 not really a zip");
}

TEST_F(HostSession, YputReceivesFromTheUploadsFolderWithoutOverwriting) {
  st.write_file("uploads/readme.txt", "would overwrite");
  auto t = session("yput MYLOG.TXT\nyput mylog.txt\nyput readme.txt\nyput absent.txt\nyput nodir\\mylog.txt\n"
                   "p:\nyput mylog.txt\n");
  EXPECT_TRUE(t.in_order({"> yput MYLOG.TXT\n*** Received mylog.txt into C:\\MYLOG.TXT: 8 bytes\n",
                          "> yput mylog.txt\n*** Not received: C:\\mylog.txt already exists; the harness never "
                          "overwrites a file\n",
                          "> yput readme.txt\n*** Not received: C:\\readme.txt already exists",
                          "> yput absent.txt\n*** Not received: C:\\absent.txt: there is no absent.txt in the "
                          "uploads folder " + st.path("uploads") + "\n",
                          "> yput nodir\\mylog.txt\n*** Not received: C:\\nodir\\mylog.txt: that directory does "
                          "not exist\n",
                          "> yput mylog.txt\n*** Received mylog.txt into P:\\mylog.txt: 8 bytes\n"
                          "\n[Brimlo] P:\\>\n"}))
      << t.text;
  EXPECT_EQ(st.read_file("d/files/MYLOG.TXT"), crlf("my log\n"));
  EXPECT_EQ(st.read_file("d/files/readme.txt"), crlf("Welcome to the test station.\nSecond line.\n"));
  EXPECT_EQ(st.read_file("users/n0call/mylog.txt"), crlf("my log\n"));
}

TEST_F(HostSession, DirListsThroughTheDriveMap) {
  st.make_dir("d/pub/empty");
  st.set_mtime("d/files/readme.txt", 1700000000);  // 2023-11-14 in every time zone
  auto t = session("dir\ndir *.TXT\ndir games\nd:\ndir empty\ndir nosuch\\\ndir *.zzz\n");
  EXPECT_TRUE(t.in_order({"> dir\n\n Directory of C:\\*.*\n\n", "BIG.BIN          200000  ",
                          "BOXED.TXT            10  ", "GAMES             <DIR>  ",
                          "README.TXT           44  2023-11-1", "        3 file(s)         200054 bytes\n"
                                                                "        1 dir(s)\n\n[Brimlo] C:\\>\n",
                          "> dir *.TXT\n\n Directory of C:\\*.TXT\n\nBOXED.TXT ",
                          "        2 file(s)             54 bytes\n        0 dir(s)\n",
                          "> dir games\n\n Directory of C:\\games\\*.*\n\nDOS               <DIR>  ",
                          "SPACE.ZIP            21  ",
                          "> dir empty\n\n Directory of D:\\empty\\*.*\n\n        0 file(s)              0 bytes\n",
                          "> dir nosuch\\\n\n Directory of D:\\nosuch\\*.*\n\nFile not found\n",
                          "> dir *.zzz\n\n Directory of D:\\*.zzz\n\nFile not found\n\n[Brimlo] D:\\>\n"}))
      << t.text;
  EXPECT_FALSE(t.has("today.txt")) << "D: lists D:\\PUB\\ only";
}

TEST_F(HostSession, InfoAndOperatorDirectives) {
  auto t = session("i\nsysop\n");
  EXPECT_TRUE(t.in_order({"> i\n*** Station TEST: file area host harness\n",
                          "***   User N0CALL, privilege bits 0 (none)\n",
                          "***   File areas: C:, D:, P: (personal)\n", "\n[Brimlo] C:\\>\n",
                          "> sysop\n*** SYS: the operator's mode is not part of this harness\n\n[Brimlo] C:\\>\n"}))
      << t.text;
  EXPECT_FALSE(t.has("D:\\FILES")) << "a user without privileges is not shown the real roots";
}

// The operator labels from the link; a remote user's LIST, NEWS and FIND
// then show the label.
TEST_F(HostSession, LabelByPrivilegedUserThenListNewsAndFind) {
  auto sysop = session("?\nd:\ncd files\nlabel readme.txt Start here\ncd games\nlabel space.zip Space game\nb\n",
                       options("SYSOP", 2));
  EXPECT_TRUE(sysop.has("LABEL filename.ext  description  = label to file\n"));
  EXPECT_TRUE(sysop.in_order({"> label readme.txt Start here\n\nSet file: D:\\FILES\\README.TXT\nto label: Start here",
                              "[Brimlo] D:\\FILES\\>\n", "Set file: D:\\FILES\\GAMES\\SPACE.ZIP\n"}))
      << sysop.text;
  EXPECT_TRUE(st.exists("pg/YAPPLBL.SYS"));

  auto user = session("list\ncd games\nlist\nnews\nfind space\nfind start /l\nlabel x y\n");
  EXPECT_TRUE(user.in_order({"> list\n", "README.TXT ", "Start here", "\n\n[Brimlo] C:\\>\n",
                             "> list\n", "SPACE.ZIP ", "Space game", "[Brimlo] C:\\GAMES\\>\n",
                             "> news\n", "\nC:\\", "README.TXT", "Start here", "C:\\GAMES\\", "SPACE.ZIP",
                             "> find space\n", "SPACE.ZIP", "> find start /l\n", "README.TXT",
                             "> label x y\n\nInvalid command: LABEL\n"}))
      << user.text;
}

TEST_F(HostSession, FReturnsToTheBbsPromptAndTheFileAreaStartsAfresh) {
  auto t = session("cd games\nf\nx\n\n?\ni\nf\nb\n");
  EXPECT_TRUE(t.in_order({"> f\n\nThanks for use Brimlo v1.1.y2 by tarnwick\n"
                          "*** Back at the BBS prompt: F = enter the file area again, I = station info, B = end "
                          "the link\nTEST BBS>\n",
                          "> x\n*** Unknown command \"X\" at the BBS prompt\n"
                          "*** F = enter the file area, I = station info, B = end the link\nTEST BBS>\n",
                          "> \n*** F = enter the file area", "> ?\n*** F = enter the file area",
                          "> i\n*** Station TEST: file area host harness\n",
                          // F deleted the state file; the new entry greets and starts at C:\ again.
                          "TEST BBS>\n> f\nBrimlo v1.1.y2 by tarnwick\nType ? or H for available command\n\n"
                          "[Brimlo] C:\\>\n",
                          "> b\nB\n\n*** Link ended by the file area\n"}))
      << t.text;
  auto bye = session("f\nb\n");
  EXPECT_TRUE(bye.in_order({"TEST BBS>\n> b\n*** Link ended. 73\n"})) << bye.text;
  EXPECT_EQ(bye.status, 0);
}

// The module sees only what a host could put in a DOS command tail.  A
// recording module in front of brimlo keeps every argument vector.
TEST_F(HostSession, BadLinesAreAnsweredAndNeverReachTheModule) {
  st.write_file("pg/record.sh", "#!/bin/sh\n{ printf '%s' \"$#\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; "
                                "echo; } >> args.log\nexec '" + module + "' \"$@\"\n");
  st.run("/bin/chmod", {"+x", st.path("pg/record.sh")});
  module = st.path("pg/record.sh");

    const std::string lines = "\n   \t \ncd " + std::string(114, 'a') + "\ncd " + std::string(115, 'a') + "\n" +
                            std::string(10000, 'z') + "\nlabel x \"two words\"\ncd a\x01" "b\ncd \xff\xfe\n" +
                            std::string("cd a\0b\n", 7) + "cd \xE2\x82\xAC\ncd games\r\n";
  auto t = session(lines);
  EXPECT_TRUE(t.in_order({"> \n\n[Brimlo] C:\\>\n", ">    \t \n\n[Brimlo] C:\\>\n",
                          "> cd aaaa", "[Brimlo] C:\\>\n",
                          "*** Not sent: line too long: the module's command line would be 128 characters, and "
                          "only 127 fit (117 for what you type)\n",
                          "zzz... (10000 bytes)\n*** Not sent: line too long: the module's command line would be "
                          "10010 characters",
                          "*** Not sent: a double quote cannot be passed to the file area\n",
                          "*** Not sent: the line holds a control character\n",
                          "*** Not sent: the line is not UTF-8 text\n",
                          "*** Not sent: the line holds a control character\n",
                          "*** Not sent: the character € has no code page 437 form\n",
                          "> cd games\n\n[Brimlo] C:\\GAMES\\>\n"}))
      << t.text;

  // Every vector: callsign, flag, words without blanks, quotes or control
  // bytes, and a command tail of at most 127 characters.
  std::string log = st.read_file("pg/args.log");
  EXPECT_TRUE(log.starts_with("2 [N0CALL] [0]\n")) << log;
  EXPECT_NE(log.find("4 [N0CALL] [1] [cd] [" + std::string(114, 'a') + "]\n"), std::string::npos);
  EXPECT_EQ(log.find(std::string(115, 'a')), std::string::npos);
  EXPECT_EQ(log.find("zzz"), std::string::npos);
  EXPECT_EQ(log.find('"'), std::string::npos);
  EXPECT_EQ(log.find('\x01'), std::string::npos);
  EXPECT_NE(log.find("4 [N0CALL] [1] [cd] [games]\n"), std::string::npos) << "the CR of a CR LF line end is dropped";
  size_t runs = 0;
  for (size_t at = 0; (at = log.find('\n', at)) != std::string::npos; ++at) ++runs;
  EXPECT_EQ(runs, 5u) << log;  // first run, empty line, blanks, the 114 a's, cd games
}

TEST_F(HostSession, CallsignThatIsNotAPlainNameIsAskedAgain) {
  auto t = session("N0 CALL\n\ncon\ndl1abc-7\nb\n", options("../evil"));
  EXPECT_TRUE(t.in_order({"*** \"../evil\" is not a callsign: a callsign is 1 to 6 letters and digits, optionally "
                          "followed by -SSID (0 to 15)\nCallsign:\n",
                          "> N0 CALL\n*** \"N0 CALL\" is not a callsign", "> \n*** No callsign given",
                          "> con\n*** \"con\" is not a callsign", "> dl1abc-7\n*** Connected to TEST as DL1ABC-7\n",
                          "Brimlo v1.1.y2 by tarnwick\n"}))
      << t.text;
  EXPECT_FALSE(st.exists("evil"));
  EXPECT_FALSE(st.exists("pg/../evil"));

  auto lost = session("", options(""));
  EXPECT_EQ(lost.text, "Callsign:\n*** Link lost: end of input\n");
  EXPECT_EQ(lost.status, 0);
}

// Directives the module cannot produce today, from a stand-in module: the
// harness keeps a user without privileges inside the areas on its own.
TEST_F(HostSession, DirectivesOutsideTheAreasAreRefused) {
  st.write_file("pg/fake.sh",
                "#!/bin/sh\nif [ $# -gt 2 ]; then shift 2; printf 'reply\\r\\n%s\\r\\n' \"$*\"; exit 3; fi\n"
                "printf '\\r\\n[Fake] >\\r\\n'; exit 1\n");
  st.run("/bin/chmod", {"+x", st.path("pg/fake.sh")});
  st.write_file("secret.txt", "secret");
  module = st.path("pg/fake.sh");
  auto t = session("YD C:\\..\\..\\secret.txt\nV C:/../../secret.txt\nW E:\\*.*\nYU C:\\..\\x.txt\n"
                   "V P:\\..\\..\\secret.txt\nYD A:\\x\nZAP C:\\\nYD\n");
  EXPECT_TRUE(t.in_order({"reply\n*** Not sent: C:\\..\\..\\secret.txt is outside your file areas\n\n[Fake] >\n",
                          "*** Not typed: C:/../../secret.txt is outside your file areas\n",
                          "*** Not listed: E:\\*.* is outside your file areas\n",
                          "*** Not received: C:\\..\\x.txt is outside your file areas\n",
                          "*** Not typed: P:\\..\\..\\secret.txt is outside your file areas\n",
                          "*** Not sent: A:\\x is outside your file areas\n",
                          "*** Unknown host directive: ZAP C:\\\n", "*** Unknown host directive: YD\n"}))
      << t.text;
  EXPECT_FALSE(t.has("secret\n"));
  EXPECT_FALSE(st.exists("downloads/secret.txt"));
}

TEST_F(HostSession, ModuleFailuresReturnToTheBbsPrompt) {
  st.write_file("pg/fail.sh", "#!/bin/sh\nif [ -e once ]; then kill -SEGV $$; fi\ntouch once; echo broken; exit 5\n");
  st.run("/bin/chmod", {"+x", st.path("pg/fail.sh")});
  module = st.path("pg/fail.sh");
  auto t = session("f\nlist\nb\n");
  EXPECT_TRUE(t.in_order({"broken\n*** The file area module ended with status 5; back to the BBS prompt\n",
                          "TEST BBS>\n> f\n*** The file area module crashed; back to the BBS prompt\n",
                          "TEST BBS>\n> list\n*** Unknown command \"LIST\"", "> b\n*** Link ended. 73\n"}))
      << t.text;
}

TEST_F(HostSession, BadSettingsStopBeforeTheLink) {
  struct Case {
    std::string option;
  } cases[] = {{"--areas=D:\\FILES"}, {"--privileges=x"}, {"--colour=red"}, {"--module=" + st.path("none")}};
  for (const auto& c : cases) {
    auto args = options();
    args.push_back(c.option);
    auto t = session("b\n", args);
    EXPECT_EQ(t.status, 1) << c.option;
    EXPECT_EQ(t.text, "") << c.option;
  }
}

}  // namespace
