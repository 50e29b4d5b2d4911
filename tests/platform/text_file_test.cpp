/*
 * Checks that text leaves for files and standard output with CR LF line ends, and that reading
 * drops CR bytes and stops at Ctrl-Z. The output test compares captured bytes. The file tests
 * share a fixture whose lines helper puts raw bytes on the host side and reads them back through
 * TextFile, so start must have run in SetUp before a test body opens anything.
 */
#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/capture_stdout.h"
#include "tests/platform/temp_tree.h"
#include "tests/support/named_cases.h"

namespace {

using platform_test::capture_stdout;

TEST(StandardOutput, LineEndsLeaveAsCrLfAndNothingElseChanges) {
  std::string long_text(3000, 'x');
  std::string out = capture_stdout([&] {
    dos::out_printf("%s\n%d\n", "A", 42);
    // Seven bytes go in: b, CR, LF, two high bytes and two LFs. Each LF gains its own CR even
    // behind an existing one, so the first pair leaves as CR CR LF.
    dos::out_write("b\r\n\xC9\xCD\n\n", 7);
    dos::out_printf("%s\n", long_text.c_str());
    dos::flush_output();
  });
  EXPECT_EQ(out, "A\r\n42\r\nb\r\r\n\xC9\xCD\r\n\r\n" + long_text + "\r\n");
}

class TextFiles : public platform_test::TempTree {
 protected:
  void SetUp() override {
    TempTree::SetUp();
    start("C=c");
  }

  std::vector<std::string> lines(const std::string& bytes, int size = 80) {
    write("work/IN.TXT", bytes);
    dos::TextFile file;
    EXPECT_TRUE(file.open("IN.TXT", "r"));
    std::vector<std::string> out;
    std::vector<char> buffer(static_cast<size_t>(size));
    while (file.read_line(buffer.data(), size)) out.emplace_back(buffer.data());
    EXPECT_TRUE(file.close());
    return out;
  }
};

TEST_F(TextFiles, WrittenWithCrLf) {
  dos::TextFile file;
  ASSERT_TRUE(file.open("STATE", "w"));
  // The result counts characters before translation: nine for the path and one line feed make 10,
  // although 11 bytes reach the file.
  EXPECT_EQ(file.printf("%s\n", "C:\\GAMES\\"), 10);
  file.printf("\xB0 no line end");
  EXPECT_TRUE(file.close());
  EXPECT_EQ(read("work/STATE"), "C:\\GAMES\\\r\n\xB0 no line end");
}

using Lines = std::vector<std::string>;

struct ReadCase {
  const char* name;
  std::string bytes;
  Lines expected;
};
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class TextFileReads : public TextFiles, public testing::WithParamInterface<ReadCase> {};

TEST_P(TextFileReads, DropCrAndStopAtCtrlZ) { EXPECT_EQ(lines(GetParam().bytes), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Bytes, TextFileReads,
    testing::Values(ReadCase{"CrLfLines", "one\r\ntwo\r\n", {"one\n", "two\n"}},
                    ReadCase{"LfOnlyNoFinalLineEnd", "one\ntwo", {"one\n", "two"}},
                    ReadCase{"EveryCrGoesNotOnlyBeforeLf", "a\rb\r\n", {"ab\n"}},
                    ReadCase{"CtrlZEndsTheFile", "one\r\n\x1Atwo\r\n", {"one\n"}},
                    ReadCase{"CtrlZInsideALine", "one\x1A\ntwo", {"one"}},
                    ReadCase{"CtrlZAlone", "\x1A", {}},
                    ReadCase{"Empty", "", {}},
                    ReadCase{"EmptyLinesStayLines", "\r\n\r\n", {"\n", "\n"}},
                    ReadCase{"Cp437BytesUnchanged", "\x82\xE1\n", {"\x82\xE1\n"}}),
    CaseName());

TEST_F(TextFiles, LongLinesComeInPieces) {
  // A line longer than the buffer comes in pieces, as fgets gives it.
  EXPECT_EQ(lines("abcdefg\r\nhi\n", 4), (Lines{"abc", "def", "g\n", "hi\n"}));
  // A buffer of one holds just the terminator, so read_line has to return false at once; true with
  // an empty piece would keep the loop in lines running.
  EXPECT_EQ(lines("abc", 1), Lines{});
}

TEST_F(TextFiles, OpenAndCloseReportFailures) {
  dos::TextFile file;
  EXPECT_FALSE(file.open("NOSUCH.TXT", "r"));
  EXPECT_FALSE(file.is_open());
  EXPECT_FALSE(file.open("C:\\NOSUCH\\X.TXT", "w"));
  EXPECT_FALSE(file.open("X.TXT", "rb+"));
  EXPECT_FALSE(file.close());

  // A write that the disk refuses shows when the file is closed.
  start("C=/", "work", true);
  // With C mapped to the host root this is /dev/full, the Linux device that can be opened but
  // fails writes for lack of space.
  ASSERT_TRUE(file.open("C:\\DEV\\FULL", "w"));
  file.printf("%s\n", "lost");
  EXPECT_FALSE(file.close());
}

}  // namespace
