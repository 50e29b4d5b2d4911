// NEWS and FIND end to end: one pass over the label file, hits shown under
// the virtual directory in which this user sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "tests/module/area_station.h"
#include "tests/support/label_bytes.h"

namespace {

using area::AreaStation;
using label_bytes::record;
using station::crlf;

constexpr int32_t kDay = 86400;

// Slots: C: D:\FILES\, D: E:\PUB\, E: D:\FILES\NEWS\ (inside slot 0, so
// slot 0 wins); P: C:\USERS\ABC\.
const char* kSettings = "US=D:\\FILES\\ E:\\PUB\\ D:\\FILES\\NEWS\\\nPR=C:\\USERS\\ABC\nSY=0\n";

std::string pad40(const std::string& label) { return label + std::string(40 - label.size(), ' '); }

void lay_out(AreaStation& st) {
  int32_t now = static_cast<int32_t>(std::time(nullptr));
  st.file("d/FILES/GAMES/SPACE.ZIP", 1234, area::k2005_03_07);
  st.file("d/FILES/GAMES/ZIPTOOL.EXE", 10000000, area::k1999_01_02);
  st.file("d/FILES/GAMES/GAME.ZIP", 3221225472ull, area::k2013_01_02);
  st.file("e/PUB/README.TXT", 5, area::k2000_06_15);
  st.file("c/USERS/ABC/DOCS/A.TXT", 9, area::k1995_12_31);
  st.file("d/FILES/NEWS/N.TXT", 1, area::k2005_03_07);
  st.file("d/OTHER/X.ZIP", 1, area::k2005_03_07);
  st.labels(record("D:\\FILES\\GAMES\\SPACE.ZIP", "Space game", now - 2 * kDay) +
            record("D:\\FILES\\GAMES", "Games directory", now) +
            record("D:\\FILES\\GAMES\\ZIPTOOL.EXE", "Multiband-packet-radio-tool", now - 30 * kDay + 120) +
            record("E:\\PUB\\README.TXT", "Read me first", now - 30 * kDay - 120) +
            record("D:\\FILES\\GAMES\\GAME.ZIP", "Another game", now - 100 * kDay) +
            record("D:\\OTHER\\X.ZIP", "outside the areas", now) +
            record("D:\\FILES\\GONE.ZIP", "deleted since", now) +
            // The roots match in any letter case; the tail is shown as stored.
            record("c:\\users\\abc\\docs\\A.TXT", "RADIO notes", now - 60) +
            record("D:\\FILES\\NEWS\\N.TXT", "News", now - 3 * kDay + 600) + std::string(44, 'x'));
}

std::vector<std::string> hit_names(const std::string& out) { return area::captures(out, "\r\n   (\\S+)"); }

TEST(News, ReportsEveryExistingFileUnderItsVirtualDirectory) {
  AreaStation st(kSettings);
  lay_out(st);
  station::RunResult r = st.command({"NEWS"});
  std::string expected = "\n\nC:\\GAMES\\\n   SPACE.ZIP        1234  07-03-5  " + pad40("Space game") +
                         "\n   ZIPTOOL.EXE   10000000  02-01-99  " + pad40("Multiband-packet-radio-tool") +
                         "\n\nD:\\\n   README.TXT          5  15-06-0  " + pad40("Read me first") +
                         "\n\nC:\\GAMES\\\n   GAME.ZIP      3221225472  02-01-13  " + pad40("Another game") +
                         "\n\nP:\\docs\\\n   A.TXT               9  31-12-95  " + pad40("RADIO notes") +
                         "\n\nC:\\NEWS\\\n   N.TXT               1  07-03-5  " + pad40("News") +
                         area::spaced_prompt("C:\\");
  EXPECT_EQ(r.out, crlf(expected));
  EXPECT_EQ(r.status, 1);
}

TEST(News, DayCount) {
  const std::vector<std::string> all = {"SPACE.ZIP", "ZIPTOOL.EXE", "README.TXT", "GAME.ZIP", "A.TXT", "N.TXT"};
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> hits;
  } cases[] = {
      {{"NEWS"}, all},
      {{"NEWS", "0"}, all},
      {{"new", "radio"}, all},  // no number reads as 0
      {{"NEWSLETTER"}, all},
      {{"NEWS", "30"}, {"SPACE.ZIP", "ZIPTOOL.EXE", "A.TXT", "N.TXT"}},
      {{"NEWS", "3"}, {"SPACE.ZIP", "A.TXT", "N.TXT"}},
      {{"NEWS", " +1days"}, {"A.TXT"}},
      {{"NEWS", "65537"}, {"A.TXT"}},  // the low 16 bits: 1
  };
  AreaStation st(kSettings);
  lay_out(st);
  for (const Case& c : cases) {
    station::RunResult r = st.command(c.words);
    EXPECT_EQ(hit_names(r.out), c.hits) << c.words.back();
    EXPECT_EQ(r.status, 1);
  }
  for (const char* days : {"31", "-2", "-1", "65567"}) {
    station::RunResult r = st.command({"NEWS", days});
    EXPECT_EQ(r.out, crlf("\nMax day 1 to 30 to cek\n" + area::spaced_prompt("C:\\"))) << days;
    EXPECT_EQ(r.status, 1);
  }
}

// The cutoff is now less N days, and a record stamped exactly then is still
// new.  The run's clock is known to the second only when it reads the same
// second as the test before and after it, so the run is repeated until then.
TEST(News, CutoffToTheSecond) {
  for (int days : {1, 30}) {
    AreaStation st("US=D:\\FILES\\\n");
    for (const char* name : {"EXACT.TXT", "INSIDE.TXT", "OUTSIDE.TXT"})
      st.file(std::string("d/FILES/") + name, 1, area::k2005_03_07);
    bool measured = false;
    for (int attempt = 0; attempt < 20 && !measured; ++attempt) {
      int32_t now = static_cast<int32_t>(std::time(nullptr));
      int32_t cutoff = now - days * kDay;
      st.labels(record("D:\\FILES\\EXACT.TXT", "exactly N days", cutoff) +
                record("D:\\FILES\\INSIDE.TXT", "one second inside", cutoff + 1) +
                record("D:\\FILES\\OUTSIDE.TXT", "one second outside", cutoff - 1));
      station::RunResult r = st.command({"NEWS", std::to_string(days)});
      if (static_cast<int32_t>(std::time(nullptr)) != now) continue;
      measured = true;
      EXPECT_EQ(hit_names(r.out), (std::vector<std::string>{"EXACT.TXT", "INSIDE.TXT"})) << days;
    }
    EXPECT_TRUE(measured) << "no run began and ended within one second";
  }
}

TEST(Find, SearchesNamesWithoutExtensionOrLabels) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> hits;
  } cases[] = {
      {{"FIND", "ZIP"}, {"ZIPTOOL.EXE"}},
      {{"find", "zip"}, {"ZIPTOOL.EXE"}},
      {{"FIND", "txt"}, {}},
      {{"FIND", "GAME"}, {"GAME.ZIP"}},
      {{"FIND", "ame"}, {"GAME.ZIP"}},    // not at the name's first byte
      {{"FIND", "FILES"}, {}},            // in every path, in no name
      {{"FIND", "TOOL.EXE"}, {}},
      {{"FIND", "radio", "/L"}, {"ZIPTOOL.EXE", "A.TXT"}},
      {{"FIND", "RADIO", "/l"}, {"ZIPTOOL.EXE", "A.TXT"}},
      {{"FIND", "radio", "/X"}, {}},
      {{"FIND", "band-packet-radio", "/L"}, {"ZIPTOOL.EXE"}},  // over 16: kept whole
      {{"FIND", "band-packet-radiX", "/L"}, {}},
      {{"FIND", "side the areas", "/L"}, {}},
  };
  AreaStation st(kSettings);
  lay_out(st);
  for (const Case& c : cases) {
    station::RunResult r = st.command(c.words);
    EXPECT_EQ(hit_names(r.out), c.hits) << c.words[1];
    if (c.hits.empty()) {
      EXPECT_EQ(r.out, crlf("\nNo files\n" + area::spaced_prompt("C:\\"))) << c.words[1];
    }
    EXPECT_EQ(r.status, 1);
  }
}

TEST(Find, KeyMessages) {
  struct Case {
    std::vector<std::string> words;
    std::string reply;
  } cases[] = {
      {{"FIND"}, "\nFind search key  if /L find label\n\n"},
      {{"FIND", "A"}, "\nLeast 3 character from search key\n\n"},
      {{"FIND", "AB"}, "\nLeast 3 character from search key\n\n"},
      {{"FIND", "ab", "/L"}, "\nLeast 3 character from search key\n\n"},
  };
  AreaStation st(kSettings, "C:\\GAMES\\");
  lay_out(st);
  for (const Case& c : cases) {
    station::RunResult r = st.command(c.words);
    EXPECT_EQ(r.out, crlf(c.reply + area::spaced_prompt("C:\\GAMES\\")));
    EXPECT_EQ(r.status, 1);
  }
}

TEST(News, OnlyTheUsersAreas) {
  struct Case {
    const char* settings;
    std::string out;
  } cases[] = {
      {"PR=C:\\USERS\\ABC\n", "\n\nP:\\docs\\\n   A.TXT               9  31-12-95  " + pad40("RADIO notes")},
      {"SY=2\n", "\nNo files\n"},  // no roots, personal root " ~ "
  };
  for (const Case& c : cases) {
    AreaStation st(c.settings);
    lay_out(st);
    station::RunResult r = st.command({"NEWS"});
    EXPECT_EQ(r.out, crlf(c.out + area::spaced_prompt("C:\\"))) << c.settings;
  }
}

TEST(News, DriveSlotsComeBeforeThePersonalRoot) {
  AreaStation st("US=D:\\FILES\\\nPR=D:\\FILES\\GAMES\n");
  lay_out(st);
  station::RunResult r = st.command({"NEWS"});
  // README.TXT, outside the areas, lies between two hits of C:\GAMES\ and
  // brings no second heading.
  EXPECT_EQ(area::captures(r.out, "\r\n\r\n(.*)\r\n   "), (std::vector<std::string>{"C:\\GAMES\\", "C:\\NEWS\\"}));
  EXPECT_EQ(hit_names(r.out), (std::vector<std::string>{"SPACE.ZIP", "ZIPTOOL.EXE", "GAME.ZIP", "N.TXT"}));
}

TEST(News, StopsAfter101Hits) {
  AreaStation st("US=D:\\FILES\\\n");
  std::string records;
  for (int i = 0; i < 102; ++i) {
    char name[24];  // room for any int, so the compiler can see it fits
    std::snprintf(name, sizeof name, "F%03d.TXT", i);
    st.file(std::string("d/FILES/MANY/") + name, 1, area::k2005_03_07);
    records += record(std::string("D:\\FILES\\MANY\\") + name, "many", 0);
  }
  st.labels(records);
  station::RunResult r = st.command({"NEWS"});
  std::vector<std::string> names = hit_names(r.out);
  ASSERT_EQ(names.size(), 101u);
  EXPECT_EQ(names.back(), "F100.TXT");
  EXPECT_EQ(area::captures(r.out, "\r\n\r\n(C:.*)\r\n").size(), 1u);  // one heading
  EXPECT_TRUE(r.out.ends_with(crlf(pad40("many") + area::spaced_prompt("C:\\"))));
}

// The file is read in blocks of 2048 records: hits on both sides of a
// block boundary, and a damaged file whose last record is cut short.
TEST(Find, HitsAcrossBlockBoundaries) {
  AreaStation st("US=D:\\FILES\\\n");
  st.file("d/FILES/HITA.TXT", 1, area::k2005_03_07);
  st.file("d/FILES/HITB.TXT", 1, area::k2005_03_07);
  std::string records;
  for (int i = 0; i < 2047; ++i) records += record("D:\\FILES\\GONE" + std::to_string(i) + ".TXT", "gone", 0);
  records += record("D:\\FILES\\HITA.TXT", "last of the first block", 0);
  records += record("D:\\FILES\\HITB.TXT", "first of the second block", 0);
  for (int i = 0; i < 3000; ++i) records += record("D:\\FILES\\GONE" + std::to_string(i) + ".TXT", "gone", 0);
  records += record("D:\\FILES\\HITA.TXT", "the very last", 0);
  st.labels(records + record("D:\\FILES\\HITB.TXT", "cut short", 0).substr(0, 100));

  station::RunResult r = st.command({"FIND", "hit"});
  EXPECT_EQ(r.out, crlf("\n\nC:\\\n   HITA.TXT            1  07-03-5  " + pad40("last of the first block") +
                        "\n   HITB.TXT            1  07-03-5  " + pad40("first of the second block") +
                        "\n   HITA.TXT            1  07-03-5  " + pad40("the very last") +
                        area::spaced_prompt("C:\\")));
  r = st.command({"NEWS"});
  EXPECT_EQ(hit_names(r.out), (std::vector<std::string>{"HITA.TXT", "HITB.TXT", "HITA.TXT"}));
}

// FIND compares each field with an adjacent pair of key bytes before the
// key itself: the key counts only where it stands whole in the field
// searched, before the field's first zero, in either letter case for
// letters and in no other case for any other byte (0x82 is no 0xA2, '@' no
// '`'), once per record, whether the block's records are looked at one by
// one (the first block, where every record holds the key's pairs) or
// compared through (the second).
TEST(Find, TheKeyOnlyWhereItStandsWholeInTheFieldSearched) {
  AreaStation st("US=D:\\FILES\\\n");
  // 79 bytes, the longest path: the key at the field's very end.
  const std::string deep = "FILES\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\ABCA5QZ";
  ASSERT_EQ(deep.size() + 3, 79u);
  for (const char* name : {"QZX1.TXT", "A1.TXT", "A2.TXT", "A3.TXT", "A4.TXT", "A6.TXT", "A7.TXT", "A8.TXT"})
    st.file(std::string("d/FILES/") + name, 1, area::k2005_03_07);
  std::string deep_on_disk = "d/" + deep;
  std::replace(deep_on_disk.begin(), deep_on_disk.end(), '\\', '/');
  st.file(deep_on_disk, 1, area::k2005_03_07);
  std::string after_zero = record("D:\\FILES\\A1.TXT", "after the path's zero", 0);
  after_zero.replace(20, 3, "QZX");
  const std::string interesting =
      record("D:\\FILES\\QZX1.TXT", "plain", 0) + after_zero + record("D:\\FILES\\A2.TXT", "qZx at the start", 0) +
      record("D:\\FILES\\A3.TXT", std::string(38, 'a') + "QZ", 'X') +  // on into the stamp
      record("D:\\FILES\\A4.TXT", "two QZX and qzx", 0) +
      record("D:\\" + deep, "X after the path's QZ", 0) +                  // on across the path's end
      record("D:\\FILES\\A6.TXT", std::string(37, '-') + "qzx", 0) +       // fills the label, no zero
      record("D:\\FILES\\A7.TXT", "\x82qz and @Qz", 0) + record("D:\\FILES\\A8.TXT", "\xA2qz and `Qz", 0);
  std::string records;
  for (int i = 0; i < 2048; ++i)
    records += record("D:\\FILES\\QZXQZX\\Q" + std::to_string(i) + ".TXT", "QZX QZX", 0);
  records += interesting;
  for (int i = 0; i < 3000; ++i) records += record("D:\\FILES\\GONE" + std::to_string(i) + ".TXT", "gone", 0);
  st.labels(records + interesting);

  using Names = std::vector<std::string>;
  const struct Case {
    std::vector<std::string> words;
    Names once;  // the hits of each copy of the interesting records
  } cases[] = {
      {{"FIND", "qzx"}, {"QZX1.TXT"}},
      {{"FIND", "QZX", "/L"}, {"A2.TXT", "A4.TXT", "A6.TXT"}},
      {{"FIND", "a5qz"}, {"ABCA5QZ"}},
      {{"FIND", "\x82QZ", "/L"}, {"A7.TXT"}},
      {{"FIND", "@qz", "/L"}, {"A7.TXT"}},
      {{"FIND", "qzxq"}, {}},  // in the first block's folder names only
  };
  for (const Case& c : cases) {
    Names twice = c.once;
    twice.insert(twice.end(), c.once.begin(), c.once.end());
    EXPECT_EQ(hit_names(st.command(c.words).out), twice) << c.words[1];
  }
}

TEST(News, LabelFileMissingOrUnreadable) {
  AreaStation st(kSettings);
  lay_out(st);
  st.remove("pg/YAPPLBL.SYS");
  station::RunResult r = st.command({"NEWS"});
  EXPECT_EQ(r.out, crlf("\nNo files\n" + area::spaced_prompt("C:\\")));
  EXPECT_EQ(r.status, 1);

  st.make_dir("pg/YAPPLBL.SYS");  // a directory does not open as a file
  r = st.command({"FIND", "ZIP"});
  EXPECT_EQ(r.out, crlf("\nNo files\n" + area::spaced_prompt("C:\\")));

  // Opens, but the first read fails: no "No files" as if nothing was found.
  st.remove("pg/YAPPLBL.SYS");
  area::link_unreadable_label_file(st);
  for (const std::vector<std::string>& words : {std::vector<std::string>{"NEWS"}, {"FIND", "ZIP"}}) {
    r = st.command(words);
    EXPECT_EQ(r.out, crlf(area::fatal("5:Unable to read YAPPLBL.SYS"))) << words[0];
    EXPECT_EQ(r.status, 0);
  }
}

}  // namespace
