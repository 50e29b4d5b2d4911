#include "platform/canonical_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using platform_test::TempTree;

const char* const kNone = "(none)";

std::string place(const char* dos_path) {
  std::string out;
  return dos::canonical_path(dos_path, out) ? out : kNone;
}

// C: and D: on two folders, E: on a link to D:'s folder, and links inside
// C: that lead into D:, to a place on no drive, nowhere, or round in a loop.
class CanonicalPath : public TempTree {
 protected:
  void SetUp() override {
    TempTree::SetUp();
    write("c/FILES/Games/space.zip", "x");
    write("d/Pub/x.txt", "x");
    write("outside/secret.txt", "x");
    fs::create_symlink(path("d/Pub"), path("c/FILES/ToPub"));
    fs::create_symlink("../../outside/secret.txt", path("c/FILES/leak.txt"));
    fs::create_symlink(path("outside/missing"), path("c/FILES/Broken"));
    fs::create_symlink("Loop", path("c/FILES/Loop"));
    fs::create_symlink(path("d"), path("e"));
    start("C=c;D=d;E=e");
  }
};

TEST_F(CanonicalPath, FollowsEveryLinkToItsDrive) {
  struct Case {
    const char* dos;
    const char* place;
  } cases[] = {
      {"c:\\files\\games\\SPACE.ZIP", "C:\\FILES\\Games\\space.zip"},  // the host's spelling
      {"C:\\", "C:\\"},
      {"C:\\FILES\\", "C:\\FILES"},
      {"C:\\FILES\\TOPUB\\X.TXT", "D:\\Pub\\x.txt"},
      {"C:\\FILES\\ToPub", "D:\\Pub"},
      // Missing components are kept as written, also below a link.
      {"C:\\FILES\\TOPUB\\New\\File.Txt", "D:\\Pub\\New\\File.Txt"},
      {"C:\\New\\Dir", "C:\\New\\Dir"},
      // A root that is itself a link: what lies below it is where it leads,
      // and of two drives on one place the first letter names it.
      {"E:\\PUB\\X.TXT", "D:\\Pub\\x.txt"},
      {"E:\\", "D:\\"},
      // Ways to nowhere a drive knows.
      {"C:\\FILES\\LEAK.TXT", kNone},
      {"C:\\FILES\\BROKEN", kNone},
      {"C:\\FILES\\BROKEN\\NEW.TXT", kNone},
      {"C:\\FILES\\LOOP\\X", kNone},
      {"Q:\\X", kNone},
      {"C:\\A*B", kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(place(c.dos), c.place) << c.dos;
}

// A search tells a link from what it leads to, which fills the other fields.
TEST_F(CanonicalPath, SearchesMarkLinks) {
  std::vector<std::pair<std::string, bool>> seen;
  dos::DirSearch search;
  ASSERT_TRUE(search.find_first("C:\\FILES\\*.*", dos::kAttrDirectory));
  while (const dos::DirEntry* e = search.find_next())
    if (e->name[0] != '.') seen.emplace_back(e->name + (e->attributes & dos::kAttrDirectory ? "\\" : ""), e->link);
  // The broken link and the loop lead to nothing, so they are not found.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"GAMES\\", false}, {"LEAK.TXT", true}, {"TOPUB\\", true}}));
  ASSERT_TRUE(search.find_first("C:\\FILES\\TOPUB", dos::kAttrDirectory));
  EXPECT_TRUE(search.find_next()->link);
}

TEST(place_within, WholeComponentsOnly) {
  struct Case {
    const char* place;
    const char* bound;
    bool within;
  } cases[] = {
      {"D:\\FILES", "D:\\FILES", true},      {"D:\\FILES\\X", "D:\\FILES", true},
      {"D:\\FILESX", "D:\\FILES", false},    {"D:\\FILE", "D:\\FILES", false},
      {"D:\\X", "D:\\", true},               {"D:\\", "D:\\", true},
      {"E:\\FILES\\X", "D:\\FILES", false},  {"D:\\files\\X", "D:\\FILES", false},
  };
  for (const auto& c : cases) EXPECT_EQ(dos::place_within(c.place, c.bound), c.within) << c.place << " " << c.bound;
}

}  // namespace
