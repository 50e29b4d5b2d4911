/*
 * Checks the YAPP frame layer in both directions without a link. BytesPort hands fixed bytes to a
 * FrameReader, and each read case fixes the kind, the body and how many bytes must stay unread.
 * The write tests compare built frames byte for byte, or feed them back through the reader.
 */
#include "host/yapp_frame.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/named_cases.h"

namespace {

using host::yapp::Frame;
using host::yapp::FrameReader;
using host::yapp::Kind;

// Bytes from a peer, then the end of the link.
class BytesPort : public host::YappPort {
 public:
  explicit BytesPort(std::string bytes) : bytes_(std::move(bytes)) {}
  // The cast keeps a byte such as \xC3 at 195 where char is signed, instead of a negative number.
  // Once the bytes run out, each further call gives kClosed, and the wait asked for is ignored.
  int read_byte(int) override { return at_ < bytes_.size() ? static_cast<unsigned char>(bytes_[at_++]) : kClosed; }
  bool byte_ready() override { return at_ < bytes_.size(); }
  // Only reading is tested here, so what goes out is accepted and dropped.
  bool send_frame(std::string_view) override { return true; }
  void drop_typed_line(int) override {}
  void give_back(std::string_view) override {}
  size_t left() const { return bytes_.size() - at_; }

 private:
  std::string bytes_;
  size_t at_ = 0;
};

struct ReadCase {
  const char* name;
  std::string bytes;
  bool checksums;
  Kind kind;
  // With checksums on, a data body still ends in its checksum byte: "ab" gives "ab\xC3", as 97 +
  // 98 = 195.
  std::string body;
  size_t left;  // bytes after the frame, still unread
};
// GoogleTest finds this by overload and shows the case name for a parameter instead of its raw
// bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class FrameRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(FrameRead, ByItsLengthByteNeverByLineEnds) {
  const ReadCase& c = GetParam();
  BytesPort port(c.bytes);
  FrameReader reader(port, 0, 0);
  Frame f = reader.next(c.checksums);
  EXPECT_EQ(f.kind, c.kind);
  // A frame cut short has no complete body to compare, only its kind and the bytes used up.
  if (c.kind != Kind::Closed) {
    EXPECT_EQ(f.body, c.body);
  }
  // Shows that the reader stops exactly at the frame's end: HD has 2 bytes in front and 5 of body,
  // so of 8 bytes the X remains.
  EXPECT_EQ(port.left(), c.left);
}

// A length byte of 0 stands for 256, and a body of nothing but CRs would break a reader that
// looked for line ends.
const std::string k256(256, '\r');

// Bytes holding a NUL are built with an explicit length, or the string would stop there. An
// unknown pair uses up two bytes: in TwoLoneChecksums the first NUL is skipped, the second goes
// with \x03, and one byte is left.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameRead,
    ::testing::Values(
        ReadCase{"SI", "\x05\x01", false, Kind::SI, "", 0},
        ReadCase{"RR", "\x06\x01", false, Kind::RR, "", 0},
        ReadCase{"RF", "\x06\x02", false, Kind::RF, "", 0},
        ReadCase{"RT", "\x06\x06", false, Kind::RT, "", 0},
        ReadCase{"AF", "\x06\x03", false, Kind::AF, "", 0},
        ReadCase{"AT", "\x06\x04", false, Kind::AT, "", 0},
        ReadCase{"CA", "\x06\x05", false, Kind::CA, "", 0},
        ReadCase{"EF", "\x03\x01", false, Kind::EF, "", 0},
        ReadCase{"ET", "\x04\x01", false, Kind::ET, "", 0},
        ReadCase{"HD", std::string("\x01\x05" "A\0" "12\0" "X", 8), false, Kind::HD, std::string("A\0" "12\0", 5), 1},
        ReadCase{"DTWithLineEnds", std::string("\x02\x03\r\n\r\r"), false, Kind::DT, "\r\n\r", 1},
        ReadCase{"DTOf256", std::string("\x02\x00", 2) + k256, false, Kind::DT, k256, 0},
        ReadCase{"DTWithChecksum", std::string("\x02\x02" "ab\xC3"), true, Kind::DT, "ab\xC3", 0},
        ReadCase{"NR", std::string("\x15\x02" "no"), false, Kind::NR, "no", 0},
        ReadCase{"RE", std::string("\x15\x05" "R\0" "10\0" "C", 8), false, Kind::RE, std::string("R\0" "10\0", 5), 1},
        ReadCase{"CNEmpty", std::string("\x18\x00", 2), false, Kind::CN, "", 0},
        ReadCase{"UnknownPair", "\x05\x02", false, Kind::Bad, "", 0},
        ReadCase{"NotAFrame", "AB", false, Kind::Bad, "", 0},
        // An empty block's checksum alone: one NUL is passed over, a second
        // starts no frame.
        ReadCase{"LoneChecksum", std::string("\0\x03\x01", 3), true, Kind::EF, "", 0},
        ReadCase{"TwoLoneChecksums", std::string("\0\0\x03\x01", 4), true, Kind::Bad, "", 1},
        ReadCase{"NulWithoutChecksums", std::string("\0\x03\x01", 3), false, Kind::Bad, "", 1},
        ReadCase{"CutInTheBody", std::string("\x01\x09" "AB"), false, Kind::Closed, "", 0}),
    CaseName());

// Every two-byte frame this side writes reads back as itself.
TEST(FrameWrite, TwoByteFramesReadBackAsThemselves) {
  // These kinds are two fixed bytes with no length or body, so nothing may remain after the read.
  for (Kind kind : {Kind::SI, Kind::RR, Kind::RF, Kind::RT, Kind::AF, Kind::AT, Kind::CA, Kind::EF, Kind::ET}) {
    BytesPort port(host::yapp::frame(kind));
    FrameReader reader(port, 0, 0);
    EXPECT_EQ(reader.next(false).kind, kind);
    EXPECT_EQ(port.left(), 0u);
  }
}

TEST(FrameWrite, LengthBytesAndTheChecksum) {
  std::string frame;
  host::yapp::data_frame(frame, "abcd", 4, true);
  EXPECT_EQ(frame, std::string("\x02\x04" "abcd\x8A"));  // 97 + 98 + 99 + 100 = 394, less 256
  const std::string block(256, '\x80');
  // The same string is used again, so this also shows that data_frame replaces the old contents
  // rather than adding to them.
  host::yapp::data_frame(frame, block.data(), block.size(), false);
  EXPECT_EQ(frame, std::string("\x02\x00", 2) + block);
  // 256 times 128 is 32768, a multiple of 256, so the one-byte sum wraps to 0.
  EXPECT_EQ(host::yapp::checksum(block.data(), block.size()), 0);
  // A reason longer than a length byte can tell is cut, not wrapped.
  const std::string cn = host::yapp::cancel(std::string(300, 'x'));
  EXPECT_EQ(cn.substr(0, 2), "\x18\xFF");
  // Two bytes in front and the 255 that the length byte can count, of the 300 given.
  EXPECT_EQ(cn.size(), 257u);
  EXPECT_EQ(host::yapp::not_ready("no"), "\x15\x02" "no");
  EXPECT_EQ(host::yapp::frame(Kind::RE, std::string("R\0" "5\0", 4)), std::string("\x15\x04" "R\0" "5\0", 6));
}

}  // namespace
