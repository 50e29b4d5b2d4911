/*
 * Runs a paged text through host::Pager and a link onto a port in memory, then compares the bytes
 * sent and the final result. The user's keys lie in the port from the start, so a pause finds its
 * answer at once, or the end of the link when there are none.
 */
#include "host/pager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/memory_port.h"
#include "tests/support/named_cases.h"

namespace {

using link_test::MemoryPort;

const std::string kMore = "-- more: any key, A aborts --\r";

// A text that comes in pieces pauses where its lines say, wherever the
// pieces were cut.
struct PagerCase {
  const char* name;
  // Lines between pauses; 0 turns pauses off.
  int page;
  std::vector<std::string> pieces;
  std::string keys;  // what the user types at the pauses
  std::string sent;
  host::Paged result;
};

void PrintTo(const PagerCase& c, std::ostream* out) { *out << c.name; }

class Pager : public ::testing::TestWithParam<PagerCase> {};

TEST_P(Pager, PausesAcrossPieces) {
  const PagerCase& c = GetParam();
  MemoryPort port(c.keys);
  host::Link link(port, {});
  host::Pager pager(link, c.page, 1000);
  bool going = true;
  // send() stands before the && so that later pieces are still offered after an abort, and must
  // then add nothing to what was sent.
  for (const std::string& piece : c.pieces) going = pager.send(piece) && going;
  EXPECT_EQ(port.sent, c.sent);
  EXPECT_EQ(pager.result(), c.result);
  EXPECT_EQ(going, c.result == host::Paged::Shown);
}

// Five lines, with "two" split between pieces and the last line left without an end. A page of 2
// pauses after "two" and after "four".
const std::vector<std::string> kCut = {"one\r\ntw", "o\r\n", "three\r\nfour\r\n", "five"};

INSTANTIATE_TEST_SUITE_P(
    Cases, Pager,
    ::testing::Values(
        PagerCase{"APageEndsInsideAPiece", 2, kCut, " \r\r",
                  "one\rtwo\r" + kMore + "three\rfour\r" + kMore + "five", host::Paged::Shown},
        PagerCase{"ATextEndingWithItsPageEndsWithoutAPause", 2,
                  {"one\r\n", "two\r\n"}, "", "one\rtwo\r", host::Paged::Shown},
        PagerCase{"AStopsTheRest", 2, kCut, "A\r", "one\rtwo\r" + kMore, host::Paged::Aborted},
        PagerCase{"TheLinkEndsAtAPause", 1, kCut, "", "one\r" + kMore, host::Paged::LinkEnded},
        PagerCase{"NoPauses", 0, kCut, "", "one\rtwo\rthree\rfour\rfive", host::Paged::Shown}),
    CaseName());

}  // namespace
