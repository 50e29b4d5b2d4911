// The sender over a link in memory, against a peer scripted frame by frame;
// timeouts are zero, so a silent peer is silent at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/link.h"
#include "host/yapp.h"
#include "platform/host_file.h"
#include "tests/host/memory_port.h"
#include "tests/support/station.h"

namespace {

using link_test::MemoryPort;

const std::string SI = "\x05\x01", RR = "\x06\x01", RF = "\x06\x02", RT = "\x06\x06", AF = "\x06\x03",
                  AT = "\x06\x04", CA = "\x06\x05", EF = "\x03\x01", ET = "\x04\x01";

std::string patterned(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

std::string sum_of(const std::string& data) {
  unsigned char sum = 0;
  for (char c : data) sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(c));
  return std::string(1, static_cast<char>(sum));
}

class YappSend : public ::testing::Test {
 protected:
  YappSend() {
    options.block = 100;
    options.timeout_ms = 0;
    options.si_retry_ms = 0;
    options.si_tries = 3;
  }
  // A file of `size` bytes, sent as FILE.BIN.
  void offer(const std::string& content, uint64_t size) {
    station.write_file("file.bin", content);
    file = host_file::File();
    ASSERT_TRUE(file.open_read(station.path("file.bin")));
    source = {&file, "FILE.BIN", size, 0x5A2C, 0x6000};
  }
  host::YappResult send() {
    host::Link link(port, {});
    return host::yapp_send(link, source, options);
  }
  // The data frames among the pieces sent, each checked and unwrapped.
  std::string data_sent(bool checksums) {
    std::string data;
    for (const std::string& piece : port.pieces) {
      if (piece[0] != '\x02') continue;
      std::string chunk = piece.substr(2, static_cast<unsigned char>(piece[1]));
      EXPECT_EQ(piece.size(), chunk.size() + 2 + (checksums ? 1 : 0));
      if (checksums) {
        EXPECT_EQ(piece.back(), sum_of(chunk)[0]);
      }
      data += chunk;
    }
    return data;
  }

  station::TempStation station;
  host_file::File file;
  host::YappSource source;
  host::YappOptions options;
  MemoryPort port;
};

// Every frame leaves in a write of its own, the header with the DOS date
// and time, the data in blocks of the configured size.
TEST_F(YappSend, AWholeDownloadFrameByFrame) {
  const std::string content = patterned(250);
  for (bool checksums : {false, true}) {
    SCOPED_TRACE(checksums);
    port = MemoryPort();
    offer(content, content.size());
    port.answer(SI, RR);
    port.answer("\x01", checksums ? RT : RF);
    port.answer(EF, AF);
    port.answer(ET, AT);
    host::YappResult result = send();
    EXPECT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(result.bytes, 250u);
    ASSERT_EQ(port.pieces.size(), 7u);  // SI HD DT DT DT EF ET
    EXPECT_EQ(port.pieces[0], SI);
    EXPECT_EQ(port.pieces[1], std::string("\x01\x16" "FILE.BIN\0" "250\0" "5A2C6000\0", 24));
    EXPECT_EQ(port.pieces[2].size(), 102u + (checksums ? 1 : 0));
    EXPECT_EQ(port.pieces[4].size(), 52u + (checksums ? 1 : 0));
    EXPECT_EQ(data_sent(checksums), content);
    EXPECT_EQ(port.pieces[5], EF);
    EXPECT_EQ(port.pieces[6], ET);
  }
}

TEST_F(YappSend, AReceiverThatSkipsTheHeaderAndOneThatAnswersTwoOffers) {
  offer("abc", 3);
  port.answer(SI, RT);  // ready for the file at once
  port.answer(EF, AF);
  port.answer(ET, AT);
  EXPECT_TRUE(send().ok);
  EXPECT_EQ(port.pieces, (std::vector<std::string>{SI, "\x02\x03" "abc" + sum_of("abc"), EF, ET}));

  port = MemoryPort();
  port.answer(SI, RR + RR);  // a client that saw two SI answers both
  port.answer("\x01", RF);
  port.answer(EF, AF);
  port.answer(ET, AT);
  offer("abc", 3);
  EXPECT_TRUE(send().ok);
  EXPECT_EQ(data_sent(false), "abc");
}

// With the extension off the header carries no date and time, so that the
// client does not take it for a YAPP-C sender.
TEST_F(YappSend, PlainYappOnlyWhenChecksumsAreOff) {
  options.checksums = false;
  offer("abc", 3);
  port.answer(SI, RR);
  port.answer("\x01", RF);
  port.answer(EF, AF);
  port.answer(ET, AT);
  EXPECT_TRUE(send().ok);
  ASSERT_GE(port.pieces.size(), 2u);
  EXPECT_EQ(port.pieces[1], std::string("\x01\x0b" "FILE.BIN\0" "3\0", 13));
  EXPECT_EQ(data_sent(false), "abc");
}

// SI goes out the configured number of times; then the receiver is told.
TEST_F(YappSend, NobodyAnsweringTheOffer) {
  offer("abc", 3);
  port.silent = true;
  host::YappResult result = send();
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.reason, "no answer from the other station");
  EXPECT_EQ(port.sent, SI + SI + SI + "\x18\x07" "timeout");
}

// What a person types while the download is offered is no frame and no
// command: the offer ends at once and the line is dropped whole, the next
// one is read.
TEST_F(YappSend, ALineTypedDuringTheOfferIsDroppedWhole) {
  offer("abc", 3);
  port.answer(SI, "DIR\rCD X\r");
  host::Link link(port, {});
  host::YappResult result = host::yapp_send(link, source, options);
  EXPECT_TRUE(result.typed);
  EXPECT_EQ(port.sent, SI);
  std::string line;
  ASSERT_EQ(link.read_line(line, 0), host::Link::Read::Line);
  EXPECT_EQ(line, "CD X");
}

TEST_F(YappSend, ResumeStartsAtTheOffsetTheReceiverHas) {
  const std::string content = patterned(1000);
  offer(content, content.size());
  port.answer(SI, RR);
  port.answer("\x01", std::string("\x15\x08" "R\0" "600\0" "C\0", 10));
  port.answer(EF, AF);
  port.answer(ET, AT);
  host::YappResult result = send();
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.bytes, 400u);
  EXPECT_EQ(data_sent(true), content.substr(600));
}

// A transfer that cannot go on ends with CN and a reason; a CN from the
// receiver is answered CA after the frame it came behind.
TEST_F(YappSend, EndsEarly) {
  struct Case {
    const char* name;
    uint64_t size;  // the size the sender believes the file has (it has 1000 bytes)
    std::string answer_to_header;
    std::string after_data;  // the peer's frame after the first data frame
    std::string reason, last_sent;
    size_t data_frames;
  } cases[] = {
      {"resume_beyond_the_end", 1000, std::string("\x15\x07" "R\0" "1001\0", 9), "", "protocol error",
       "\x18\x0e" "protocol error", 0},
      {"answer_to_the_header_unknown", 1000, EF, "", "protocol error", "\x18\x0e" "protocol error", 0},
      {"refused", 1000, "\x15\x04" "full", "", "refused by the other station: full", "\x01", 0},
      {"cancelled_in_the_data", 1000, RF, "\x18\x0a" "user abort", "cancelled by the other station: user abort",
       CA, 1},
      {"file_shorter_than_its_size", 5000, RF, "", "the file cannot be read", "\x18\x0a" "read error", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    port = MemoryPort();
    offer(patterned(1000), c.size);
    port.answer(SI, RR);
    port.answer("\x01", c.answer_to_header);
    if (!c.after_data.empty()) port.answer("\x02\x64", c.after_data);
    host::YappResult result = send();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, c.reason);
    ASSERT_FALSE(port.pieces.empty());
    EXPECT_EQ(port.pieces.back().substr(0, c.last_sent.size()), c.last_sent);
    size_t data_frames = 0;
    for (const std::string& piece : port.pieces) data_frames += piece[0] == '\x02';
    EXPECT_EQ(data_frames, c.data_frames);
  }
}

TEST_F(YappSend, ALostWriteEndsTheTransferAtOnce) {
  offer(patterned(1000), 1000);
  port.answer(SI, RR);
  port.answer("\x01", RF);
  port.writes_taken = 2;  // the peer stops reading after the header
  host::Link link(port, {});
  host::YappResult result = host::yapp_send(link, source, options);
  EXPECT_EQ(result.reason, "link lost");
  EXPECT_TRUE(link.closed());
  EXPECT_EQ(port.writes, 3);  // the first data frame was refused, and nothing came after it
}

}  // namespace
