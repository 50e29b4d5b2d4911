/*
 * Reads the whole label file into memory, tests its records one after another and reports what is
 * wrong without writing to the file. run_check collects the records and measures what lies behind
 * the last whole one; check_records turns that into findings, asking about the disk only through
 * the function it is handed. run_check then prints a line for each finding, counts them by kind
 * for the summary and derives the exit status from whether there were any.
 */
#include "utility/label_check.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "labels/record_blocks.h"
#include "platform/ascii.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "utility/label_merge.h"
#include "utility/shared_files.h"
#include "utility/shown_paths.h"

namespace sorvik {

namespace {

struct FaultText {
  Fault fault;
  const char* finding;  // after the record's path
  const char* counted;  // in the summary line
};

// run_check indexes this table with the numeric value of a Fault, so the rows must stand in the
// order of the enum; a row out of place would print another kind's text.
constexpr FaultText kFaultTexts[kFaultKinds] = {
    {Fault::NotWhole, "not a whole record", "not whole"},
    {Fault::OutsideRoots, "below no directory of SORVIK.INI", "outside the walk"},
    {Fault::Duplicate, "a second record of this path", "duplicate"},
    {Fault::Missing, "no such file or folder", "missing"},
    {Fault::FutureStamp, "stamped in the future", "in the future"},
    {Fault::ControlBytes, "control bytes in the label", "with control bytes"},
};

// A prefix comparison without regard to letter case. The path must be longer than the root, so a
// record for the root folder itself does not count as below it; with no roots at all every path is
// outside.
bool below_a_root(const std::string& path, const std::vector<std::string>& roots) {
  for (const std::string& root : roots) {
    if (path.size() > root.size() && ascii::equal_ignoring_case(std::string_view(path).substr(0, root.size()), root))
      return true;
  }
  return false;
}

// A damaged record's bytes must not reach the terminal as controls.
std::string shown(const std::string& path) {
  std::string out = path;
  // The cast matters where char is signed: bytes from 0x80 up would be negative there, pass as
  // below 0x20 and turn accented letters into question marks.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

bool dos_path_exists(const char* path) {
  uint8_t attributes = 0;
  return dos::get_attributes(path, &attributes);
}

}  // namespace

std::vector<Finding> check_records(const std::vector<labels::LabelRecord>& records, long trailing_bytes,
                                   const std::vector<std::string>& roots, int32_t now,
                                   bool (*exists)(const char* dos_path)) {
  std::vector<Finding> findings;
  std::set<std::string> seen;
  long number = 0;
  for (const labels::LabelRecord& record : records) {
    // Counted before any test can skip the record, so the numbers stay the positions in the file.
    ++number;
    const size_t path_length = strnlen(record.path, sizeof record.path);
    std::string path(record.path, path_length);
    auto found = [&](Fault fault) { findings.push_back({number, fault, path}); };
    const size_t label_length = strnlen(record.label, sizeof record.label);
    // strnlen gives the full field size when it meets no zero byte. Such a record is left at once,
    // because the tests below hand record.path on as a C string and would read past the field. An
    // empty path is treated the same way.
    if (path_length == 0 || path_length == sizeof record.path || label_length == sizeof record.label) {
      found(Fault::NotWhole);
      continue;
    }
    if (!below_a_root(path, roots)) found(Fault::OutsideRoots);
    // The first record of a path enters the set without a finding and each later one is reported:
    // three records of one path give two findings. Records that are not whole never enter the set.
    if (!seen.insert(folded_path(record.path)).second) found(Fault::Duplicate);
    if (!exists(record.path)) found(Fault::Missing);
    if (labels::record_stamp(record) > now) found(Fault::FutureStamp);
    for (size_t i = 0; i < label_length; ++i) {
      unsigned char b = static_cast<unsigned char>(record.label[i]);
      if (b < 0x20 || b == 0x7F) {
        found(Fault::ControlBytes);
        // One finding per record is enough, however many control bytes its label holds.
        break;
      }
    }
  }
  // The piece has no usable path, so it goes out with an empty one and the number after the last
  // whole record.
  if (trailing_bytes > 0) findings.push_back({number + 1, Fault::NotWhole, ""});
  return findings;
}

int run_check(const SorvikConfig& config) {
  const SharedFiles files = shared_files_of(config);
  std::vector<labels::LabelRecord> records;
  const labels::WholeRead read =
      labels::for_each_record(files.label, [&](const labels::LabelRecord& record) { records.push_back(record); });
  if (read == labels::WholeRead::NotOpened) {
    std::fprintf(stderr, "sorvik: --check: Unable to open %s\n", shown_path(files.label).c_str());
    return 1;
  }
  // The records came whole through the change counter; what lies behind the
  // last whole one is measured from the file's length.
  long length = -1;
  // If this second opening or the seek fails, length stays or becomes -1 and is reported below as
  // a reading error.
  if (FILE* input = labels::open_for_reading(files.label)) {
    length = std::fseek(input, 0, SEEK_END) == 0 ? std::ftell(input) : -1;
    std::fclose(input);
  }
  if (read == labels::WholeRead::ReadError || length < 0) {
    std::fprintf(stderr, "sorvik: --check: Error while reading %s\n", shown_path(files.label).c_str());
    return 1;
  }
  // For example, 10 whole records in a file of 10 * kRecordSize + 7 bytes leave 7 trailing bytes,
  // reported as record 11.
  const long trailing = length - static_cast<long>(records.size()) * labels::kRecordSize;

  std::vector<Finding> findings =
      check_records(records, trailing, config.directories, dos::clock_seconds(), dos_path_exists);
  long counts[kFaultKinds] = {};
  for (const Finding& finding : findings) {
    const FaultText& text = kFaultTexts[static_cast<int>(finding.fault)];
    ++counts[static_cast<int>(finding.fault)];
    // Empty for the trailing piece, and also for a record whose path field begins with a zero
    // byte.
    if (finding.path.empty())
      std::printf("record %ld: %s\n", finding.record, text.finding);
    else
      std::printf("record %ld, %s: %s\n", finding.record,
                  finding.fault == Fault::NotWhole ? shown(finding.path).c_str()
                                                   : shown_path(shown(finding.path).c_str()).c_str(),
                  text.finding);
  }
  // Standard output may be buffered; flushing it first keeps the summary behind the findings when
  // both streams go to the same place.
  std::fflush(stdout);
  std::string summary = "sorvik: " + std::to_string(records.size()) + " records checked";
  const char* separator = ": ";
  for (const FaultText& text : kFaultTexts) {
    // Every kind is listed, zero counts too, so the line always has the same form: "3 records
    // checked: 0 not whole, 1 outside the walk, ...".
    summary += separator + std::to_string(counts[static_cast<int>(text.fault)]) + " " + text.counted;
    separator = ", ";
  }
  std::fprintf(stderr, "%s\n", summary.c_str());
  return findings.empty() ? 0 : 1;
}

}  // namespace sorvik
