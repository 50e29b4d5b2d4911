#include "platform/xterm_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"

namespace {

using Codes = std::vector<int>;
namespace key = console::key;

// Every code that the bytes give when they are all there is, decoded key by
// key as the redirected console does.
Codes decode_all(const std::string& bytes) {
  Codes out;
  std::string_view rest(bytes);
  while (!rest.empty()) {
    size_t n = console::decode_xterm_key(rest, true, out);
    if (n == 0) {
      ADD_FAILURE() << "no progress on complete input";
      break;
    }
    rest.remove_prefix(n);
  }
  return out;
}

struct KeyCase {
  const char* bytes;
  Codes codes;
};

const KeyCase kKeyCases[] = {
    {"\r", {key::kEnter}},
    {"\n", {key::kEnter}},
    {"\r\n", {key::kEnter}},
    {"\r\r", {key::kEnter, key::kEnter}},
    {"\x1b", {key::kEsc}},
    {"\x7f", {key::kBackspace}},
    {"\b", {key::kBackspace}},
    {"\x1b[21~", {0, key::kF10}},
    {"\x1b[2~", {0, key::kIns}},
    {"\x1b[3~", {0, key::kDel}},
    {"\x1b[H", {0, key::kHome}},
    {"\x1b[1~", {0, key::kHome}},
    {"\x1bOH", {0, key::kHome}},
    {"\x1b[F", {0, key::kEnd}},
    {"\x1b[4~", {0, key::kEnd}},
    {"\x1b[D", {0, key::kLeft}},
    {"\x1b[C", {0, key::kRight}},
    {"\x1bOD", {0, key::kLeft}},
    {"\x1b[1;5C", {0, key::kRight}},    // a modifier does not change the key
    {"\x1b[3;2~", {0, key::kDel}},
    {"\x1bOP", {0, key::kF1}},
    {"\x1b[Z", {}},                     // no such key on the PC: dropped
    {"\x1b[99~", {}},
    {"\x1b[21~x", {0, key::kF10, 'x'}},
    {"ab c", {'a', 'b', ' ', 'c'}},
    {"\x1bx", {key::kEsc, 'x'}},        // ESC that starts no sequence
    {"\x1b\x1b[D", {key::kEsc, 0, key::kLeft}},
    {"\x1b[", {key::kEsc, '['}},        // cut off by the end of input
    {"\x1b[2", {key::kEsc, '[', '2'}},
    {"\xc3\xa9", {0x82}},               // é
    {"\xc3\x84", {0x8E}},               // Ä
    {"\xc2\xa3", {0x9C}},               // £
    {"\xe2\x95\x94", {0xC9}},           // ╔
    {"\xe2\x82\xac", {}},               // € is not on the page
    {"\x82", {0x82}},                   // not UTF-8: a code page 437 byte
    {"\xc3x", {0xC3, 'x'}},             // broken sequence
    {"\xc3", {0xC3}},
    // Overlong forms, surrogates and code points above U+10FFFF are no
    // UTF-8: each byte stands as a code page 437 byte.
    {"\xe0\x81\x81", {0xE0, 0x81, 0x81}},  // an overlong A
    {"\xc1\x81", {0xC1, 0x81}},
    {"\xed\xa0\x80", {0xED, 0xA0, 0x80}},  // a surrogate
    {"\xf4\x90\x80\x80", {0xF4, 0x90, 0x80, 0x80}},
    {"\xf0\x9f\x98\x80", {}},             // well-formed, not on the page
};

TEST(DecodeXtermKey, Table) {
  for (const KeyCase& c : kKeyCases) {
    std::string shown;
    for (unsigned char ch : std::string(c.bytes)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, ch < 0x20 || ch >= 0x7F ? "\\x%02x" : "%c", ch);
      shown += hex;
    }
    EXPECT_EQ(decode_all(c.bytes), c.codes) << "bytes: " << shown;
  }
}

TEST(DecodeXtermKey, NulIsDropped) {
  EXPECT_EQ(decode_all(std::string("a\0b", 3)), (Codes{'a', 'b'}));
}

// While more bytes may come, a prefix of a sequence waits for them.
TEST(DecodeXtermKey, UnfinishedSequencesWaitForMoreBytes) {
  for (const char* prefix : {"\x1b", "\x1b[", "\x1b[21", "\x1bO", "\r", "\xe2\x95", "\xc3", "\xf0\x9f\x98"}) {
    Codes out;
    EXPECT_EQ(console::decode_xterm_key(prefix, false, out), 0u) << "prefix of length " << std::string(prefix).size();
    EXPECT_TRUE(out.empty());
  }
  Codes out;
  EXPECT_EQ(console::decode_xterm_key("\x1b[21~", false, out), 5u);
  EXPECT_EQ(out, (Codes{0, key::kF10}));
  out.clear();
  EXPECT_EQ(console::decode_xterm_key("\x1bq", false, out), 1u);
  EXPECT_EQ(out, (Codes{key::kEsc}));
}

// A beginning that no more bytes can make UTF-8 is decided at once.
TEST(DecodeXtermKey, ABrokenBeginningDoesNotWait) {
  for (const char* bytes : {"\xe0\x80", "\xed\xa0", "\xc3x"}) {
    Codes out;
    EXPECT_EQ(console::decode_xterm_key(bytes, false, out), 1u) << "first byte " << std::hex << (bytes[0] & 0xFF);
    EXPECT_EQ(out, (Codes{static_cast<unsigned char>(bytes[0])}));
  }
}

// The stream over a scripted reader: each fill gives the next piece of
// input, or reports that the time passed (nullptr) or that input ended (at
// the end of the script), and records how long it was allowed to wait.
struct ScriptedReader {
  explicit ScriptedReader(std::vector<const char*> script) : pieces(std::move(script)) {}
  std::vector<const char*> pieces;
  std::vector<int> waits;
  size_t next = 0;

  console::XtermKeyStream::Reader reader() {
    return [this](int timeout_ms, std::string& bytes) {
      waits.push_back(timeout_ms);
      if (next == pieces.size()) return console::XtermKeyStream::Fill::Ended;
      const char* piece = pieces[next++];
      if (!piece) return console::XtermKeyStream::Fill::Nothing;
      bytes += piece;
      return console::XtermKeyStream::Fill::Got;
    };
  }
};

TEST(XtermKeyStream, APollWaitsAsLongAsItsCallerAllows) {
  ScriptedReader script({nullptr, "x"});
  console::XtermKeyStream stream(script.reader());
  EXPECT_FALSE(stream.key_waiting(30));
  EXPECT_TRUE(stream.key_waiting(30));
  EXPECT_EQ(stream.read_key(), 'x');
  // Never a poll of 0 that a caller's loop would spin on.
  EXPECT_EQ(script.waits, (std::vector<int>{30, 30}));
}

TEST(XtermKeyStream, TheRestOfASequenceGetsAMomentThenTheBytesStand) {
  ScriptedReader script({"\x1b", nullptr, "\x1b[", "D", "\r", nullptr});
  console::XtermKeyStream stream(script.reader());
  EXPECT_EQ(stream.read_key(), key::kEsc);
  EXPECT_EQ(stream.read_key(), 0);
  EXPECT_EQ(stream.read_key(), key::kLeft);
  EXPECT_EQ(stream.read_key(), key::kEnter);
  ASSERT_EQ(script.waits.size(), 6u);
  EXPECT_EQ(script.waits[0], -1);  // a key read waits without limit
  EXPECT_GT(script.waits[1], 0);   // the rest of the ESC's sequence: a moment
  EXPECT_GT(script.waits[5], 0);   // a LF after the CR: a moment
  // Once the input has ended every key is F10.
  EXPECT_EQ(stream.read_key(), 0);
  EXPECT_EQ(stream.read_key(), key::kF10);
  EXPECT_EQ(stream.read_key(), 0);
  EXPECT_EQ(stream.read_key(), key::kF10);
}

}  // namespace
