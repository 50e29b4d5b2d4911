/*
 * Checks how station settings are read from a text file, how they are validated and how they
 * become the three lines of the user text. The file tests write a config into a fresh temporary
 * folder, read it into an empty config and compare either the fields or the error. The other tests
 * need no file: they start from one config that passes and change one thing per case. Refusals are
 * matched on part of their message, so a refusal for a different reason fails the test.
 */
#include "host/station_config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class ConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final folder name over the six X's, so the template has to be a writable
    // string that ends in them.
    std::string base = (fs::temp_directory_path() / "hostcfg.XXXXXX").string();
    dir_ = mkdtemp(base.data());
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& text) {
    std::string path = dir_ + "/station.conf";
    // The stream is a temporary that closes at the end of this statement, so the text is in the
    // file before the path is returned. Binary mode keeps the mix of CR LF and LF as given.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string dir_;
};

TEST_F(ConfigFile, ReadsSettingsAndResolvesFoldersAgainstItsFolder) {
  host::StationConfig config;
  std::string error;
  ASSERT_TRUE(host::read_config_file(write("# demo station\r\n"
                                           "station = DEMO\r\n"
                                           "\n"
                                           "  callsign=N0CALL  \n"
                                           "privileges = 6\n"
                                           "drives = c=c ; D=/srv/files;\n"
                                           "areas = D:\\FILES\\   D:\\PUB\\\n"
                                           "personal = \\USERS\\N0CALL\n"
                                           "pg = c/BBS/PG\n"
                                           "downloads = ../down\n"),
                                     config, error))
      << error;
  EXPECT_EQ(config.station, "DEMO");
  EXPECT_EQ(config.callsign, "N0CALL");
  EXPECT_EQ(config.sy_bits, 6);
  // The drive letter is raised to upper case, and the blanks and the last semicolon go. Only a
  // relative folder is put below the config's own: "c=c" becomes "C=", that folder and "/c", while
  // /srv/files stays as it is.
  EXPECT_EQ(config.drives, "C=" + dir_ + "/c;D=/srv/files");
  EXPECT_EQ(config.areas, (std::vector<std::string>{"D:\\FILES\\", "D:\\PUB\\"}));
  EXPECT_EQ(config.personal, "\\USERS\\N0CALL");
  EXPECT_EQ(config.pg, dir_ + "/c/BBS/PG");
  // The ".." is worked out rather than kept in the path, so the result lies beside the config's
  // folder.
  EXPECT_EQ(config.downloads, fs::path(dir_).parent_path().string() + "/down");
}

TEST_F(ConfigFile, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"station = X\ncolour = red\n", "station.conf:2: unknown setting \"colour\""},
      {"privileges = two\n", ":1: privileges: \"two\" is not a number"},
      {"privileges = 40000\n", ":1: privileges"},
      {"# x\nnonsense\n", ":2: expected key = value"},
      {"drives = C:/srv\n", ":1: drives: \"C:/srv\" is not LETTER=FOLDER"},
  };
  for (const auto& c : cases) {
    host::StationConfig config;
    std::string error;
    EXPECT_FALSE(host::read_config_file(write(c.text), config, error)) << c.text;
    // The expected text starts no earlier than the file name, because the temporary folder in
    // front of it differs from run to run.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  host::StationConfig config;
  std::string error;
  EXPECT_FALSE(host::read_config_file(dir_ + "/missing.conf", config, error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

host::StationConfig valid_config() {
  host::StationConfig config;
  config.pg = "/srv/pg";
  config.areas = {"D:\\FILES\\", "E:\\PUB\\"};
  config.personal = "\\USERS\\N0CALL";
  config.sy_bits = 6;
  return config;
}

TEST(usrinfo_text, ThreeLinesWithCrLf) {
  EXPECT_EQ(host::usrinfo_text(valid_config()), "PR=\\USERS\\N0CALL\r\nUS=D:\\FILES\\ E:\\PUB\\\r\nSY=6\r\n");
  host::StationConfig bare;
  EXPECT_EQ(host::usrinfo_text(bare), "PR=\r\nUS=\r\nSY=0\r\n");
}

// What the module would read wrongly is refused before any run.
TEST(validate_config, RefusesWhatTheModuleCannotRead) {
  std::string error;
  EXPECT_TRUE(host::validate_config(valid_config(), error)) << error;

  struct Case {
    void (*change)(host::StationConfig&);
    const char* message;
  } cases[] = {
      {[](host::StationConfig& c) { c.pg.clear(); }, "no PG folder"},
      {[](host::StationConfig& c) { c.areas.assign(6, "D:\\X\\"); }, "at most 5"},
      {[](host::StationConfig& c) { c.areas = {"D:\\FILES"}; }, "final backslash"},
      {[](host::StationConfig& c) { c.areas = {"\\FILES\\"}; }, "with drive"},
      // "US=" and three roots of 25 characters with two blanks: 80 > 78.
      {[](host::StationConfig& c) { c.areas.assign(3, "D:\\" + std::string(21, 'A') + "\\"); }, "US= line would be 80"},
      {[](host::StationConfig& c) { c.personal = "\\USERS\\A B"; }, "personal"},
      {[](host::StationConfig& c) { c.personal = std::string(70, 'A'); }, "personal"},
  };
  for (const auto& c : cases) {
    host::StationConfig config = valid_config();
    c.change(config);
    EXPECT_FALSE(host::validate_config(config, error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // 78 characters still fit: "US=", roots of 25, 24 and 24, two blanks.
  host::StationConfig fits = valid_config();
  // "D:\" with 21 letters and the final backslash makes 3 + 21 + 1 = 25 characters.
  fits.areas = {"D:\\" + std::string(21, 'A') + "\\", "D:\\" + std::string(20, 'B') + "\\",
                "D:\\" + std::string(20, 'C') + "\\"};
  EXPECT_TRUE(host::validate_config(fits, error)) << error;
}

}  // namespace
