#include "host/password.h"

#include <gtest/gtest.h>

namespace {

TEST(hash_password, YescryptHashesThatMatchOnlyTheirPassword) {
  std::string hash = host::hash_password("s3cret");
  ASSERT_TRUE(hash.starts_with("$y$")) << hash;
  EXPECT_NE(host::hash_password("s3cret"), hash);  // salted
  EXPECT_TRUE(host::password_matches("s3cret", hash));
  EXPECT_FALSE(host::password_matches("s3cret ", hash));
  EXPECT_FALSE(host::password_matches("", hash));
  EXPECT_FALSE(host::password_matches("s3cret", ""));
  EXPECT_FALSE(host::password_matches("s3cret", "s3cret"));  // never a clear-text entry
}

TEST(with_password, SetsTheLineInTheUsersSectionOnly) {
  struct Case {
    const char* name;
    std::string before, after;
  } cases[] = {
      {"replaced", "[user N0CALL]\nareas = C:\\\npassword = old\n[user G4ABC]\npassword = keep\n",
       "[user N0CALL]\nareas = C:\\\npassword = H\n[user G4ABC]\npassword = keep\n"},
      {"added to the section", "[station]\nname = X\n\n[user n0call]\nareas = C:\\\n\n[user G4ABC]\n",
       "[station]\nname = X\n\n[user n0call]\nareas = C:\\\npassword = H\n\n[user G4ABC]\n"},
      {"new section", "[station]\nname = X\n", "[station]\nname = X\n\n[user N0CALL]\npassword = H\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::with_password(c.before, "N0CALL-3", "H"), c.after) << c.name;
}

// The rewriter finds a user's section as the reader does (inih: a comment
// may follow a header, an indented line continues a value, a section may
// come twice), and the result reads back as meant.
TEST(with_password, FindsTheSectionAsTheReaderDoes) {
  struct Case {
    const char* name;
    std::string before, after;
  } cases[] = {
      {"comment after the next header", "[user G4ABC]\nareas = C:\\\n[user N0CALL]   ; the operator\nprivileges = 6\n",
       "[user G4ABC]\nareas = C:\\\npassword = H\n[user N0CALL]   ; the operator\nprivileges = 6\n"},
      {"comment after its own header", "[user G4ABC]  ; a friend\nareas = C:\\\n",
       "[user G4ABC]  ; a friend\nareas = C:\\\npassword = H\n"},
      {"old value continued", "[user G4ABC]\npassword = old\n  more\nareas = C:\\\n",
       "[user G4ABC]\npassword = H\nareas = C:\\\n"},
      {"the section twice, the later one wins", "[user G4ABC]\nareas = C:\\\n[station]\nname = X\n[user g4abc]\npassword = old\n",
       "[user G4ABC]\nareas = C:\\\n[station]\nname = X\n[user g4abc]\npassword = H\n"},
      {"a header with no entries", "[user G4ABC]\n; nobody yet\n[station]\n", "[user G4ABC]\npassword = H\n; nobody yet\n[station]\n"},
      {"an indented header would become a continuation", "[user G4ABC]\n  [user N0CALL]\nprivileges = 6\n",
       "[user G4ABC]\n  [user N0CALL]\nprivileges = 6\n\n[user G4ABC]\npassword = H\n"},
      {"CR LF lines", "[user G4ABC]\r\nareas = C:\\\r\n", "[user G4ABC]\r\nareas = C:\\\r\npassword = H\r\n"},
  };
  for (const Case& c : cases) {
    const std::string after = host::with_password(c.before, "G4ABC", "H");
    EXPECT_EQ(after, c.after) << c.name;
    std::string error;
    EXPECT_TRUE(host::password_set_as_intended(c.before, after, "G4ABC", "H", error)) << c.name << ": " << error;
  }
}

TEST(password_set_as_intended, RefusesAnyOtherChange) {
  const std::string before = "[station]\nname = X\n[user G4ABC]\nareas = C:\\\n[user N0CALL]\nprivileges = 6\n";
  struct Case {
    const char* name;
    std::string after;
    const char* says;  // nullptr: read back as meant
  } cases[] = {
      {"as meant", "[station]\nname = X\n[user G4ABC]\nareas = C:\\\npassword = H\n[user N0CALL]\nprivileges = 6\n", nullptr},
      {"in the operator's section", "[station]\nname = X\n[user G4ABC]\nareas = C:\\\n[user N0CALL]\nprivileges = 6\npassword = H\n",
       "would not be the password"},
      {"another hash", "[station]\nname = X\n[user G4ABC]\nareas = C:\\\npassword = J\n[user N0CALL]\nprivileges = 6\n",
       "would not be the password"},
      {"a value changed", "[station]\nname = Y\n[user G4ABC]\nareas = C:\\\npassword = H\n[user N0CALL]\nprivileges = 6\n",
       "the value of name in [station]"},
      {"an entry gone", "[station]\nname = X\n[user G4ABC]\nareas = C:\\\npassword = H\n[user N0CALL]\n",
       "the value of privileges in [user N0CALL]"},
      {"a line no longer read", "[station]\nname = X\n[user G4ABC]\nareas = C:\\\npassword = H\n[user N0CALL\nprivileges = 6\n",
       "would no longer read"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(host::password_set_as_intended(before, c.after, "G4ABC", "H", error), c.says == nullptr) << c.name;
    if (c.says) {
      EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    }
  }
}

}  // namespace
