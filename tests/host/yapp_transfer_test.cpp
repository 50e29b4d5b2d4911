// The fields of a header or resume body, and the numbers in them: a size
// or offset is a whole decimal number or nothing.
#include "host/yapp_transfer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(YappFields, SplitAtNulBytes) {
  using Fields = std::vector<std::string>;
  EXPECT_EQ(host::yapp::fields_of(std::string("R\0" "600\0" "C\0", 8)), (Fields{"R", "600", "C"}));
  EXPECT_EQ(host::yapp::fields_of(std::string("A\0\0B", 4)), (Fields{"A", "", "B"}));
  EXPECT_EQ(host::yapp::fields_of("NAME"), (Fields{"NAME"}));
  EXPECT_EQ(host::yapp::fields_of(""), Fields{});
}

TEST(YappFields, NumbersAreWholeDecimals) {
  struct Case {
    const char* text;
    bool valid;
    uint64_t value;
  } cases[] = {
      {"0", true, 0},
      {"600", true, 600},
      {"18446744073709551615", true, UINT64_MAX},
      {"18446744073709551616", false, 0},  // one past the largest
      {"", false, 0},
      {"-1", false, 0},
      {"+1", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"12x", false, 0},
      {"0x10", false, 0},
  };
  for (const Case& c : cases) {
    uint64_t value = 12345;
    EXPECT_EQ(host::yapp::parse_decimal(c.text, value), c.valid) << '"' << c.text << '"';
    if (c.valid) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

}  // namespace
