/*
 * Checks password storage: host::hash_password gives a salted hash that host::password_matches
 * accepts for that exact password, and host::with_password writes such a hash into the right
 * section of the config text.
 */
#include "host/password.h"

#include <gtest/gtest.h>

namespace {

TEST(hash_password, YescryptHashesThatMatchOnlyTheirPassword) {
  std::string hash = host::hash_password("s3cret");
  ASSERT_TRUE(hash.starts_with("$y$")) << hash;
  EXPECT_NE(host::hash_password("s3cret"), hash);  // salted
  EXPECT_TRUE(host::password_matches("s3cret", hash));
  // A trailing blank is part of the password and must not be trimmed.
  EXPECT_FALSE(host::password_matches("s3cret ", hash));
  EXPECT_FALSE(host::password_matches("", hash));
  EXPECT_FALSE(host::password_matches("s3cret", ""));
  EXPECT_FALSE(host::password_matches("s3cret", "s3cret"));  // never a clear-text entry
}

// The callsign N0CALL-3 must find both [user N0CALL] and [user n0call]. An added line goes before
// the blank line that closes the section, and a missing section is appended.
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

}  // namespace
