// A YAPP client's SI at a prompt is answered not ready, once for each offer,
// and the line typed after it is read all the same.
#include "host/prompt_line.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/host/memory_port.h"
#include "tests/support/named_cases.h"

namespace {

using host::Link;
using link_test::MemoryPort;

// NR with its reason: NAK, the length, the text.
const std::string kNotReady = std::string("\x15\x14") + "no upload is waiting";

struct PromptCase {
  const char* name;
  std::string input;
  bool peer_reads;  // false: the peer takes no byte
  Link::Read read;
  std::string line;
  std::string sent;
};
void PrintTo(const PromptCase& c, std::ostream* out) { *out << c.name; }

class PromptLine : public testing::TestWithParam<PromptCase> {};

TEST_P(PromptLine, AnswersEveryOfferAndReadsOn) {
  const PromptCase& c = GetParam();
  MemoryPort port(c.input);
  port.refuse_writes = !c.peer_reads;
  Link link(port, {});
  std::string line;
  EXPECT_EQ(host::read_prompt_line(link, line, -1), c.read);
  if (c.read == Link::Read::Line) {
    EXPECT_EQ(line, c.line);
  }
  EXPECT_EQ(port.sent, c.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Offers, PromptLine,
    testing::Values(PromptCase{"NoOffer", "DIR\r", true, Link::Read::Line, "DIR", ""},
                    PromptCase{"AnOfferThenALine", "\x05\x01" "DIR\r", true, Link::Read::Line, "DIR", kNotReady},
                    PromptCase{"OfferRepeated", "\x05\x01\x05\x01" "B\r", true, Link::Read::Line, "B",
                               kNotReady + kNotReady},
                    PromptCase{"TheLinkEndsAfterAnOffer", "\x05\x01", true, Link::Read::Closed, "", kNotReady},
                    PromptCase{"TheAnswerCannotBeSent", "\x05\x01" "DIR\r", false, Link::Read::Closed, "", ""}),
    CaseName());

}  // namespace
