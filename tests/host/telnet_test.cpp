/*
 * Feeds telnet byte streams through TelnetCodec in memory and compares the data left over and the
 * answers owed to the client. The decode helper plays the reads of a link, gathering both results
 * over all chunks. One test runs a table of negotiations, the other follows a single codec through
 * its own requests.
 */
#include "host/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Decoded {
  std::string data;
  std::vector<std::string> answers;
};

// The chunks one after another, as reads of the link deliver them.
Decoded decode(host::TelnetCodec& codec, const std::vector<std::string>& chunks) {
  // Data from successive chunks joins up in one string, so "x" and "y" around a split command give
  // "xy".
  Decoded out;
  for (const std::string& chunk : chunks)
    codec.decode(reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size(), out.data,
                 [&](std::string_view answer) { out.answers.emplace_back(answer); });
  return out;
}

TEST(Telnet, NegotiationIsAnsweredAndStripped) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::string data;
    std::vector<std::string> answers;
  } cases[] = {
      {"agreed", {std::string("\xFF\xFD\x03" "a\xFF\xFB\x00", 7)}, "a", {"\xFF\xFB\x03", std::string("\xFF\xFD\x00", 3)}},
      {"refused", {"\xFF\xFD\x18\xFF\xFB\x1F"}, "", {"\xFF\xFC\x18", "\xFF\xFE\x1F"}},
      // A refusal of ours that the client refuses again starts no loop.
      {"refusals_unanswered", {"\xFF\xFC\x18\xFF\xFE\x18"}, "", {}},
      {"split_across_reads", {"x\xFF", "\xFD", "\x18y"}, "xy", {"\xFF\xFC\x18"}},
      {"doubled_iac", {"\xFF\xFF\xFF", "\xFF"}, "\xFF\xFF", {}},
      {"subnegotiation", {std::string("a\xFF\xFA\x18\x00" "VT\xFF", 8), "\xF0" "b"}, "ab", {}},
      {"commands_without_option", {"a\xFF\xF1\xFF\xF9" "b"}, "ab", {}},
      {"cr_nul_outside_binary", {std::string("\r\0x", 3)}, "\rx", {}},
      {"cr_nul_in_binary", {std::string("\xFF\xFB\x00\r\0", 5)}, std::string("\r\0", 2),
       {std::string("\xFF\xFD\x00", 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Agreed options live in the codec: one kept from "agreed", where BINARY is accepted, would
    // leave the NUL in "cr_nul_outside_binary".
    host::TelnetCodec codec;
    Decoded d = decode(codec, c.chunks);
    EXPECT_EQ(d.data, c.data);
    EXPECT_EQ(d.answers, c.answers);
  }
}

// Our own requests: each asked once, and the client's answers to them need
// none of ours.
TEST(Telnet, OurRequestsAndTheirAnswers) {
  host::TelnetCodec codec;
  EXPECT_EQ(codec.probe(), "\xFF\xFD\x03");
  EXPECT_EQ(codec.probe(), "");
  EXPECT_FALSE(codec.client_speaks_telnet());
  EXPECT_EQ(codec.hide_typing(true), "\xFF\xFB\x01");
  EXPECT_EQ(codec.hide_typing(true), "");
  // WILL 3 answers the probe's DO 3, and DO 1 answers the WILL 1 of hide_typing.
  Decoded d = decode(codec, {"\xFF\xFB\x03\xFF\xFD\x01" "pw"});
  EXPECT_TRUE(codec.client_speaks_telnet());
  EXPECT_EQ(d.data, "pw");
  EXPECT_EQ(d.answers, std::vector<std::string>{});
  EXPECT_EQ(codec.hide_typing(false), "\xFF\xFC\x01");
  // The literal is split because b is a hex digit and would otherwise join the \xFF escape.
  EXPECT_EQ(host::TelnetCodec::escaped("a\xFF" "b"), "a\xFF\xFF" "b");
}

}  // namespace
