/*
 * Hands each case's value to drive_table with /etc/station as the base folder, then checks both
 * the returned flag and the table left behind. A relative directory is resolved against that base,
 * so "../y" comes out as /etc/y.
 */
#include "platform/station_config.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/named_cases.h"

namespace {

struct TableCase {
  const char* name;
  const char* value;
  bool read;
  const char* table;
};
void PrintTo(const TableCase& c, std::ostream* out) { *out << c.name; }

class StationDriveTable : public testing::TestWithParam<TableCase> {};

// The value a station's file gives for drives, as DOS_DRIVES then reads it:
// the same entries that DOS_DRIVES itself takes.
TEST_P(StationDriveTable, TakesTheEntriesDosDrivesTakes) {
  // A marker text shows that a refused value leaves the caller's table alone: "C=/x;/y" begins
  // with a good entry, yet not even that one is stored. An empty value is accepted and does
  // overwrite it.
  std::string table = "unchanged";
  EXPECT_EQ(station_config::drive_table(GetParam().value, "/etc/station", table), GetParam().read);
  EXPECT_EQ(table, GetParam().table);
}

INSTANTIATE_TEST_SUITE_P(
    Values, StationDriveTable,
    testing::Values(TableCase{"AbsoluteAndRelative", "C=/srv/bbs; d=files", true, "C=/srv/bbs;D=/etc/station/files"},
                    TableCase{"BlanksAroundTheEqualsSign", "C = /x ;\tD\t=\t../y", true, "C=/x;D=/etc/y"},
                    TableCase{"EmptyEntriesDropped", ";C=/x;;", true, "C=/x"},
                    TableCase{"NothingAtAll", "", true, ""},
                    TableCase{"NotLetterEquals", "C=/x;/y", false, "unchanged"},
                    TableCase{"NoDirectory", "C=", false, "unchanged"},
                    TableCase{"NoDriveLetter", "7=/x", false, "unchanged"}),
    CaseName());

}  // namespace
