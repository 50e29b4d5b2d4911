#include "platform/directory_identity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/platform/temp_tree.h"

namespace {

using DirectoryIdentityTest = platform_test::TempTree;

// A link, a second path and the directory itself are one directory; its
// subdirectory lies within it, a sibling whose name merely begins with its
// name does not.
TEST_F(DirectoryIdentityTest, TellsDirectoriesApartPastLinks) {
  make_dir("files/AREA/SUB");
  make_dir("files/AREA2");
  make_dir("work");
  write("files/AREA/F.TXT");
  ASSERT_EQ(symlink("AREA", path("files/LINK").c_str()), 0);
  start("D=files");

  dos::DirectoryIdentity area, link, sub, area2, root;
  ASSERT_TRUE(dos::identify_directory("D:\\AREA\\", area));
  ASSERT_TRUE(dos::identify_directory("d:\\link", link));
  ASSERT_TRUE(dos::identify_directory("D:\\AREA\\SUB\\..\\SUB", sub));
  ASSERT_TRUE(dos::identify_directory("D:\\AREA2\\", area2));
  ASSERT_TRUE(dos::identify_directory("D:\\", root));
  EXPECT_TRUE(link.same_directory(area));
  EXPECT_EQ(link.location, area.location);
  EXPECT_FALSE(sub.same_directory(area));

  struct Case {
    const dos::DirectoryIdentity& inner;
    const dos::DirectoryIdentity& outer;
    bool within;
  } cases[] = {
      {sub, area, true}, {area, area, true}, {link, area, true}, {area2, area, false},
      {area, sub, false}, {area2, root, true},
  };
  for (const Case& c : cases) EXPECT_EQ(dos::lies_within(c.inner, c.outer), c.within) << c.inner.location << " in " << c.outer.location;

  dos::DirectoryIdentity none;
  EXPECT_FALSE(dos::identify_directory("D:\\AREA\\F.TXT", none));  // a file
  EXPECT_FALSE(dos::identify_directory("D:\\MISSING\\", none));
  EXPECT_FALSE(dos::identify_directory("Z:\\", none));             // no such drive
}

}  // namespace
