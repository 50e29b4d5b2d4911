/*
 * Checks how long a callsign is refused after failed logins. Each case folds its logins into a
 * text record through with_login, oldest first, and then asks seconds_refused about one callsign
 * at one moment. No clock is read: all times are plain seconds given by the case.
 */
#include "host/login_failures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Login {
  const char* call;
  int64_t at;
  bool succeeded = false;
};

TEST(login_failures, RefusedAfterTheAllowedFailuresUntilTheyLeaveTheWindow) {
  static_assert(host::kLoginFailuresAllowed == 5 && host::kLoginFailureWindowSeconds == 900);
  // The third failure has another case and an SSID, yet it must count for G4ABC.
  const std::vector<Login> five = {{"G4ABC", 1000}, {"G4ABC", 1001}, {"g4abc-7", 1002}, {"G4ABC", 1003}, {"G4ABC", 1004}};
  struct Case {
    const char* name;
    std::string record;  // before the logins
    std::vector<Login> logins;
    const char* asked;
    int64_t now;
    // The wait ends when the fifth latest failure is 900 seconds old: 1000 + 900 - 1005 = 895. A
    // sixth failure at 1500 makes 1001 the one that counts, which leaves 401.
    int64_t refused;
  } cases[] = {
      {"four failures", "", {five.begin(), five.end() - 1}, "G4ABC", 1005, 0},
      {"five, any SSID", "", five, "G4ABC-3", 1005, 1000 + 900 - 1005},
      {"the first has left the window", "", five, "G4ABC", 1900, 0},
      {"another callsign", "", five, "N0CALL", 1005, 0},
      {"a login in between", "", {five[0], five[1], {"G4ABC", 1002, true}, five[2], five[3], five[4]}, "G4ABC", 1005, 0},
      {"a sixth failure refuses longer", "", {five[0], five[1], five[2], five[3], five[4], {"G4ABC", 1500}}, "G4ABC", 1500,
       1001 + 900 - 1500},
      {"unreadable lines are dropped", "garbage here\n\nN0CALL x 7\n", five, "G4ABC", 1005, 1000 + 900 - 1005},
      {"old failures are forgotten", "G4ABC 1 2 3 4\n", {five[0]}, "G4ABC", 1005, 0},
  };
  for (const Case& c : cases) {
    std::string record = c.record;
    for (const Login& login : c.logins) record = host::with_login(record, login.call, login.succeeded, login.at);
    EXPECT_EQ(host::seconds_refused(record, c.asked, c.now), c.refused) << c.name << "\n" << record;
  }
}

}  // namespace
