/*
 * Checks password hashing, the login decision and the rewriting of a user's password in the
 * configuration text. The login tests count the hash work through a wrapped crypt_r that records
 * into a global list, which must be cleared before the call being measured. The rewriting tests
 * compare whole texts, and password_set_as_intended then judges the text before against the text
 * after, so a change to any other entry shows up.
 */
#include "host/password.h"

#include <crypt.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/named_cases.h"

// Every crypt_r call of the code under test, seen through the linker's
// --wrap: the setting it was given and whether it did the hash work.
struct CryptCall {
  std::string setting;
  // False when crypt_r returned null or a string starting with '*', its mark for a failure.
  bool hashed;
};
std::vector<CryptCall> g_crypt_calls;

// With --wrap, calls to crypt_r land in __wrap_crypt_r, and __real_crypt_r reaches the library.
// Both need C linkage, since the linker matches the plain names.
extern "C" char* __real_crypt_r(const char* phrase, const char* setting, crypt_data* data);
extern "C" char* __wrap_crypt_r(const char* phrase, const char* setting, crypt_data* data) {
  char* result = __real_crypt_r(phrase, setting, data);
  g_crypt_calls.push_back({setting, result && result[0] != '*'});
  return result;
}

namespace {

// "$y$j9T$salt$hash" -> "$y$j9T$": the method and its cost.
std::string cost_of(const std::string& setting) {
  // Finds the third '$'. In "$y$j9T$salt$hash" they stand at 0, 2 and 6, so the first 7 characters
  // are kept. A setting without a third one comes back whole.
  size_t third = setting.find('$', setting.find('$', 1) + 1);
  return setting.substr(0, third == std::string::npos ? std::string::npos : third + 1);
}

TEST(hash_password, YescryptHashesThatMatchOnlyTheirPassword) {
  std::string hash = host::hash_password("s3cret");
  ASSERT_TRUE(hash.starts_with("$y$")) << hash;
  EXPECT_NE(host::hash_password("s3cret"), hash);  // salted
  EXPECT_TRUE(host::password_matches("s3cret", hash));
  // The trailing space counts: nothing is trimmed before hashing.
  EXPECT_FALSE(host::password_matches("s3cret ", hash));
  EXPECT_FALSE(host::password_matches("", hash));
  EXPECT_FALSE(host::password_matches("s3cret", ""));
  EXPECT_FALSE(host::password_matches("s3cret", "s3cret"));  // never a clear-text entry
}

// A refusal costs the same hash work whether the callsign has a hash, has
// none, has a broken one or is not known at all: its time tells nothing.
struct LoginCase {
  const char* name;
  // "good" stands for the hash made at run time, which a table of constants can't hold; other text
  // is used as it is.
  const char* hash;  // nullptr: no profile
  std::string typed;
  bool accepted;
};
void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }
class LoginAccepted : public testing::TestWithParam<LoginCase> {};

TEST_P(LoginAccepted, DoesTheSameHashWorkInEveryCase) {
  // Static, so the costly hash is made once and shared by the cases that run in this process.
  static const std::string hash = host::hash_password("s3cret");
  const std::string cost = cost_of(hash);
  const LoginCase& c = GetParam();
  host::UserProfile profile;
  profile.password_hash = c.hash && std::string(c.hash) == "good" ? hash : c.hash ? c.hash : "";
  // Drops what was recorded earlier, including calls from making the hash above, so that only the
  // work of login_accepted is counted.
  g_crypt_calls.clear();
  EXPECT_EQ(host::login_accepted(c.hash ? &profile : nullptr, c.typed), c.accepted);
  int hashed = 0;
  for (const CryptCall& call : g_crypt_calls) {
    // A broken setting can make crypt_r fail quickly. Such a call is no hash work and is left out
    // of the count.
    if (!call.hashed) continue;
    ++hashed;
    EXPECT_EQ(cost_of(call.setting), cost) << call.setting;
  }
  // Exactly one full hash at the usual cost, even with no profile. None would make a refusal
  // faster than a wrong password, two would make it slower.
  EXPECT_EQ(hashed, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginAccepted,
    testing::Values(LoginCase{"RightPassword", "good", "s3cret", true},
                    LoginCase{"WrongPassword", "good", "s3cre", false},
                    LoginCase{"NoHash", "", "s3cret", false}, LoginCase{"ClearTextEntry", "s3cret", "s3cret", false},
                    LoginCase{"BrokenHash", "$y$!$broken", "s3cret", false},
                    LoginCase{"UnknownCallsign", nullptr, "s3cret", false}),
    CaseName());

// The operator's password is hashed in the form a link gives it back.
TEST(password_from_terminal, TheFormALinkDeliversOrARefusal) {
  // Code page 437 has one glyph, 0xE1, for both beta and sharp s, so a typed beta must end up as
  // that byte's form. The euro sign has no place there and is refused.
  struct Case {
    const char* name;
    std::string typed;
    const char* link;  // the code page 437 bytes a link delivers; nullptr: refused
  } cases[] = {
      {"ASCII", "s3cret", "s3cret"},
      {"a code page 437 letter", "p\xC3\xA4ss", "p\x84ss"},
      {"beta travels as sharp s", "\xCE\xB2" "eta", "\xE1" "eta"},
      {"no such glyph", "p\xE2\x82\xACss", nullptr},
      {"not UTF-8", "p\x84ss", nullptr},
      {"a tab", "a\tb", nullptr},
  };
  for (const Case& c : cases) {
    std::string text, reason;
    EXPECT_EQ(host::password_from_terminal(c.typed, text, reason), c.link != nullptr) << c.name;
    if (c.link) {
      // Both sides pass through their own conversion and must meet in the same text; otherwise a
      // password set at the terminal would not match over a link.
      EXPECT_EQ(text, host::password_from_link(c.link)) << c.name;
    } else {
      // A refusal has to tell the operator why.
      EXPECT_FALSE(reason.empty()) << c.name;
    }
  }
}

// The callsign is given as N0CALL-3 but must find [user N0CALL] and also [user n0call]: the SSID
// is dropped and case ignored. A new line goes after the section's last entry, ahead of the blank
// line that separates the next section.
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
    // "H" stands in for a hash; the rewriter puts it in as given.
    const std::string after = host::with_password(c.before, "G4ABC", "H");
    EXPECT_EQ(after, c.after) << c.name;
    std::string error;
    // The exact text alone would not show that the reader agrees, so each result is also read
    // back.
    EXPECT_TRUE(host::password_set_as_intended(c.before, after, "G4ABC", "H", error)) << c.name << ": " << error;
  }
}

// Each case plays a faulty rewrite of the same text, apart from the first, which is the correct
// one and must pass. The faults are the password in another user's section, a different hash, a
// changed value, a lost entry and a header that no longer parses.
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
      // Only a part of the message is compared, enough to show that the refusal came for the
      // expected reason and names the right entry.
      EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    }
  }
}

}  // namespace
