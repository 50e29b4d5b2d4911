// The walk and merge with and without the filter of the old file's paths:
// whatever the filter answers, the new label file and every screen the
// operator is shown must be those of the plain lookup of each path.
#include "utility/label_merge.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "labels/label_file.h"
#include "platform/console.h"
#include "tests/support/console_script.h"
#include "tests/platform/temp_tree.h"
#include "utility/old_path_filter.h"

namespace {

std::string record(const std::string& path, const std::string& label, const std::string& reserved = "") {
  std::string bytes(128, '\0');
  bytes.replace(0, path.size(), path);
  bytes.replace(80, label.size(), label);
  bytes.replace(120, 4, "\x01\x02\x03\x04");
  bytes.replace(124, reserved.size(), reserved);
  return bytes;
}

// Every distinct screen the console presents, in order.
class ScreenLog : public console::ScriptBackend {
 public:
  explicit ScreenLog(std::vector<std::string>& log) : log_(log) {}
  void present(const console::Screen& screen) override {
    std::string text;
    for (const auto& row : screen.cells)
      for (const console::Cell& cell : row) text.push_back(static_cast<char>(cell.character));
    if (log_.empty() || log_.back() != text) log_.push_back(text);
  }

 private:
  std::vector<std::string>& log_;
};

enum class Lookup { Plain, Filter, TinyFilter };

struct Outcome {
  sorvik::MergeStatus status;
  std::string written;
  std::vector<std::string> screens;
};

class LabelMerge : public platform_test::TempTree {
 protected:
  static constexpr int kEntries = 11;  // what the walk below C:\AREA\ visits

  void SetUp() override {
    TempTree::SetUp();
    // Files that kept their record, files new since, one whose record is
    // stored in lower case, and nested directories.
    for (const char* f : {"AREA/A.ZIP", "AREA/B.TXT", "AREA/C.DOC", "AREA/D.NEW", "AREA/E.NEW", "AREA/SUB/F.TXT",
                          "AREA/SUB/G.NEW", "AREA/SUB/DEEP/H.TXT", "AREA/Z.TXT"})
      write(std::string("files/") + f, "x");
    start("C=files");
  }
  void TearDown() override {
    console::set_backend(nullptr);
    TempTree::TearDown();
  }

  // With Enter keys, /ALL: the operator confirms each entry's label.
  Outcome merge(const std::string& old_file, Lookup lookup, int enter_keys = 0) {
    write("work/OLD.SYS", old_file);
    console::reset_screen();
    Outcome outcome;
    auto backend = std::make_unique<ScreenLog>(outcome.screens);
    for (int i = 0; i < enter_keys; ++i) backend->code(console::key::kEnter);
    console::set_backend(std::move(backend));

    FILE* input = labels::open_for_reading("OLD.SYS");
    FILE* output = dos::open_file("NEW.TMP", "wb");
    EXPECT_TRUE(input && output);
    char default_label[labels::kLabelSize] = "Default label";
    sorvik::OperatorFlags flags;
    flags.ask_all = enter_keys > 0;
    sorvik::OldPathFilter filter;
    sorvik::MergeRun run;
    run.old_file.read(input);
    run.output = output;
    run.start_time = 1234567;
    run.default_label = default_label;
    run.flags = &flags;
    if (lookup != Lookup::Plain) {
      EXPECT_TRUE(filter.learn(input, lookup == Lookup::TinyFilter ? 1 : 0));
      run.old_file.use_filter(&filter);
    }
    outcome.status = sorvik::walk_directory(run, "C:\\AREA\\", "*.*");
    std::fclose(input);
    std::fclose(output);
    console::set_backend(nullptr);
    outcome.written = read("work/NEW.TMP");
    return outcome;
  }

  void expect_same_as_plain(const std::string& old_file, int enter_keys = 0) {
    Outcome plain = merge(old_file, Lookup::Plain, enter_keys);
    ASSERT_EQ(plain.status, sorvik::MergeStatus::Ok);
    ASSERT_EQ(plain.written.size(), kEntries * 128);
    for (Lookup lookup : {Lookup::Filter, Lookup::TinyFilter}) {
      Outcome filtered = merge(old_file, lookup, enter_keys);
      SCOPED_TRACE(lookup == Lookup::Filter ? "filter" : "tiny filter");
      EXPECT_EQ(filtered.status, sorvik::MergeStatus::Ok);
      EXPECT_EQ(filtered.written, plain.written);
      EXPECT_EQ(filtered.screens, plain.screens);
    }
  }
};

// Records out of walk order, a path stored twice with different labels
// (which one a lookup meets depends on where the last one stopped), vanished
// files, a path without its zero byte, and a trailing piece that overlays
// the record buffer at the end of every pass.
TEST_F(LabelMerge, FilterChangesNothingTheOperatorOrTheFileSees) {
  const std::string damaged = std::string(80, 'Q') + std::string(48, 'd');
  // More vanished records than a lookup reads before it asks the whole file.
  std::string vanished;
  for (int n = 0; n < 40; ++n) vanished += record("C:\\AREA\\OLD\\G" + std::to_string(n), "Gone");
  const std::string old_file = record("C:\\AREA\\C.DOC", "Third", "RS01") + record("C:\\AREA\\A.ZIP", "First", "RS02") +
                               record("C:\\AREA\\GONE.TXT", "Vanished", "RS03") +
                               record("c:\\area\\sub\\f.txt", "Lower case", "RS04") +
                               record("C:\\AREA\\B.TXT", "Second, first copy", "RS05") +
                               record("C:\\AREA\\SUB\\DEEP\\H.TXT", "Deep", "RS06") + damaged + vanished +
                               record("C:\\AREA\\B.TXT", "Second, other copy", "RS07") +
                               record("C:\\AREA\\OLD\\GONE.TXT", "Vanished too", "RS08") +
                               record("C:\\AREA\\Z.TXT", "Last", "RS09") +
                               std::string("C:\\AREA\\PIECE") + std::string(50, 'p');
  expect_same_as_plain(old_file);
  // The operator reviewing every label: Enter changes each record whose
  // label is not stored blank-padded, also the one the lookup ends behind.
  expect_same_as_plain(old_file, kEntries);
  // Without the vanished run, the lookups that go back to the start do so
  // before they have read many records.
  const std::string short_file = old_file.substr(0, 7 * 128) + old_file.substr(47 * 128);
  expect_same_as_plain(short_file);
  expect_same_as_plain(short_file, kEntries);

  // The new files really took the bytes the last reads left behind.
  Outcome plain = merge(old_file, Lookup::Plain);
  std::string d_new = plain.written.substr(3 * 128, 128);
  ASSERT_EQ(std::string(d_new.c_str()), "C:\\AREA\\D.NEW");
  EXPECT_EQ(d_new.substr(124), "RS09");
}

TEST_F(LabelMerge, FilterOfAnOldFileWithoutWholeRecords) {
  for (const std::string& old_file : {std::string(), std::string("C:\\AREA\\A.ZIP") + std::string(70, 'x')}) {
    SCOPED_TRACE(old_file.size());
    expect_same_as_plain(old_file);
    expect_same_as_plain(old_file, kEntries);
  }
}

TEST(WalkOrder, FoldersStayTogetherUnlessOneDirectoryLiesWithinAnother) {
  struct Case {
    const char* name;
    std::vector<std::string> roots;
    bool together;
  } cases[] = {
      {"one", {"D:\\FILES\\"}, true},
      {"side by side", {"D:\\FILES\\", "D:\\FILES2\\", "E:\\"}, true},
      {"one within another", {"D:\\FILES\\", "E:\\", "d:\\files\\games\\"}, false},
      {"named twice", {"D:\\FILES\\", "D:\\FILES\\"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(sorvik::walk_keeps_folders_together(c.roots), c.together) << c.name;
}

TEST(OldPathFilter, HoldsEveryStoredPathInEitherCase) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::string bytes = record("C:\\FILES\\ONE.ZIP", "One") + record("c:\\files\\two.zip", "Two") +
                      std::string(80, 'N') + std::string(48, '\0') + "C:\\FILES\\PIECE";
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fseek(file, 3 * 128, SEEK_SET);

  sorvik::OldPathFilter filter;
  ASSERT_TRUE(filter.learn(file));
  EXPECT_EQ(std::ftell(file), 0);
  EXPECT_EQ(filter.whole_records_end(), 3u * 128);
  for (const char* path : {"C:\\FILES\\ONE.ZIP", "c:\\Files\\One.zip", "C:\\FILES\\TWO.ZIP"})
    EXPECT_TRUE(filter.may_hold(path)) << path;
  // Not stored, in a trailing piece, or a damaged path's first 79 bytes.
  for (const std::string& path : {std::string("C:\\FILES\\THREE.ZIP"), std::string("C:\\FILES\\PIECE"),
                                  std::string("C:\\FILES\\ONE.ZI"), std::string(79, 'N')})
    EXPECT_FALSE(filter.may_hold(path.c_str())) << path;

  // Learnt again from an empty file, it holds nothing.
  ASSERT_EQ(ftruncate(fileno(file), 0), 0);
  ASSERT_TRUE(filter.learn(file));
  EXPECT_FALSE(filter.may_hold("C:\\FILES\\ONE.ZIP"));
  std::fclose(file);
}

// Large enough for several blocks of the filter's reads and several of its
// rounds, by one reader and by three at once: records on both sides of each
// boundary and in the last block, learnt and found.  4096 records end the
// file on a block; 65,836 make three rounds, the last one short.
TEST(OldPathFilter, ReadsEveryRecordAcrossBlocks) {
  for (auto [records, readers] : {std::pair{2 * 2048 + 5, 1u}, {2 * 2048, 1u}, {4 * 2048 + 1, 1u},
                                  {2 * 2048 + 5, 3u}, {2 * 32768 + 300, 3u}}) {
    SCOPED_TRACE(std::to_string(records) + " records, " + std::to_string(readers) + " readers");
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::string bytes;
    for (int n = 0; n < records; ++n) bytes += record(n == 3 || n == 4000 ? "C:\\F\\DUP" : "C:\\F\\" + std::to_string(n), "");
    bytes += "C:\\F\\PIECE";
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fseek(file, 0, SEEK_SET);

    sorvik::OldPathFilter filter;
    ASSERT_TRUE(filter.learn(file, 0, readers));
    EXPECT_EQ(filter.whole_records_end(), uint64_t(records) * 128);
    for (int n = 0; n < records; ++n) {
      if (n == 3 || n == 4000) continue;
      std::string path = "c:\\f\\" + std::to_string(n);
      ASSERT_TRUE(filter.may_hold(path.c_str())) << path;
    }
    EXPECT_TRUE(filter.may_hold("C:\\F\\DUP"));
    for (int n : {0, 2047, 2048, records - 1}) {
      std::string path = "c:\\f\\" + std::to_string(n);
      // Met ahead or after the return to the start, in whichever block.
      for (long from : {0L, 7L * 128, 4097L * 128})
        EXPECT_EQ(sorvik::find_record_circular(file, path.c_str(), from), n * 128L) << path << " from " << from;
    }
    // Of two records with one path, the first the lookup meets.
    EXPECT_EQ(sorvik::find_record_circular(file, "C:\\F\\DUP", 7 * 128), 4000 * 128L);
    EXPECT_EQ(sorvik::find_record_circular(file, "C:\\F\\DUP", 4001 * 128), 3 * 128L);
    EXPECT_EQ(sorvik::find_record_circular(file, "C:\\F\\DUP", 3 * 128), 3 * 128L);
    for (const std::string& path : {std::string("C:\\F\\PIECE"), "C:\\F\\" + std::to_string(records + 10),
                                    std::string("C:\\F\\")})
      EXPECT_EQ(sorvik::find_record_circular(file, path.c_str(), 7 * 128), sorvik::kNotHeld) << path;
    // The lookup that lives on the stream finds it where it stood.
    EXPECT_EQ(std::ftell(file), 0);
    // Absent paths mostly get a certain no: the filter does its work.
    int perhaps = 0;
    for (int n = records; n < records + 1000; ++n)
      perhaps += filter.may_hold(("C:\\F\\" + std::to_string(n)).c_str());
    EXPECT_LT(perhaps, 5);
    std::fclose(file);
  }
}

// A table too small for the paths must not lose any: once a fingerprint
// finds no place, every lookup is answered "perhaps" and confirmed.  Copies
// of one path, on the other hand, take one place, not a place each.  Four
// readers filling one table at once must lose none either.
TEST(OldPathFilter, TooSmallATableLosesNoPath) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  constexpr int kRecords = 3000;
  std::string bytes;
  for (int n = 0; n < kRecords; ++n) bytes += record("C:\\F\\" + std::to_string(n), "");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fseek(file, 0, SEEK_SET);
  sorvik::OldPathFilter filter;
  // Four readers fill a partition each, of a quarter of the buckets; their
  // shares of the paths differ by a few percent, hence a little more room.
  for (auto [readers, crowded] : {std::pair{1u, size_t{800}}, {4u, size_t{880}}}) {
    SCOPED_TRACE(std::to_string(readers) + " readers");
    for (size_t buckets : {size_t{1}, size_t{700}}) {  // 4 and 2,800 places for 3,000 paths
      SCOPED_TRACE(buckets);
      ASSERT_TRUE(filter.learn(file, buckets, readers));
      for (int n = 0; n < kRecords; ++n) ASSERT_TRUE(filter.may_hold(("C:\\F\\" + std::to_string(n)).c_str())) << n;
      EXPECT_TRUE(filter.may_hold("C:\\F\\ABSENT"));
    }
    // Filled to 94 % (85 % in four), many fingerprints move aside, some
    // twice and more; each is still found, and absent paths still get a
    // certain no.
    ASSERT_TRUE(filter.learn(file, crowded, readers));
    for (int n = 0; n < kRecords; ++n) ASSERT_TRUE(filter.may_hold(("C:\\F\\" + std::to_string(n)).c_str())) << n;
    int perhaps = 0;
    for (int n = kRecords; n < kRecords + 1000; ++n)
      perhaps += filter.may_hold(("C:\\F\\" + std::to_string(n)).c_str());
    EXPECT_LT(perhaps, 5);
  }

  std::string copies;
  for (int n = 0; n < 200; ++n) copies += record(n % 2 ? "C:\\F\\SAME" : "c:\\f\\same", "");
  ASSERT_EQ(ftruncate(fileno(file), 0), 0);
  std::fseek(file, 0, SEEK_SET);
  std::fwrite(copies.data(), 1, copies.size(), file);
  std::fseek(file, 0, SEEK_SET);
  ASSERT_TRUE(filter.learn(file, 2));
  EXPECT_TRUE(filter.may_hold("C:\\F\\SAME"));
  int perhaps = 0;
  for (int n = 0; n < 100; ++n) perhaps += filter.may_hold(("C:\\F\\" + std::to_string(n)).c_str());
  EXPECT_EQ(perhaps, 0);
  std::fclose(file);
}

}  // namespace
