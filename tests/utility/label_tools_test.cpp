// sorvik's tools beside the rebuild, run as built in a temporary station:
// drive C: is pg/ (the label directory), drive D: the file area D:\AREA\.
// And --diz, the archives' own descriptions in a rebuild.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "tests/support/named_cases.h"
#include "tests/support/station.h"
#include "utility/description_import.h"
#include "utility/long_options.h"

namespace {

using station::crlf;
using station::RunResult;
using station::TempStation;

// Runs sorvik's import, export, check and --diz rebuild in a temporary station and compares exit
// status, output and label file with what is expected. The label file is a row of 128-byte
// records: the path from byte 0, the label from 80, a four-byte stamp from 120. record_bytes
// builds such records for a test to write before the run, and labels_of reads the result back. The
// tests on LabelTools share one prepared file area, while the export tests set up a station of
// their own. The command-line and format tests near the end call the functions directly and need
// no station.
std::string record_bytes(const std::string& path, const std::string& label, int32_t stamp) {
  std::string bytes(128, '\0');
  bytes.replace(0, path.size(), path);
  bytes.replace(80, label.size(), label);
  // The lowest byte goes first whatever the host's own order: kStamp is 0x66474EF0, so bytes 120
  // to 123 become F0 4E 47 66. The cast to unsigned keeps the shift free of sign bits.
  for (int i = 0; i < 4; ++i) bytes[120 + i] = static_cast<char>((static_cast<uint32_t>(stamp) >> (8 * i)) & 0xFF);
  return bytes;
}

// The stamp is left out, so equal Labels say nothing about when a record was written.
struct Label {
  std::string path, label;
  bool operator==(const Label&) const = default;
};

// GoogleTest prints a failed comparison through this operator. The brackets make the trailing
// blanks of a padded label visible.
std::ostream& operator<<(std::ostream& os, const Label& l) { return os << l.path << " = [" << l.label << "]"; }

// The path is read up to its first NUL, so it must be shorter than its 80-byte field or it runs on
// into the label. The label may fill its field, because strnlen stops at 40 bytes, before the
// stamp.
std::vector<Label> labels_of(const std::string& file) {
  std::vector<Label> labels;
  // Only whole records are taken: a file of 300 bytes gives those at 0 and 128, and the last 44
  // bytes are passed over.
  for (size_t at = 0; at + 128 <= file.size(); at += 128)
    labels.push_back({std::string(file.c_str() + at), std::string(file.data() + at + 80, strnlen(file.data() + at + 80, 40))});
  return labels;
}

// Binary mode keeps CR LF and high bytes as they are. A file that cannot be opened gives an empty
// string, not an error, so a missing sample shows up only in the expectations that follow.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The text may have at most 39 characters: the subtraction is unsigned, and a longer text would
// wrap it to a huge count. "Start here" has 10 and gets 29 blanks.
std::string padded(const std::string& text) { return text + std::string(39 - text.size(), ' '); }

std::string sample(const char* name) {
  return slurp(std::string(UTILITY_SAMPLES) + "/" + name);
}

constexpr int32_t kStamp = 1715949296;  // 2024-05-17 12:34:56 UTC

class LabelTools : public testing::Test {
 protected:
  void SetUp() override {
    st.set_drives("C=pg;D=files");
    // The three lines are the directory of the label file, the directory to walk and the default
    // label, which the --diz test expects back.
    st.write_file("pg/SORVIK.INI", crlf("C:\\\nD:\\AREA\\\nno description yet\n"));
    // The names must exist on disk, since an import counts an entry without a file as unmatched.
    // GONE.ZIP is absent on purpose, and GAMES is a folder because folders carry labels too.
    for (const char* name : {"SPACE.ZIP", "QCODES.TXT", "LOGBOOK.TXT", "README.TXT", "LONGDESC.TXT", "CTRL.TXT"})
      st.write_file(std::string("files/AREA/") + name, "x");
    st.make_dir("files/AREA/GAMES");
  }
  RunResult sorvik(const std::vector<std::string>& args) { return st.sorvik(args); }
  TempStation st;
};

TEST_F(LabelTools, ImportsFilesBbsKeepingRecordsThatExist) {
  // This record stands before the import and accounts for the "1 kept"; with the 6 set it makes
  // the seven records expected below.
  st.write_file("pg/YAPPLBL.SYS", record_bytes("D:\\AREA\\README.TXT", "Old readme label", kStamp));
  st.write_file("files/AREA/FILES.BBS", sample("FILES.BBS"));
  RunResult r = sorvik({"--import=" + st.path("files/AREA/FILES.BBS")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "sorvik: --import: no file D:\\AREA\\GONE.ZIP\n"
                   "sorvik: D:\\AREA\\FILES.BBS imported: 6 set, 1 kept, 1 unmatched\n");
  // The old record stays first, and the new ones follow it. Imported labels fill 39 characters
  // with blanks, and a longer text is cut: LONGDESC.TXT keeps 38 characters and one blank.
  EXPECT_EQ(labels_of(st.read_file("pg/YAPPLBL.SYS")),
            (std::vector<Label>{{"D:\\AREA\\README.TXT", "Old readme label"},
                                {"D:\\AREA\\SPACE.ZIP", padded("Space trader game for DOS")},
                                {"D:\\AREA\\QCODES.TXT", padded("Q codes heard on the air")},
                                {"D:\\AREA\\LOGBOOK.TXT", padded("A year of contacts")},
                                {"D:\\AREA\\GAMES", padded("Games for DOS")},
                                {"D:\\AREA\\LONGDESC.TXT", padded("This description runs on well past the")},
                                {"D:\\AREA\\CTRL.TXT", padded("Bell and tab here")}}));

  // --replace: the description file's text wins over the record.
  r = sorvik({"--replace", "--import=" + st.path("files/AREA/FILES.BBS")});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("imported: 7 set, 0 kept, 1 unmatched\n"), std::string::npos) << r.err;
  // A replaced record keeps its place, so README.TXT is still at index 0.
  EXPECT_EQ(labels_of(st.read_file("pg/YAPPLBL.SYS"))[0], (Label{"D:\\AREA\\README.TXT", padded("Start here")}));
}

// Told apart by its content under another name: quoted names and the ^D
// field are DESCRIPT.ION's.
TEST_F(LabelTools, ImportsDescriptIonUnderAnyName) {
  st.write_file("files/AREA/OLD.DSC", sample("DESCRIPT.ION"));
  RunResult r = sorvik({"--import=" + st.path("files/AREA/OLD.DSC")});
  EXPECT_EQ(r.status, 0);
  // The name is reported whole, with its blank, which shows that the quotes around it were read as
  // part of the syntax.
  EXPECT_EQ(r.err, "sorvik: --import: no file D:\\AREA\\Long Name.txt\n"
                   "sorvik: D:\\AREA\\OLD.DSC imported: 3 set, 0 kept, 1 unmatched\n");
  EXPECT_EQ(labels_of(st.read_file("pg/YAPPLBL.SYS")),
            (std::vector<Label>{{"D:\\AREA\\SPACE.ZIP", padded("Space trader game for DOS")},
                                {"D:\\AREA\\QCODES.TXT", padded("Q codes")},
                                {"D:\\AREA\\README.TXT", padded("Several blanks before")}}));
}

// With the station's config the drives are its own and every message names
// the host path as well.
TEST_F(LabelTools, WithTheStationsConfigMessagesNameHostPathsToo) {
  st.write_file("files/AREA/FILES.BBS", "GONE.ZIP Not here\r\nSPACE.ZIP Here\r\n");
  st.write_file("station.ini", "[station]\ndrives = C=" + st.pg() + ";D=" + st.path("files") + "\npg = " + st.pg() + "\n");
  // The drive table in the environment is made useless, so the import can only succeed with the
  // drives from station.ini.
  st.set_drives("Z=nowhere");
  RunResult r = sorvik({"--config=" + st.path("station.ini"), "--import=" + st.path("files/AREA/FILES.BBS")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "sorvik: --import: no file D:\\AREA\\GONE.ZIP (" + st.path("files/AREA/GONE.ZIP") + ")\n" +
                       "sorvik: D:\\AREA\\FILES.BBS (" + st.path("files/AREA/FILES.BBS") +
                       ") imported: 1 set, 0 kept, 1 unmatched\n");
}

TEST_F(LabelTools, ImportIsRefusedWhileARebuildRuns) {
  st.write_file("files/AREA/FILES.BBS", sample("FILES.BBS"));
  st.write_file("pg/YAPPLBL.SYS", "");
  dos::FileLock rebuild;
  // The test holds the rebuild's lock itself, so no real rebuild has to be timed against the
  // import. The lock object is declared at the level of the test to outlive the run below.
  ASSERT_TRUE(rebuild.acquire_host_path(st.path("pg/YAPPLBL.LCK").c_str(), dos::LockSlot::Rebuild, 0));
  RunResult r = sorvik({"--import=" + st.path("files/AREA/FILES.BBS")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "sorvik: --import: C:\\YAPPLBL.SYS is being rebuilt; try again when the rebuild is done\n");
  EXPECT_EQ(st.read_file("pg/YAPPLBL.SYS"), "");
}

struct ExportCase {
  const char* name;
  const char* format;
  std::string expected;
};

// GoogleTest then names the case in its messages instead of dumping the bytes of the struct.
void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.name; }

class Export : public testing::TestWithParam<ExportCase> {};

// Each record brings something a format must deal with: a comma and quotes to escape, a folder
// stamped one minute later, a code page 437 letter with a control byte, and a padded label with
// stamp 0. In these literals \x82 must be followed by a character that is no hex digit, or the
// escape would swallow it.
const std::string kExportFile = record_bytes("D:\\AREA\\SPACE.ZIP", "Space trader, \"v2\"", kStamp) +
                                record_bytes("D:\\AREA\\GAMES", "Games for DOS", kStamp + 60) +
                                record_bytes("D:\\AREA\\GAMES\\CAF\x82.TXT", "Caf\x82 menu\x01", kStamp) +
                                record_bytes("D:\\AREA\\README.TXT", padded("Start here"), 0);

TEST_P(Export, WritesTheLabelFileInTheFormat) {
  TempStation st;
  st.set_drives("C=pg;D=files");
  st.write_file("pg/SORVIK.INI", crlf("C:\\\nD:\\AREA\\\nno description yet\n"));
  // The 14 bytes after the last whole record must neither appear in the export nor be cut from the
  // file.
  st.write_file("pg/YAPPLBL.SYS", kExportFile + "trailing piece");
  RunResult r = st.sorvik({std::string("--export=") + GetParam().format});
  EXPECT_EQ(r.out, GetParam().expected);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(st.read_file("pg/YAPPLBL.SYS"), kExportFile + "trailing piece") << "changed nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Export,
    testing::Values(
        ExportCase{"descriptIon", "descript.ion",
                   crlf("D:\\AREA\\\nSPACE.ZIP Space trader, \"v2\"\nGAMES Games for DOS\nREADME.TXT Start here\n"
                        "D:\\AREA\\GAMES\\\nCAF\x82.TXT Caf\x82 menu\x01\n")},
        ExportCase{"filesBbs", "FILES.BBS",
                   crlf("D:\\AREA\\\nSPACE.ZIP    Space trader, \"v2\"\nGAMES        Games for DOS\n"
                        "README.TXT   Start here\nD:\\AREA\\GAMES\\\nCAF\x82.TXT     Caf\x82 menu\x01\n")},
        ExportCase{"csv", "csv",
                   crlf("path,label,stamp\nD:\\AREA\\SPACE.ZIP,\"Space trader, \"\"v2\"\"\",2024-05-17T12:34:56Z\n"
                        "D:\\AREA\\GAMES,Games for DOS,2024-05-17T12:35:56Z\n"
                        "D:\\AREA\\GAMES\\CAF\x82.TXT,Caf\x82 menu\x01,2024-05-17T12:34:56Z\n"
                        "D:\\AREA\\README.TXT,Start here,1970-01-01T00:00:00Z\n")},
        ExportCase{"json", "json",
                   "[\n"
                   "{\"path\":\"D:\\\\AREA\\\\SPACE.ZIP\",\"label\":\"Space trader, \\\"v2\\\"\",\"stamp\":\"2024-05-17T12:34:56Z\"},\n"
                   "{\"path\":\"D:\\\\AREA\\\\GAMES\",\"label\":\"Games for DOS\",\"stamp\":\"2024-05-17T12:35:56Z\"},\n"
                   "{\"path\":\"D:\\\\AREA\\\\GAMES\\\\CAF\xC3\xA9.TXT\",\"label\":\"Caf\xC3\xA9 menu\\u0001\",\"stamp\":\"2024-05-17T12:34:56Z\"},\n"
                   "{\"path\":\"D:\\\\AREA\\\\README.TXT\",\"label\":\"Start here\",\"stamp\":\"1970-01-01T00:00:00Z\"}\n"
                   "]\n"}),
    CaseName());

TEST(ExportFormat, AnUnknownFormatIsRefused) {
  TempStation st;
  st.set_drives("C=pg");
  st.write_file("pg/SORVIK.INI", crlf("C:\\\nC:\\\nx\n"));
  st.write_file("pg/YAPPLBL.SYS", "");
  RunResult r = st.sorvik({"--export=xml"});
  EXPECT_EQ(r.status, 1);
  // Standard output stays empty on a refusal, so a redirected export holds no message text.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "sorvik: --export: no format xml (descript.ion, files.bbs, csv or json)\n");
}

// What one station exports, another with the same files imports: its own
// export is then the same, byte for byte.
TEST_F(LabelTools, AnExportImportedBackGivesTheSameLabels) {
  st.make_dir("files/AREA/GAMES/DOS");
  st.write_file("files/AREA/GAMES/DOS/SPACE.EXE", "x");
  // The double blank and the bytes above 0x7F must survive both formats. README.TXT stands after
  // the GAMES tree although it shares a folder with SPACE.ZIP, so the export has to regroup the
  // records.
  const std::string original =
      record_bytes("D:\\AREA\\SPACE.ZIP", "Space trader, \"v2\"", kStamp) +
      record_bytes("D:\\AREA\\GAMES", padded("Games for DOS"), kStamp) +
      record_bytes("D:\\AREA\\GAMES\\DOS", "DOS  games, two blanks", kStamp) +
      record_bytes("D:\\AREA\\GAMES\\DOS\\SPACE.EXE", "The game \xC9\xCD\xBB", kStamp) +
      record_bytes("D:\\AREA\\README.TXT", "Start here", kStamp);
  for (const char* format : {"descript.ion", "files.bbs"}) {
    st.write_file("pg/YAPPLBL.SYS", original);
    RunResult exported = sorvik({std::string("--export=") + format});
    ASSERT_EQ(exported.status, 0) << format;
    // The neutral name leaves the format to be told from the text. The file lies on C:, so the
    // folders must come from the folder lines inside it.
    st.write_file("pg/EXPORTED", exported.out);
    // The label file is emptied so that all five entries count as set; records still there would
    // be kept instead.
    st.write_file("pg/YAPPLBL.SYS", "");
    RunResult imported = sorvik({"--import=" + st.path("pg/EXPORTED")});
    EXPECT_EQ(imported.err, "sorvik: C:\\EXPORTED imported: 5 set, 0 kept, 0 unmatched\n") << format;
    // The exports are compared, not the label files: neither format carries stamps or padding, so
    // the records themselves may differ.
    EXPECT_EQ(sorvik({std::string("--export=") + format}).out, exported.out) << format;
  }
}

TEST_F(LabelTools, CheckReportsOneFaultOfEachKind) {
  st.write_file("pg/ELSEWHERE.TXT", "x");
  // Record 1 is sound, and each later one has a single fault. Record 3 differs from record 1 only
  // in case, which still makes it a duplicate. 0x7FFFFFFF is the latest stamp a signed 32-bit
  // field can hold, in January 2038. Eighty P's leave no room for the NUL that ends a path, and
  // the 50 bytes at the end are less than a record.
  const std::string file = record_bytes("D:\\AREA\\SPACE.ZIP", "Fine", kStamp) +
                           record_bytes("C:\\ELSEWHERE.TXT", "Outside", kStamp) +
                           record_bytes("d:\\area\\space.zip", "Twice", kStamp) +
                           record_bytes("D:\\AREA\\GONE.ZIP", "Gone", kStamp) +
                           record_bytes("D:\\AREA\\QCODES.TXT", "Later", 0x7FFFFFFF) +
                           record_bytes("D:\\AREA\\README.TXT", "Bell\x07", kStamp) +
                           record_bytes(std::string(80, 'P'), "No end", kStamp) + std::string(50, 'x');
  st.write_file("pg/YAPPLBL.SYS", file);
  RunResult r = sorvik({"--check"});
  EXPECT_EQ(r.out,
            "record 2, C:\\ELSEWHERE.TXT: below no directory of SORVIK.INI\n"
            "record 3, d:\\area\\space.zip: a second record of this path\n"
            "record 4, D:\\AREA\\GONE.ZIP: no such file or folder\n"
            "record 5, D:\\AREA\\QCODES.TXT: stamped in the future\n"
            "record 6, D:\\AREA\\README.TXT: control bytes in the label\n"
            "record 7, " + std::string(80, 'P') + ": not a whole record\n"
            "record 8: not a whole record\n");
  // The file has 7 * 128 + 50 = 946 bytes. The 50 left over count as not whole but not as a
  // record, hence 7 checked and 2 not whole.
  EXPECT_EQ(r.err, "sorvik: 7 records checked: 2 not whole, 1 outside the walk, 1 duplicate, 1 missing, "
                   "1 in the future, 1 with control bytes\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(st.read_file("pg/YAPPLBL.SYS"), file);

  // With one sound record the same command prints no fault and ends with status 0, so the status
  // alone tells the two results apart.
  st.write_file("pg/YAPPLBL.SYS", record_bytes("D:\\AREA\\SPACE.ZIP", "Fine", kStamp));
  r = sorvik({"--check"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "sorvik: 1 records checked: 0 not whole, 0 outside the walk, 0 duplicate, 0 missing, "
                   "0 in the future, 0 with control bytes\n");
  EXPECT_EQ(r.status, 0);
}

// --diz: a new archive's FILE_ID.DIZ instead of the default label, and in
// the field under /NEW; without it the rebuild is as it always was.
TEST_F(LabelTools, ANewArchiveGetsItsOwnDescriptionWithDiz) {
  // SetUp's one-byte SPACE.ZIP is replaced by a real archive, since the description has to come
  // from inside it. README.TXT stays a plain file and must get the default label in every case.
  st.write_file("files/AREA/SPACE.ZIP", slurp(std::string(ARCHIVE_SAMPLES) + "/sample.zip"));
  struct {
    std::vector<std::string> args;
    // Seven Enters answer seven questions under /NEW: SetUp's six files and the folder GAMES all
    // lack a record.
    std::string keys;
    const char* space_zip;
    const char* readme;
  } cases[] = {
      {{}, "", "no description yet", "no description yet"},
      {{"--diz"}, "", "SPACE TRADER 2.1", "no description yet"},
      // README.TXT comes first; SPACE.ZIP is proposed its own, accepted.
      {{"/NEW", "--diz"}, std::string(7, '\r'), "SPACE TRADER 2.1", "no description yet"},
  };
  for (const auto& c : cases) {
    // Without this the labels of the case before would be carried over, and the archive would no
    // longer be new.
    st.remove("pg/YAPPLBL.SYS");
    RunResult r = st.sorvik(c.args, c.keys);
    ASSERT_EQ(r.status, 0) << r.err;
    // Both start empty, so a path without a record fails the comparison.
    std::string space, readme;
    for (const Label& l : labels_of(st.read_file("pg/YAPPLBL.SYS"))) {
      if (l.path == "D:\\AREA\\SPACE.ZIP") space = l.label;
      if (l.path == "D:\\AREA\\README.TXT") readme = l.label;
    }
    EXPECT_EQ(space, c.space_zip) << testing::PrintToString(c.args);
    EXPECT_EQ(readme, c.readme) << testing::PrintToString(c.args);
  }
}

// For a refused command line only the error is compared; tool and left are then just placeholders.
struct OptionCase {
  const char* name;
  std::vector<std::string> words;
  bool accepted;
  sorvik::Tool tool;
  std::vector<std::string> left;  // for the rebuild, after the program name
  const char* error;
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class LongOptions : public testing::TestWithParam<OptionCase> {};

TEST_P(LongOptions, AreTakenOutOfTheCommandLine) {
  const OptionCase& c = GetParam();
  // argv will point into these strings, so the vector must be complete before the pointers are
  // taken: growing it later could move them.
  std::vector<std::string> words = {"sorvik"};
  words.insert(words.end(), c.words.begin(), c.words.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  // The closing null follows the convention of main's argv and is not counted in argc.
  argv.push_back(nullptr);
  int argc = static_cast<int>(words.size());
  sorvik::LongOptions options;
  std::string error;
  EXPECT_EQ(sorvik::take_long_options(argc, argv.data(), options, error), c.accepted);
  EXPECT_EQ(error, c.error);
  if (!c.accepted) return;
  EXPECT_EQ(options.tool, c.tool);
  // What remains is read with the argc the call has left behind: {"sorvik", "/all", "--diz"} goes
  // in with 3 and comes out with 2, which leaves just "/all".
  std::vector<std::string> left(argv.begin() + 1, argv.begin() + argc);
  EXPECT_EQ(left, c.left);
}

using sorvik::Tool;
// The cases cover what is taken out, what stays and which combinations are refused. An unknown
// word such as --other is no error here but is left for the rebuild, whereas a tool such as
// --check accepts no word beside it.
INSTANTIATE_TEST_SUITE_P(
    Cases, LongOptions,
    testing::Values(
        OptionCase{"noneLeavesTheLineAsItIs", {"/NEW", "more", "--other"}, true, Tool::Rebuild, {"/NEW", "more", "--other"}, ""},
        OptionCase{"dizAnywhere", {"/all", "--diz"}, true, Tool::Rebuild, {"/all"}, ""},
        OptionCase{"importWithReplace", {"--replace", "--import=F.BBS"}, true, Tool::Import, {}, ""},
        OptionCase{"importWithoutFile", {"--import"}, false, Tool::Rebuild, {}, "--import needs a value: --import=FILE"},
        OptionCase{"twoTools", {"--check", "--export=csv"}, false, Tool::Rebuild, {}, "one of --import, --export and --check at a time"},
        OptionCase{"replaceAlone", {"--replace"}, false, Tool::Rebuild, {}, "--replace goes with --import=FILE only"},
        OptionCase{"dizWithATool", {"--diz", "--export=csv"}, false, Tool::Rebuild, {}, "--diz goes with a rebuild, not with --export"},
        OptionCase{"toolWithARebuildOption", {"--check", "/NEW"}, false, Tool::Rebuild, {}, "--check takes no other word: /NEW"}),
    CaseName());

TEST(DescriptionFormat, IsToldByNameElseByContent) {
  using sorvik::DescriptionFormat;
  // A known name decides in any case of letters, even against the content: quotes here and the
  // bracketed number in the next line would each suggest the other format.
  EXPECT_EQ(sorvik::description_format("D:\\X\\files.bbs", "\"quoted\" text\r\n"), DescriptionFormat::FilesBbs);
  EXPECT_EQ(sorvik::description_format("D:\\X\\Descript.Ion", "A.ZIP [3] text\r\n"), DescriptionFormat::DescriptIon);
  // Under an unknown name, an indented continuation line or a bracketed number after the name
  // means FILES.BBS. A \x04 in the line means DESCRIPT.ION, which is also the answer when nothing
  // tells the two apart.
  EXPECT_EQ(sorvik::description_format("D:\\X\\OLD", "A.ZIP text\r\n   more\r\n"), DescriptionFormat::FilesBbs);
  EXPECT_EQ(sorvik::description_format("D:\\X\\OLD", "A.ZIP [3] text\r\n"), DescriptionFormat::FilesBbs);
  EXPECT_EQ(sorvik::description_format("D:\\X\\OLD", "A.ZIP text\x04\xC2\r\n"), DescriptionFormat::DescriptIon);
  EXPECT_EQ(sorvik::description_format("D:\\X\\OLD", "A.ZIP text\r\n"), DescriptionFormat::DescriptIon);
}

}  // namespace
