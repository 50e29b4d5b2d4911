// The receiver over a link in memory, against a sender scripted frame by
// frame; timeouts are zero, so a silent sender is silent at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/link.h"
#include "host/yapp.h"
#include "tests/host/memory_port.h"
#include "tests/support/station.h"

namespace {

using link_test::MemoryPort;

const std::string SI = "\x05\x01", RR = "\x06\x01", RF = "\x06\x02", RT = "\x06\x06", AF = "\x06\x03",
                  AT = "\x06\x04", CA = "\x06\x05", EF = "\x03\x01", ET = "\x04\x01";

std::string with_length(char type, const std::string& body) {
  return std::string(1, type) + static_cast<char>(body.size()) + body;
}
std::string header(const std::string& name, size_t size, bool date = true) {
  std::string body = name + '\0' + std::to_string(size) + '\0';
  if (date) body += std::string("5A2C6000") + '\0';
  return with_length('\x01', body);
}
// Data in frames of 250 bytes.
std::string data(const std::string& bytes, bool checksums) {
  std::string frames;
  for (size_t at = 0; at < bytes.size(); at += 250) {
    const std::string chunk = bytes.substr(at, 250);
    frames += with_length('\x02', chunk);
    if (checksums) {
      unsigned char sum = 0;
      for (char c : chunk) sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(c));
      frames += static_cast<char>(sum);
    }
  }
  return frames;
}
std::string patterned(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

class YappReceive : public ::testing::Test {
 protected:
  YappReceive() : port(SI) {
    station.make_dir("up");
    options.timeout_ms = 0;
    options.si_retry_ms = 0;
    options.max_upload = 10000;
    target.owner = "N0CALL";
    target.lock_file = station.path("pg/UPLOAD.LCK");
    target.place = [this](const std::string& name, std::string& host_path, std::string& reason) {
      if (name == "NODIR.BIN") return reason = "no such directory", false;
      host_path = station.path("up/" + name);
      return true;
    };
  }
  host::YappResult receive() {
    host::Link link(port, {});
    return host::yapp_receive(link, target, options);
  }
  // The names in up/, part files too.
  std::vector<std::string> stored() {
    std::vector<std::string> names;
    for (const char* name : {"A.BIN", "B.BIN", ".A.BIN.N0CALL.part", "OLD.BIN"})
      if (station.exists(std::string("up/") + name)) names.push_back(name);
    return names;
  }

  station::TempStation station;
  MemoryPort port;
  host::YappOptions options;
  host::YappTarget target;
};

TEST_F(YappReceive, AWholeUploadPlainAndWithChecksums) {
  const std::string content = patterned(600);
  for (bool checksums : {false, true}) {
    SCOPED_TRACE(checksums);
    station.remove("up/A.BIN");
    port = MemoryPort(SI);
    port.answer(RR, header("a.bin", content.size(), checksums));
    port.answer(checksums ? RT : RF, data(content, checksums) + EF);
    port.answer(AF, ET);
    host::YappResult result = receive();
    EXPECT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(result.name, "A.BIN");
    EXPECT_EQ(result.bytes, 600u);
    EXPECT_EQ(result.host_path, station.path("up/A.BIN"));
    EXPECT_EQ(port.pieces, (std::vector<std::string>{RR, checksums ? RT : RF, AF, AT}));
    EXPECT_EQ(station.read_file("up/A.BIN"), content);
    EXPECT_EQ(stored(), std::vector<std::string>{"A.BIN"});
  }
}

// With the extension off a YAPP-C header gets the plain answer, and the
// data comes without checksums.
TEST_F(YappReceive, PlainYappOnlyWhenChecksumsAreOff) {
  options.checksums = false;
  port.answer(RR, header("a.bin", 3, true));
  port.answer(RF, data("abc", false) + EF);
  port.answer(AF, ET);
  EXPECT_TRUE(receive().ok);
  EXPECT_EQ(port.pieces, (std::vector<std::string>{RR, RF, AF, AT}));
  EXPECT_EQ(station.read_file("up/A.BIN"), "abc");
}

// Into a directory the sender may send several files; to a named file one.
TEST_F(YappReceive, SeveralFilesUnlessTheFileIsNamed) {
  port.answer(RR, SI);  // a repeated SI is answered again
  port.answer(RR, header("a.bin", 3));
  port.answer(RT, data("aaa", true) + EF);
  port.answer(AF, header("b.bin", 2));
  port.answer(RT, data("bb", true) + EF);
  port.answer(AF, ET);
  host::YappResult result = receive();
  EXPECT_TRUE(result.ok) << result.reason;
  EXPECT_EQ(port.pieces, (std::vector<std::string>{RR, RR, RT, AF, RT, AF, AT}));
  EXPECT_EQ(station.read_file("up/A.BIN"), "aaa");
  EXPECT_EQ(station.read_file("up/B.BIN"), "bb");

  port = MemoryPort(SI);
  target.fixed_name = "OLD.BIN";
  port.answer(RR, header("x", 1));
  port.answer(RT, data("x", true) + EF);
  port.answer(AF, header("y", 1));
  result = receive();
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.reason, "one file only");
  EXPECT_EQ(port.pieces.back(), with_length('\x15', "one file only"));
  EXPECT_EQ(station.read_file("up/OLD.BIN"), "x");
}

// A header the receiver cannot take is answered NR with the reason, and
// nothing is left behind.
TEST_F(YappReceive, HeadersRefused) {
  station.write_file("up/OLD.BIN", "keep");
  struct Case {
    const char* name;
    std::string header, reason;
  } cases[] = {
      {"no_size", with_length('\x01', std::string("a.bin\0", 6)), "bad header"},
      {"size_not_a_number", with_length('\x01', std::string("a.bin\0" "12x\0", 10)), "bad header"},
      {"no_dos_name_in_it", header("...", 3), "bad file name"},
      {"too_large", header("a.bin", 10001), "file too large"},
      {"file_exists", header("old.bin", 3), "file exists"},
      {"placed_nowhere", header("nodir.bin", 3), "no such directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    port = MemoryPort(SI);
    port.answer(RR, c.header);
    host::YappResult result = receive();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(port.pieces, (std::vector<std::string>{RR, with_length('\x15', c.reason)}));
    EXPECT_EQ(stored(), std::vector<std::string>{"OLD.BIN"});
  }
  EXPECT_EQ(station.read_file("up/OLD.BIN"), "keep");
}

// An upload that goes wrong in its data ends with CN, or CA to the sender's
// CN, and leaves no file and no part behind.
TEST_F(YappReceive, DataThatEndsTheUpload) {
  const std::string bad_sum = data("abcd", true).substr(0, 6) + "\x01";
  struct Case {
    const char* name;
    size_t declared;
    std::string after_answer;  // what the sender sends after RT
    bool silent;               // and then says no more, but stays
    std::string reason, last_sent;
  } cases[] = {
      {"wrong_checksum", 4, bad_sum, false, "checksum error", with_length('\x18', "checksum error")},
      {"more_than_declared", 300, data(patterned(500), true), false, "more data than the header declared",
       with_length('\x18', "size mismatch")},
      {"shorter_than_declared", 900, data(patterned(500), true) + EF, false, "incomplete, 500 of 900 bytes",
       with_length('\x18', "size mismatch")},
      {"cancelled_by_the_sender", 900, data(patterned(500), true) + with_length('\x18', "abort"), false,
       "cancelled by the other station: abort", CA},
      {"sender_falls_silent", 900, data(patterned(500), true), true, "no answer from the other station",
       with_length('\x18', "timeout")},
      {"two_lone_checksums", 0, std::string(2, '\0') + EF, false, "protocol error",
       with_length('\x18', "protocol error")},
      {"link_lost", 900, data(patterned(500), true), false, "link lost", RT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    port = MemoryPort(SI);
    port.answer(RR, header("a.bin", c.declared));
    port.answer(RT, c.after_answer);
    port.silent = c.silent;
    host::YappResult result = receive();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(port.pieces.back(), c.last_sent);
    EXPECT_EQ(stored(), std::vector<std::string>{});
  }
}

// With resume on, a broken upload keeps its part, and the next offer of the
// name is answered RE with all but the last 256 bytes; a part that could
// never be right goes all the same.
TEST_F(YappReceive, ResumeKeepsAPartOnlyWhereItCanBeMended) {
  options.resume = true;
  const std::string content = patterned(2000);
  port.answer(RR, header("a.bin", content.size()));
  port.answer(RT, data(content.substr(0, 1000), true));  // then the link ends
  EXPECT_EQ(receive().reason, "link lost");
  ASSERT_EQ(stored(), std::vector<std::string>{".A.BIN.N0CALL.part"});

  port = MemoryPort(SI);
  port.answer(RR, header("a.bin", content.size()));
  port.answer(with_length('\x15', std::string("R\0" "744\0" "C\0", 8)), data(content.substr(744), true) + EF);
  port.answer(AF, ET);
  host::YappResult result = receive();
  EXPECT_TRUE(result.ok) << result.reason;
  EXPECT_EQ(result.bytes, content.size() - 744);
  EXPECT_EQ(station.read_file("up/A.BIN"), content);
  EXPECT_EQ(stored(), std::vector<std::string>{"A.BIN"});

  station.remove("up/A.BIN");
  port = MemoryPort(SI);
  port.answer(RR, header("a.bin", 300));
  port.answer(RT, data(patterned(500), true));
  EXPECT_EQ(receive().reason, "more data than the header declared");
  EXPECT_EQ(stored(), std::vector<std::string>{});
}

// An empty file is a header and an end of file; a sender that speaks
// checksums may put the empty block's checksum alone between them.
TEST_F(YappReceive, AnEmptyFile) {
  for (const std::string& between : {std::string(), std::string(1, '\0')}) {
    station.remove("up/A.BIN");
    port = MemoryPort(SI);
    port.answer(RR, header("a.bin", 0));
    port.answer(RT, between + EF);
    port.answer(AF, ET);
    host::YappResult result = receive();
    EXPECT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(station.read_file("up/A.BIN"), "");
  }
}

TEST_F(YappReceive, NoFileSentOrNoOffer) {
  port.answer(RR, ET);
  EXPECT_EQ(receive().reason, "no file was sent");
  EXPECT_EQ(port.pieces, (std::vector<std::string>{RR, AT}));
  port = MemoryPort("DIR\r");
  EXPECT_EQ(receive().reason, "protocol error");
  EXPECT_EQ(port.pieces, std::vector<std::string>{with_length('\x18', "protocol error")});
}

}  // namespace
