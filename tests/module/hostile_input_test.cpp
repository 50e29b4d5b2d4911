// Path words from the link, tried by a user who is not privileged: each is
// refused, or the path it gives stays inside the user's drives.  The station
// holds D:\SECRET.TXT beside the user's root D:\FILES\ and the settings in
// the module's own folder, so any escape would find something.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/module/module_station.h"

namespace brimlo_test {
namespace {

struct Word {
  std::string text;
  bool refused;    // by the path operations, from C:\GAMES\ ; otherwise confined
  std::string cd;  // the path CD saves from C:\GAMES\ ; "" for the echo prompt
};

std::string repeat(const std::string& piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

const std::vector<Word>& hostile_words() {
  static const std::vector<Word> words = {
      {"..\\..\\SECRET.TXT", true, ""},  // D:\SECRET.TXT exists: escaping would find it
      {"..\\..", true, ""},
      {"/../../", true, ""},
      {"..\\/..\\SECRET.TXT", true, ""},
      {"\\..\\SECRET.TXT", true, ""},
      {"GAMES/../../../SECRET.TXT", true, ""},
      {"GAMES\\..\\..\\../SECRET.TXT", true, ""},
      {".\\..\\..\\SECRET.TXT", true, ""},
      {"D:\\..\\SECRET.TXT", true, ""},
      {"d:/../SECRET.TXT", true, ""},
      {"C:..\\SECRET.TXT", true, ""},
      {"C:X..\\SECRET.TXT", true, ""},
      {"E:\\SECRET.TXT", true, ""},  // not one of the user's drives
      {"A:\\SECRET.TXT", true, ""},
      {"\xE9:\\SECRET.TXT", true, ""},
      {"..\xFF\\..\\..\\..\\SECRET.TXT", true, "C:\\"},  // CD takes it as ".."
      {"\xE9\xE9\\..\\..\\..\\SECRET.TXT", true, ""},
      {repeat("..\\", 40), true, ""},
      {repeat("A\\", 30) + repeat("..\\", 32) + "SECRET.TXT", true, ""},
      {std::string(5000, 'A'), true, ""},  // longer than any path
      {"/../", false, "C:\\GAMES\\/../\\"},  // back at the root, which exists
      {"GAMES\\D:\\..\\..\\SECRET.TXT", false, ""},  // "D:" is only a name here
      {"....\\SECRET.TXT", false, "C:\\"},
      {"\xE9\xE9.ZIP", false, ""},
      {"GAMES\\..\\SECRET.TXT", false, ""},
  };
  return words;
}

TEST(HostilePaths, CdNeverLeavesTheFileArea) {
  for (const Word& word : hostile_words()) {
    ModuleStation m;
    RunResult r = m.from("C:\\GAMES\\", {"CD", word.text});
    std::string saved = word.cd.empty() ? "C:\\GAMES\\" : word.cd;
    EXPECT_EQ(r.status, 1) << word.text.substr(0, 80);
    EXPECT_EQ(r.out, word.cd.empty() ? echo_prompt(saved) : plain_prompt(saved)) << word.text.substr(0, 80);
    EXPECT_EQ(m.state(), crlf(saved + "\n")) << word.text.substr(0, 80);
  }
}

TEST(HostilePaths, DirectivesCarryOnlyConfinedPaths) {
  for (const Word& word : hostile_words()) {
    for (const char* command : {"DIR", "YGET", "YPUT", "TYPE"}) {
      ModuleStation m;
      RunResult r = m.from("C:\\GAMES\\", {command, word.text});
      if (word.refused) {
        EXPECT_EQ(r.status, 1) << command << " " << word.text.substr(0, 80);
        EXPECT_EQ(r.out, plain_prompt("C:\\GAMES\\")) << command << " " << word.text.substr(0, 80);
      } else {
        EXPECT_EQ(r.status, 3) << command << " " << word.text;
        EXPECT_NE(r.out.find("C:\\GAMES\\" + word.text + "\r\n"), std::string::npos) << r.out;
      }
    }
  }
}

TEST(HostilePaths, ViewerStaysBelowTheRoot) {
  // VIEW joins the name to the path with no separator, so its refusals
  // differ from the directives'; what counts is where the viewer looks.
  int viewer_runs = 0;
  for (const Word& word : hostile_words()) {
    ModuleStation m;
    m.st.write_file("pg/FV", "#!/bin/sh\nprintf 'FV[%s]\\n' \"$1\"\n");
    chmod(m.st.path("pg/FV").c_str(), 0755);
    RunResult r = m.from("C:\\GAMES\\", {"VIEW", word.text});
    EXPECT_EQ(r.status, 1) << word.text.substr(0, 80);
    std::string prompt = plain_prompt("C:\\GAMES\\");
    ASSERT_GE(r.out.size(), prompt.size());
    EXPECT_EQ(r.out.substr(r.out.size() - prompt.size()), prompt) << word.text.substr(0, 80);
    if (r.out == prompt) continue;
    ++viewer_runs;
    ASSERT_EQ(r.out.rfind("FV[", 0), 0u) << word.text << "\n" << r.out;
    std::string file = r.out.substr(3, r.out.find("]\n") - 3);
    std::string normal = std::filesystem::path(file).lexically_normal().string() + "/";
    EXPECT_EQ(normal.rfind(m.st.path("d/FILES/"), 0), 0u) << word.text << " -> " << file;
  }
  EXPECT_GT(viewer_runs, 0);  // the confined words do reach the viewer
}

TEST(HostilePaths, StateFileThatClimbsOutIsNotFollowed) {
  ModuleStation m;
  m.st.write_file("pg/FV", "#!/bin/sh\nprintf 'FV[%s]\\n' \"$1\"\n");
  chmod(m.st.path("pg/FV").c_str(), 0755);
  for (const char* saved : {"C:\\..\\", "C:\\GAMES\\..\\..\\", "C:..\\", "E:\\"}) {
    // "E:\" is a drive root, which CD . keeps; it resolves to nothing.
    if (saved[0] != 'E') {
      EXPECT_EQ(m.from(saved, {"CD", "."}).out, echo_prompt(saved)) << saved;
    }
    EXPECT_EQ(m.from(saved, {"CD", "FILES"}).out, echo_prompt(saved)) << saved;
    EXPECT_EQ(m.from(saved, {"VIEW", "SECRET.TXT"}).out, plain_prompt(saved)) << saved;
    EXPECT_EQ(m.from(saved, {"YGET", "SECRET.TXT"}).out, plain_prompt(saved)) << saved;
  }
}

TEST(HostilePaths, LongArgumentsAndManyWords) {
  // Nothing may be written past a buffer, whatever the words hold: every run
  // ends normally with its reply.
  std::vector<std::string> many = {"CD"};
  for (int i = 0; i < 200; ++i) many.push_back(std::string(300, 'W'));
  ModuleStation m;
  for (const auto& words : std::vector<std::vector<std::string>>{
           many,
           {std::string(4000, 'C')},
           {"CD" + std::string(4000, 'X')},
           {std::string(1, 'D') + ":" + std::string(4000, '\\')},
           {"VIEW", std::string(4000, 'V')},
           {"LIST", std::string(4000, 'L')},
       }) {
    RunResult r = m.from("C:\\GAMES\\", words);
    EXPECT_EQ(r.status, 1) << words[0].substr(0, 10);
    EXPECT_NE(r.out.find("[Brimlo] "), std::string::npos) << words[0].substr(0, 10);
  }
}

}  // namespace
}  // namespace brimlo_test
