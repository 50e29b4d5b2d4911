/*
 * Exercises the label journal on a real file in the fixture's directory, checking both the
 * returned flag and the bytes left on disk. Expected contents are built as byte strings, and
 * record_of turns the same bytes into the struct that append_to_journal takes, so input and
 * expectation cannot drift apart.
 */
#include "labels/label_journal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/label_bytes.h"
#include "tests/support/label_directory.h"

namespace {

class LabelJournal : public LabelDirectoryTest {
 protected:
  std::string journal_bytes() const { return read_bytes(labels::kJournalFileName); }
};

// bytes must hold at least sizeof(LabelRecord) bytes, since memcpy checks no length; anything
// beyond that is ignored.
labels::LabelRecord record_of(const std::string& bytes) {
  labels::LabelRecord record;
  std::memcpy(&record, bytes.data(), sizeof record);
  return record;
}

// Each record goes to the end whole, byte for byte, in the order stored.
TEST_F(LabelJournal, AppendsWholeRecordsInOrder) {
  const std::string first = label_bytes::record("C:\\FILES\\ONE.ZIP", "One", 1000);
  const std::string second = label_bytes::record("C:\\FILES\\TWO.ZIP", "Two", -2, {'R', 'S', '0', '9'});
  ASSERT_TRUE(labels::append_to_journal(labels::kJournalFileName, record_of(first)));
  EXPECT_EQ(journal_bytes(), first);
  // The second append must leave the first record untouched, so the whole file is compared again,
  // not just its tail.
  ASSERT_TRUE(labels::append_to_journal(labels::kJournalFileName, record_of(second)));
  EXPECT_EQ(journal_bytes(), first + second);
}

TEST_F(LabelJournal, EmptyingLeavesNoRecordAndMakesNoFile) {
  // Missing: it stays missing, and that is empty.
  EXPECT_TRUE(labels::empty_journal(labels::kJournalFileName));
  EXPECT_FALSE(std::filesystem::exists(dir_ / labels::kJournalFileName));
  ASSERT_TRUE(labels::append_to_journal(labels::kJournalFileName, record_of(label_bytes::record("C:\\A", "A", 0))));
  EXPECT_TRUE(labels::empty_journal(labels::kJournalFileName));
  EXPECT_EQ(journal_bytes(), "");
  // Emptying cuts an existing journal to zero length and does not delete it.
  EXPECT_TRUE(std::filesystem::exists(dir_ / labels::kJournalFileName));
}

TEST_F(LabelJournal, AJournalThatCannotBeWrittenIsReported) {
  const labels::LabelRecord record = record_of(label_bytes::record("C:\\A", "A", 0));
  // A directory by the journal's name, and a folder that does not exist.
  std::filesystem::create_directory(dir_ / labels::kJournalFileName);
  EXPECT_FALSE(labels::append_to_journal(labels::kJournalFileName, record));
  EXPECT_FALSE(labels::empty_journal(labels::kJournalFileName));
  // Here the parent folder is missing, so append may not create folders on the way.
  EXPECT_FALSE(labels::append_to_journal("NOSUCH\\YAPPLBL.JNL", record));
}

}  // namespace
