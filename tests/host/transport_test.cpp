// The bytes below lines and frames: what comes in, decoded from telnet when
// it is on, taken in order with what was given back; what goes out, IAC
// doubled for telnet, each piece in one write with its own time limit.
#include "host/transport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/memory_port.h"

namespace {

using link_test::MemoryPort;

std::string taken(host::ByteTransport& transport) {
  std::string out;
  while (transport.waiting()) out += static_cast<char>(transport.take());
  return out;
}

TEST(ByteTransport, TelnetInputIsDecodedAndAnsweredWithinTheAnswerTime) {
  // IAC IAC is a data byte 255; IAC DO ECHO is the client's wish, refused.
  MemoryPort port("A\xFF\xFF" "B\xFF\xFD\x01" "C");
  host::ByteTransport transport(port, true, 250);
  bool timed_out = true;
  ASSERT_TRUE(transport.fill(-1, timed_out));
  EXPECT_FALSE(timed_out);
  EXPECT_EQ(taken(transport), "A\xFF" "BC");
  ASSERT_EQ(port.writes, 1);
  EXPECT_EQ(port.sent.substr(0, 2), "\xFF\xFC");  // WONT
  EXPECT_EQ(port.timeouts, std::vector<int>{250});
  // Without telnet the same bytes are data as they came, and nothing is answered.
  MemoryPort plain("A\xFF\xFF" "B\xFF\xFD\x01");
  host::ByteTransport raw(plain, false, 250);
  ASSERT_TRUE(raw.fill(-1, timed_out));
  EXPECT_EQ(taken(raw), "A\xFF\xFF" "B\xFF\xFD\x01");
  EXPECT_EQ(plain.writes, 0);
}

TEST(ByteTransport, IacIsDoubledOnlyForTelnetEachSendInOneWrite) {
  for (bool telnet : {false, true}) {
    SCOPED_TRACE(telnet ? "telnet" : "plain");
    MemoryPort port;
    host::ByteTransport transport(port, telnet, -1);
    ASSERT_TRUE(transport.send("a\xFF" "b", 700));
    ASSERT_TRUE(transport.send("plain", 300));
    EXPECT_EQ(port.pieces, (std::vector<std::string>{telnet ? "a\xFF\xFF" "b" : "a\xFF" "b", "plain"}));
    EXPECT_EQ(port.timeouts, (std::vector<int>{700, 300}));
  }
}

// Bytes given back come before the rest, and a read refilled after all was
// taken starts afresh.
TEST(ByteTransport, BytesGivenBackAreTakenFirst) {
  MemoryPort port("abc");
  host::ByteTransport transport(port, false, -1);
  bool timed_out = false;
  ASSERT_TRUE(transport.fill(-1, timed_out));
  EXPECT_EQ(transport.take(), 'a');
  transport.give_back("xy");
  EXPECT_EQ(taken(transport), "xybc");
}

// A wait that runs out is no end of the link; the end of the input is.
TEST(ByteTransport, ATimeOutLeavesTheLinkOpenTheEndClosesIt) {
  MemoryPort silent;
  silent.silent = true;
  host::ByteTransport waiting(silent, false, -1);
  bool timed_out = false;
  EXPECT_FALSE(waiting.fill(0, timed_out));
  EXPECT_TRUE(timed_out);
  EXPECT_FALSE(waiting.closed());

  MemoryPort ended;
  host::ByteTransport over(ended, false, -1);
  EXPECT_FALSE(over.fill(0, timed_out));
  EXPECT_FALSE(timed_out);
  EXPECT_TRUE(over.closed());
  EXPECT_FALSE(over.fill(0, timed_out));
  EXPECT_EQ(ended.writes, 0);
}

// After a write the peer did not take, nothing more is tried.
TEST(ByteTransport, NothingGoesOutAfterALostWrite) {
  MemoryPort port;
  port.writes_taken = 1;
  host::ByteTransport transport(port, false, -1);
  EXPECT_TRUE(transport.send("one", -1));
  EXPECT_FALSE(transport.send("two", -1));
  EXPECT_TRUE(transport.closed());
  EXPECT_FALSE(transport.send("three", -1));
  EXPECT_EQ(port.writes, 2);
  EXPECT_EQ(port.sent, "one");
}

}  // namespace
