/*
 * Writes small station files to disk, reads them back through the host's config reader and checks
 * the parsed values, the profile chosen for a callsign and the wording of errors. The example
 * station file is read the same way, so it has to stay valid. The last test covers the callsign
 * shortening by itself.
 */
#include "host/config.h"

#include <gtest/gtest.h>

#include "module/user_settings.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// Reads config text from a file in a fresh temporary directory.
bool read_text(const std::string& text, host::StationConfig& config, std::string& error) {
  // The process id keeps test programs running side by side apart. Calls within one process reuse
  // the same folder, which is removed after each read.
  auto dir = std::filesystem::temp_directory_path() / ("front_config_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before the reader opens the file.
  std::ofstream(dir / "station.ini") << text;
  bool ok = host::read_config((dir / "station.ini").string(), config, error);
  std::filesystem::remove_all(dir);
  return ok;
}

// Ends while still inside [station], so a test can append more station keys or open a user
// section. The lower-case d and the relative paths are there to be normalised.
const std::string kStation = "[station]\ndrives = C=/srv/bbs;d=files\npg = pg\n";

TEST(read_config, StationUsersAndDefaultProfile) {
  host::StationConfig c;
  std::string error;
  ASSERT_TRUE(read_text(kStation + "eol = crlf\nidle = 5\nmax_upload = 1000\nresume = on\nfile_mode = 0640\n"
                                   "sessions = run/sessions\n"
                                   "[user g4abc]\nareas = C:\\FILES\\ D:\\\npersonal = \\USERS\\G4ABC\nprivileges = 6\n"
                                   "[user *]\nareas = C:\\PUB\\\n",
                        c, error))
      << error;
  EXPECT_EQ(c.eol, host::LineEnd::CrLf);
  EXPECT_EQ(c.max_upload, 1000u);
  EXPECT_TRUE(c.resume);
  // The mode is read as octal: 0640 is 416 in decimal.
  EXPECT_EQ(c.file_mode, 0640u);
  // Relative directories are the config file's.
  EXPECT_TRUE(c.drives.starts_with("C=/srv/bbs;D=/")) << c.drives;
  EXPECT_TRUE(c.pg.ends_with("/pg"));
  EXPECT_TRUE(c.sessions.starts_with("/") && c.sessions.ends_with("/run/sessions")) << c.sessions;
  // The section is written [user g4abc], so this lookup has to ignore both letter case and the -7.
  const host::UserProfile* g4abc = host::profile_for(c, "G4ABC-7");
  ASSERT_NE(g4abc, nullptr);
  EXPECT_EQ(g4abc->privileges, 6);
  EXPECT_EQ(brimlo::settings_text(g4abc->personal, g4abc->areas, g4abc->privileges), "PR=\\USERS\\G4ABC\r\nUS=C:\\FILES\\ D:\\\r\nSY=6\r\n");
  EXPECT_EQ(host::profile_for(c, "g4abc/p-7"), g4abc);
  // A callsign without a section of its own falls back to the [user *] profile.
  EXPECT_EQ(host::profile_for(c, "N0CALL")->call, "*");
}

TEST(read_config, MistakesAreNamedNotIgnored) {
  struct Case {
    std::string text;
    const char* says;
  } cases[] = {
      {kStation + "colour = blue\n", "unknown key \"colour\""},
      {kStation + "eol = crcr\n", "bad value for eol"},
      {kStation + "sessions =\n", "bad value for sessions"},
      {kStation + "[users N0CALL]\nareas = C:\\\n", "unknown section"},
      {"[station]\ndrives = C=/\n", "needs pg"},
      {kStation + "[user N0CALL]\nareas = C:\\A\\ C:\\B\\ C:\\C\\ C:\\D\\ C:\\E\\ C:\\F\\\n", "at most 5"},
      {kStation + "[user N0CALL]\nareas = C:\\FILES\n", "final backslash"},
      {kStation + "[user N0CALL]\npersonal = two words\n", "one word"},
  };
  // Each case gets a fresh config and error text, so nothing left by one mistake can satisfy the
  // next. The text must contain the given words, not equal them.
  for (const Case& c : cases) {
    host::StationConfig config;
    std::string error;
    EXPECT_FALSE(read_text(c.text, config, error)) << c.text;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

// The user count is fixed here, so adding a user section to the example means changing this test
// too.
TEST(read_config, TheShippedExampleReads) {
  host::StationConfig c;
  std::string error;
  ASSERT_TRUE(host::read_config(EXAMPLES_DIR "/station.ini", c, error)) << error;
  EXPECT_EQ(c.users.size(), 2u);
  EXPECT_TRUE(c.default_profile.has_value());
}

TEST(base_call, DropsTheSsidAndSuffixAndUpperCases) {
  EXPECT_EQ(host::base_call("g4abc-15"), "G4ABC");
  EXPECT_EQ(host::base_call("G4ABC/p-7"), "G4ABC");
  EXPECT_EQ(host::base_call("N0CALL"), "N0CALL");
}

}  // namespace
