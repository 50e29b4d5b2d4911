// Mistakes of the operator in DOS_DRIVES and USRINFO.DAT: each one is named
// on standard error, and what the user sees on standard output is the same
// as without it.
#include <gtest/gtest.h>

#include "tests/module/module_station.h"

namespace brimlo_test {
namespace {

// The first run of the module user: greeting and prompt, nothing else.
std::string first_run_reply() { return greeting() + plain_prompt("C:\\"); }

// "PR=" alone and "US=" alone are how a host writes a user without a
// personal directory or without drives: settings, not mistakes.
TEST(OperatorWarnings, CleanStationSaysNothing) {
  for (const char* settings : {kMappedUser, "WO=N0CALL\nPR=\nUS=\nSY=0\n"}) {
    SCOPED_TRACE(settings);
    ModuleStation m(settings);
    RunResult r = m.st.brimlo({kUser, "0"});
    EXPECT_EQ(r.out, first_run_reply());
    EXPECT_EQ(r.err, "");
  }
}

// A missing folder is named for the drives the user's settings use; one that
// no setting reaches is not even looked at.
TEST(OperatorWarnings, DriveTableMistakes) {
  ModuleStation m("PR=\\USERS\\ABC\nUS=D:\\FILES\\ D:\\PUB\\ Q:\\HOLD\\\nSY=0\n");
  m.st.set_drives("C=c;D=d;P=p;Q=gone;R=unused;D:/elsewhere");
  RunResult r = m.st.brimlo({kUser, "0", "LIST"});
  ModuleStation clean;
  EXPECT_EQ(r.out, clean.st.brimlo({kUser, "0", "LIST"}).out);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "brimlo: DOS_DRIVES entry \"D:/elsewhere\" is not LETTER=DIRECTORY; passed over\n"
                   "brimlo: DOS_DRIVES drive Q: " + m.st.path("gone") + " does not exist\n");
}

TEST(OperatorWarnings, SettingsLinesThatCannotBeSettings) {
  const std::string long_line = "PR=\\USERS\\ABC " + std::string(65, 'x') + "TAIL";
  const struct {
    const char* name;
    std::string line;
    std::string warning;
  } cases[] = {
      {"empty", "", "brimlo: USRINFO.DAT line 2 \"\" is empty; passed over\n"},
      {"lower-case key", "us=D:\\FILES\\",
       "brimlo: USRINFO.DAT line 2 \"us=D:\\FILES\\\" is not a setting (keys: PR=, US=, SY=, WO=); passed over\n"},
      {"binary junk", "\x01\x02junk", "brimlo: USRINFO.DAT line 2 \"\\x01\\x02junk\" is not a setting"},
      {"SY= without a number", "SY=six", "brimlo: USRINFO.DAT line 2 \"SY=six\" has no value that its key can take"},
      {"overlong personal directory", "PR=" + std::string(70, 'Q'),
       "brimlo: USRINFO.DAT line 2 \"PR=" + std::string(70, 'Q') + "\" holds a directory too long to take"},
      {"line longer than a piece", long_line,
       "brimlo: USRINFO.DAT line 2 does not fit in 79 characters with its line end; the rest \"TAIL\" is read "
       "as a line of its own\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The bad line stands between two good ones, so that every setting the
    // user has is still taken.
    ModuleStation m(std::string("US=D:\\FILES\\ D:\\PUB\\\n") + c.line + "\nPR=\\USERS\\ABC\nSY=0\n");
    RunResult r = m.st.brimlo({kUser, "0", "P:"});
    ModuleStation clean;
    EXPECT_EQ(r.out, clean.st.brimlo({kUser, "0", "P:"}).out);
    EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("line 1 "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("line 3 "), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace brimlo_test
