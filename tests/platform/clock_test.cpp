/*
 * Compares the clock's count with the C library's time(), allowing two seconds to pass.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

namespace {

TEST(Clock, SecondsSince1970) {
  int64_t before = static_cast<int64_t>(time(nullptr));
  int64_t now = dos::clock_seconds();
  EXPECT_GE(now, before);
  EXPECT_LE(now, before + 2);
}

}  // namespace
