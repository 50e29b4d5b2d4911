// YAPP transfers through the built station-host, against a peer written here
// from the protocol's frame table.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include <utility>
#include <vector>
#include <string>

#include "platform/file_lock.h"
#include "tests/host/front_fixture.h"

namespace {

using front_test::FrontStation;
using front_test::Link;
using front_test::node_args;
using front_test::prompt;

// ACK is also used as a second byte: ACK ACK accepts a header and asks for checksums, where ACK 2
// accepts it without them.
constexpr char SOH = 0x01, STX = 0x02, ETX = 0x03, EOT = 0x04, ENQ = 0x05, ACK = 0x06, NAK = 0x15, CAN = 0x18;

std::string two(char a, char b) { return std::string{a, b}; }
// The length is a single byte, so a body can have at most 255 bytes here; a longer one would
// announce its size modulo 256.
std::string with_length(char type, const std::string& body) {
  return std::string(1, type) + static_cast<char>(body.size()) + body;
}
// The body is the name, the size in decimal and, if wanted, a date of 8 hex digits, each closed by
// a zero byte. The date decides the answer the tests expect: ACK ACK with it, ACK 2 without it.
std::string header(const std::string& name, size_t size, bool date = true) {
  std::string body = name + '\0' + std::to_string(size) + '\0';
  if (date) body += std::string("5A2C6000") + '\0';
  return with_length(SOH, body);
}
// A length byte of 0 stands for 256 data bytes, so data must hold 1 to 256 bytes. The checksum is
// the sum of the data bytes modulo 256, without type and length: "abcd" gives 97 + 98 + 99 + 100 =
// 394, which leaves 138 (0x8A).
std::string data_frame(const std::string& data, bool checksum) {
  std::string frame = std::string(1, STX) + static_cast<char>(data.size() == 256 ? 0 : data.size()) + data;
  if (checksum) {
    unsigned char sum = 0;
    for (char c : data) sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(c));
    frame += static_cast<char>(sum);
  }
  return frame;
}

// The peer's view of one frame: its type byte, the byte after it, and the
// body its length byte announces.
struct Frame {
  // Negative when no byte came in time.
  int type = -1;
  int second = -1;
  // With checksums on, the body of a data frame ends with the checksum byte, which callers have to
  // strip.
  std::string body;
};

// Reads one frame; an IAC IAC pair is one 0xFF byte when `telnet`.
Frame read_frame(Link& link, bool checksums, int timeout_ms = 10000, bool telnet = false) {
  auto byte = [&]() {
    int b = link.read_byte(timeout_ms);
    // The second byte of the pair is dropped here, so the lengths below count bytes after
    // undoubling.
    if (telnet && b == 0xFF) link.read_byte(timeout_ms);
    return b;
  };
  Frame f;
  f.type = byte();
  // Without a first byte there is no frame, and asking for a second one would wait the whole
  // timeout again.
  if (f.type < 0) return f;
  f.second = byte();
  if (f.type == SOH || f.type == NAK || f.type == CAN || f.type == STX) {
    // Only a data frame reads 0 as 256; a CAN of length 0 has an empty body. ACK, ENQ, ETX and EOT
    // frames end after their second byte.
    size_t length = f.type == STX && f.second == 0 ? 256 : static_cast<size_t>(f.second);
    // The length byte does not count the checksum, so a full data frame has 257 bytes left to
    // read.
    if (f.type == STX && checksums) ++length;
    for (size_t i = 0; i < length; ++i) f.body += static_cast<char>(byte());
  }
  return f;
}

std::string ascii_upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string patterned(size_t size) {
  std::string s(size, '\0');
  // The multiplier alone would repeat every 256 bytes; i / 251 shifts the pattern, so a lost or
  // swapped block shows. The data also holds bytes that need care on the link: index 0 gives 0x00
  // and index 73 gives 511 & 0xFF = 0xFF.
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

class Yapp : public ::testing::Test {
 protected:
  void SetUp() override { configure(""); }
  // The transfers themselves, without the question that follows an upload
  // (UploadDescription asks it).
  void configure(const std::string& extra) {
    s.write_config("yapp_timeout = 3\nyapp_retry = 1\nyapp_tries = 3\ndescribe_uploads = off\n" + extra,
                   "[user N0CALL]\nareas = C:\\FILES\\\npersonal = \\USERS\\N0CALL\nprivileges = 0\n");
  }
  // Connects and waits for the first prompt.
  std::unique_ptr<Link> connect() {
    auto link = std::make_unique<Link>(node_args(s, "N0CALL-7"));
    link->read_until(prompt("C:\\"));
    return link;
  }
  // As a receiving client: answers SI and HD, collects the data.
  std::string download(Link& link, const std::string& command, bool checksums, std::string* name = nullptr) {
    link.send(command + "\r");
    Frame si = read_frame(link, false);
    EXPECT_EQ(si.type, ENQ);
    EXPECT_EQ(si.second, 1);
    link.send(two(ACK, 1));
    Frame hd = read_frame(link, false);
    EXPECT_EQ(hd.type, SOH);
    if (name) *name = hd.body.substr(0, hd.body.find('\0'));
    link.send(checksums ? two(ACK, ACK) : two(ACK, 2));
    std::string data;
    for (;;) {
      Frame f = read_frame(link, checksums);
      if (f.type != STX) {
        EXPECT_EQ(f.type, ETX);
        break;
      }
      std::string chunk = f.body.substr(0, checksums ? f.body.size() - 1 : f.body.size());
      if (checksums) {
        unsigned char sum = 0;
        for (char c : chunk) sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(c));
        EXPECT_EQ(sum, static_cast<unsigned char>(f.body.back()));
      }
      data += chunk;
    }
    link.send(two(ACK, 3));
    Frame et = read_frame(link, false);
    EXPECT_EQ(et.type, EOT);
    link.send(two(ACK, 4));
    return data;
  }
  // As a receiving client that takes a download up to its first data frame.
  void into_download(Link& link, const std::string& command) {
    link.send(command + "\r");
    read_frame(link, false);
    link.send(two(ACK, 1));
    read_frame(link, false);
    link.send(two(ACK, 2));
    read_frame(link, false);
  }
  // As a sending client, up to the receiver's answer to the header.
  Frame offer(Link& link, const std::string& command, const std::string& name, size_t size, bool date = true) {
    link.send(command + "\r");
    link.send(two(ENQ, 1));
    Frame rr = read_frame(link, false);
    EXPECT_EQ(rr.type, ACK);
    EXPECT_EQ(rr.second, 1);
    link.send(header(name, size, date));
    return read_frame(link, false);
  }
  void send_data(Link& link, const std::string& data, bool checksums) {
    for (size_t at = 0; at < data.size(); at += 250) link.send(data_frame(data.substr(at, 250), checksums));
  }
  void finish_upload(Link& link) {
    link.send(two(ETX, 1));
    Frame af = read_frame(link, false);
    EXPECT_EQ(af.type, ACK);
    EXPECT_EQ(af.second, 3);
    link.send(two(EOT, 1));
    Frame at = read_frame(link, false);
    EXPECT_EQ(at.type, ACK);
    EXPECT_EQ(at.second, 4);
  }
  FrontStation s;
};

TEST_F(Yapp, DownloadPlainAndWithChecksums) {
  // 1017 bytes is no multiple of 256, so full frames alone cannot carry the file.
  const std::string content = patterned(250 * 4 + 17);
  s.write_file("files/games/space.zip", content);
  for (bool checksums : {false, true}) {
    auto link = connect();
    std::string name;
    EXPECT_EQ(download(*link, "YGET GAMES\\SPACE.ZIP", checksums, &name), content);
    EXPECT_EQ(name, "SPACE.ZIP");
    std::string after = link->read_until(prompt("C:\\"));
    EXPECT_NE(after.find("Sent SPACE.ZIP, 1017 bytes"), std::string::npos) << after;
  }
  EXPECT_NE(s.log_text().find("N0CALL-7 download SPACE.ZIP 1017 bytes: done"), std::string::npos) << s.log_text();
}

TEST_F(Yapp, SiIsRepeatedUntilTheClientAnswersAndTextWaitsForTheEnd) {
  configure("yapp_retry = 0.3\n");
  s.write_file("files/a.txt", "abc");
  auto link = connect();
  link->send("YGET A.TXT\r");
  // Nothing but SI comes before the client answers: a late start gets SI again.
  EXPECT_EQ(link->read_byte(), ENQ);
  EXPECT_EQ(link->read_byte(), 1);
  EXPECT_EQ(link->read_byte(3000), ENQ);
  EXPECT_EQ(link->read_byte(), 1);
  // A client that saw both offers answers both.
  link->send(two(ACK, 1) + two(ACK, 1));
  Frame hd = read_frame(*link, false);
  EXPECT_EQ(hd.body.substr(0, 8), std::string("A.TXT\0" "3\0", 8));
  EXPECT_EQ(hd.body.size(), 8u + 9u);  // YAPP-C: date and time as 8 hex digits
  link->send(two(ACK, 2));
  EXPECT_EQ(read_frame(*link, false).body, "abc");
}

TEST_F(Yapp, DownloadGivesUpWhenNobodyAnswers) {
  configure("yapp_retry = 0.1\nyapp_timeout = 0.3\n");
  s.write_file("files/a.txt", "abc");
  auto link = connect();
  link->send("YGET A.TXT\r");
  std::string got = link->read_until(prompt("C:\\"), 15000);
  EXPECT_EQ(got.substr(0, 6), two(ENQ, 1) + two(ENQ, 1) + two(ENQ, 1));
  EXPECT_NE(got.find("failed: no answer"), std::string::npos) << got;
}

TEST_F(Yapp, TypingInsteadOfStartingTheUploadGivesThePromptBackSoon) {
  // With a timeout this long, a prompt within 10 seconds can only come from the typed text being
  // noticed, not from waiting it out.
  configure("yapp_timeout = 60\n");
  auto link = connect();
  link->send("YPUT .\r");
  // This arrives where the front expects ENQ, so its first letter already breaks the protocol.
  link->send("DIR\r");
  std::string reply = link->read_until(prompt("C:\\"), 10000);
  EXPECT_EQ(reply.substr(0, 2), std::string(1, CAN) + static_cast<char>(14));  // CN "protocol error"
  EXPECT_NE(reply.find("Transfer failed"), std::string::npos) << reply;
}

TEST_F(Yapp, ResumedDownloadStartsAtTheOffsetAsked) {
  const std::string content = patterned(1000);
  s.write_file("files/big.bin", content);
  auto link = connect();
  link->send("YGET BIG.BIN\r");
  read_frame(*link, false);
  link->send(two(ACK, 1));
  read_frame(*link, false);
  // The body asks to resume at offset 600, and its "C" turns checksums on. It has 2 + 4 + 2 = 8
  // bytes; the literal is split so that the digits do not join the octal escape before them.
  link->send(with_length(NAK, std::string("R\0" "600\0" "C\0", 8)));
  std::string data;
  // Every data frame now ends with a checksum byte, which is cut off before the pieces are joined.
  for (Frame f = read_frame(*link, true); f.type == STX; f = read_frame(*link, true))
    data += f.body.substr(0, f.body.size() - 1);
  EXPECT_EQ(data, content.substr(600));
}

TEST_F(Yapp, UploadIntoTheCurrentDirectoryUnderAPlainName) {
  // The stored name keeps only the last path component, in upper case and cut to 8.3. From "very
  // long name.tar.gz" the blanks go, the first eight letters stay and the last extension is used:
  // VERYLONG.GZ. A leading dot is dropped, so no hidden file results.
  struct Case {
    const char* header_name;
    const char* stored;  // below files/
  } cases[] = {
      {"notes.txt", "NOTES.TXT"},
      {"..\\..\\..\\etc\\passwd", "PASSWD"},
      {"C:\\USERS\\G4ABC\\x.doc", "X.DOC"},
      {"/tmp/../.hidden.longextension", "HIDDEN.LON"},
      {"very long name.tar.gz", "VERYLONG.GZ"},
  };
  for (const Case& c : cases) {
    auto link = connect();
    const std::string data = patterned(600);
    // The "." stands for the current directory and leaves the name to the header.
    Frame answer = offer(*link, "YPUT .", c.header_name, data.size());
    ASSERT_EQ(answer.type, ACK) << c.header_name;
    ASSERT_EQ(answer.second, ACK);
    send_data(*link, data, true);
    finish_upload(*link);
    EXPECT_NE(link->read_until(prompt("C:\\")).find("Received " + std::string(c.stored)), std::string::npos);
    ASSERT_TRUE(s.exists(std::string("files/") + c.stored)) << c.header_name;
    EXPECT_EQ(s.read_file(std::string("files/") + c.stored), data);
  }
  EXPECT_FALSE(s.exists("files/.part"));
}

TEST_F(Yapp, UploadToANamedFileAndPlainYapp) {
  auto link = connect();
  // The file named in the command wins over the name in the header.
  Frame answer = offer(*link, "YPUT GAMES\\NEW.ZIP", "whatever.bin", 5, false);
  ASSERT_EQ(answer.type, ACK);
  EXPECT_EQ(answer.second, 2);  // no date in the header: plain YAPP
  link->send(data_frame("hello", false));
  finish_upload(*link);
  EXPECT_EQ(s.read_file("files/games/NEW.ZIP"), "hello");
  // The front ran with umask 0: the mode is the configured one.
  struct stat st {};
  ASSERT_EQ(stat(s.path("files/games/NEW.ZIP").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(Yapp, ChecksumsOffIsPlainYappBothWays) {
  configure("yapp_checksums = off\n");
  s.write_file("files/a.txt", "abc");
  auto link = connect();
  link->send("YGET A.TXT\r");
  read_frame(*link, false);
  link->send(two(ACK, 1));
  // No date and time: a client takes them as the offer of checksums.
  EXPECT_EQ(read_frame(*link, false).body, std::string("A.TXT\0" "3\0", 8));
  link->send(two(ACK, 2));
  EXPECT_EQ(read_frame(*link, false).body, "abc");
  EXPECT_EQ(read_frame(*link, false).type, ETX);
  link->send(two(ACK, 3));
  read_frame(*link, false);
  link->send(two(ACK, 4));
  link->read_until(prompt("C:\\"));

  // A dated header from a client that knows the extension still gets RF.
  Frame answer = offer(*link, "YPUT NEW.TXT", "new.txt", 5);
  ASSERT_EQ(answer.type, ACK);
  EXPECT_EQ(answer.second, 2);
  link->send(data_frame("hello", false));
  finish_upload(*link);
  EXPECT_EQ(s.read_file("files/NEW.TXT"), "hello");
}

TEST_F(Yapp, UploadRefusals) {
  configure("max_upload = 1000\n");
  s.write_file("files/old.txt", "keep me");
  struct Case {
    const char* command;
    const char* name;
    size_t size;
    const char* reason;
  } cases[] = {
      {"YPUT .", "old.txt", 3, "file exists"},
      {"YPUT .", "huge.bin", 5000, "file too large"},
      {"YPUT .", "...", 3, "bad file name"},
  };
  for (const Case& c : cases) {
    auto link = connect();
    Frame answer = offer(*link, c.command, c.name, c.size);
    EXPECT_EQ(answer.type, NAK) << c.name;
    EXPECT_EQ(answer.body, c.reason);
    EXPECT_NE(link->read_until(prompt("C:\\")).find(c.reason), std::string::npos);
  }
  EXPECT_EQ(s.read_file("files/old.txt"), "keep me");
  // A station that sets no limit still has one.
  configure("");
  auto link = connect();
  Frame answer = offer(*link, "YPUT .", "huge.bin", 10000001);
  EXPECT_EQ(answer.type, NAK);
  EXPECT_EQ(answer.body, "file too large");
}

TEST_F(Yapp, OneUploadOfANameAtATime) {
  const std::string data = patterned(600);
  for (const char* resume : {"off", "on"}) {
    s.write_config(std::string("yapp_timeout = 3\ndescribe_uploads = off\nresume = ") + resume + "\n",
                   "[user N0CALL]\nareas = C:\\FILES\\\nprivileges = 0\n"
                   "[user G4ABC]\nareas = C:\\FILES\\\nprivileges = 0\n");
    auto first = connect();
    ASSERT_EQ(offer(*first, "YPUT .", "same.bin", data.size()).second, ACK) << resume;
    send_data(*first, data.substr(0, 250), true);
    // While it runs, the name is nobody else's, not even the same
    // callsign's on another SSID, under either path to the file.
    for (const char* call : {"G4ABC-2", "N0CALL-8"}) {
      Link other(node_args(s, call));
      other.read_until(prompt("C:\\"));
      Frame answer = offer(other, "YPUT GAMES\\..\\", "Same.Bin", data.size());
      EXPECT_EQ(answer.type, NAK) << call;
      EXPECT_EQ(answer.body, "file is being uploaded") << call;
      EXPECT_NE(other.read_until(prompt("C:\\")).find("Transfer failed: file is being uploaded"), std::string::npos);
    }
    send_data(*first, data.substr(250), true);
    finish_upload(*first);
    EXPECT_NE(first->read_until(prompt("C:\\")).find("Received SAME.BIN, 600 bytes"), std::string::npos);
    EXPECT_EQ(s.read_file("files/SAME.BIN"), data) << resume;
    s.remove("files/SAME.BIN");
  }
}

// The part takes its name only while no file has it: one that appeared
// meanwhile stays as it is.
TEST_F(Yapp, AFileThatAppearsMeanwhileIsNeverReplaced) {
  auto link = connect();
  ASSERT_EQ(offer(*link, "YPUT .", "race.bin", 5).second, ACK);
  link->send(data_frame("mine!", true));
  s.write_file("files/RACE.BIN", "theirs");
  link->send(two(ETX, 1));
  Frame cn = read_frame(*link, false);
  EXPECT_EQ(cn.type, CAN);
  EXPECT_EQ(cn.body, "file exists");
  link->send(two(ACK, 5));
  EXPECT_NE(link->read_until(prompt("C:\\")).find("Transfer failed: file exists"), std::string::npos);
  EXPECT_EQ(s.read_file("files/RACE.BIN"), "theirs");
  EXPECT_FALSE(s.exists("files/.RACE.BIN.N0CALL.part"));
}

// The user hears what failed; the log adds the file and the system's words.
TEST_F(Yapp, AnUploadThatCannotStartIsLoggedWithTheSystemsReason) {
  s.make_dir("pg/UPLOAD.LCK");
  auto link = connect();
  Frame answer = offer(*link, "YPUT .", "x.bin", 3);
  EXPECT_EQ(answer.type, NAK);
  EXPECT_EQ(answer.body, "cannot write");
  link->read_until(prompt("C:\\"));
  EXPECT_NE(s.log_text().find("N0CALL-7 upload X.BIN 0 bytes: failed, cannot write (lock file " +
                              s.path("pg/UPLOAD.LCK") + ": Is a directory); file " + s.path("files/X.BIN")),
            std::string::npos)
      << s.log_text();
}

// A name typed on the YPUT line meets the rules a header's name is made to
// meet: refused, not changed, and the client's SI gets its NR.
TEST_F(Yapp, YputNamesMeetTheDosNameRules) {
  s.write_file("files/.X.BIN.G4ABC.part", "someone else's");
  auto link = connect();
  for (const char* name : {"CON", "aux", "NUL.TXT", "COM1.DOC", "A;B", "A[1]", "A+B=C", "LONGNAME9.TXT", "A.LONG",
                           ".HIDDEN", ".X.BIN.G4ABC.part", "GAMES\\NUL"}) {
    link->send(std::string("YPUT ") + name + "\r");
    link->send(two(ENQ, 1));
    std::string reply = link->read_until(prompt("C:\\"), 5000);
    EXPECT_EQ(reply.find(two(ACK, 1)), std::string::npos) << name << ": " << reply;
    EXPECT_NE(reply.find("Not received"), std::string::npos) << name << ": " << reply;
    Frame nr = read_frame(*link, false);
    EXPECT_EQ(nr.type, NAK) << name;
  }
  EXPECT_EQ(s.read_file("files/.X.BIN.G4ABC.part"), "someone else's");
  EXPECT_NE(s.log_text().find("N0CALL-7 upload C:\\\\A;B not started: A;B: not a DOS file name; file " +
                              s.path("files/A;B")),
            std::string::npos)
      << s.log_text();
  // A plain name in any letter case is a DOS name, kept as DOS keeps it.
  ASSERT_EQ(offer(*link, "YPUT games\\new.zip", "x", 2).second, ACK);
  link->send(data_frame("ok", true));
  finish_upload(*link);
  EXPECT_EQ(s.read_file("files/games/NEW.ZIP"), "ok");
}

TEST_F(Yapp, APartFileResumesOnlyForTheCallsignThatLeftIt) {
  s.write_config("yapp_timeout = 3\nresume = on\n",
                 "[user N0CALL]\nareas = C:\\FILES\\\nprivileges = 0\n"
                 "[user G4ABC]\nareas = C:\\FILES\\\nprivileges = 0\n");
  const std::string data = patterned(2000);
  {
    Link g4abc(node_args(s, "G4ABC-1"));
    g4abc.read_until(prompt("C:\\"));
    ASSERT_EQ(offer(g4abc, "YPUT .", "part.bin", data.size()).second, ACK);
    send_data(g4abc, data.substr(0, 1000), true);
    g4abc.hang_up();
    EXPECT_EQ(g4abc.wait_exit(), 0);
  }
  ASSERT_TRUE(s.exists("files/.PART.BIN.G4ABC.part"));
  // Another callsign starts afresh, and leaves the part alone.
  {
    auto link = connect();
    Frame answer = offer(*link, "YPUT .", "part.bin", data.size());
    EXPECT_EQ(answer.type, ACK);
    EXPECT_EQ(answer.second, ACK);
    link->send(with_length(CAN, ""));
    read_frame(*link, false);
    link->read_until(prompt("C:\\"));
  }
  EXPECT_EQ(s.read_file("files/.PART.BIN.G4ABC.part"), data.substr(0, 1000));
  // Its owner resumes it from another SSID.
  Link g4abc(node_args(s, "G4ABC-2"));
  g4abc.read_until(prompt("C:\\"));
  Frame re = offer(g4abc, "YPUT .", "part.bin", data.size());
  ASSERT_EQ(re.type, NAK);
  EXPECT_EQ(re.body, std::string("R\0" "744\0" "C\0", 8));
  send_data(g4abc, data.substr(744), true);
  finish_upload(g4abc);
  EXPECT_EQ(s.read_file("files/PART.BIN"), data);
}

// An end of file before the size the header gave is a broken upload, not a
// file: removed, or kept for resume, and told as failed.
TEST_F(Yapp, AnUploadShorterThanItsHeaderFails) {
  const std::string data = patterned(500);
  for (bool resume : {false, true}) {
    configure(resume ? "resume = on\n" : "");
    auto link = connect();
    ASSERT_EQ(offer(*link, "YPUT .", "short.bin", 900).second, ACK);
    send_data(*link, data, true);
    link->send(two(ETX, 1));
    Frame cn = read_frame(*link, false);
    EXPECT_EQ(cn.type, CAN);
    EXPECT_EQ(cn.body, "size mismatch");
    link->send(two(ACK, 5));
    EXPECT_NE(link->read_until(prompt("C:\\")).find("Transfer failed: incomplete, 500 of 900 bytes"),
              std::string::npos);
    EXPECT_FALSE(s.exists("files/SHORT.BIN"));
    ASSERT_EQ(s.exists("files/.SHORT.BIN.N0CALL.part"), resume);
    if (resume) {
      EXPECT_EQ(s.read_file("files/.SHORT.BIN.N0CALL.part"), data);
    }
  }
  EXPECT_NE(s.log_text().find("N0CALL-7 upload SHORT.BIN 500 bytes: failed, incomplete, 500 of 900 bytes; file " +
                              s.path("files/SHORT.BIN")),
            std::string::npos)
      << s.log_text();
}

// An empty file is sent as a header and an end of file; a client that
// speaks checksums may send the empty block's checksum, alone, between them.
TEST_F(Yapp, AnEmptyUploadMakesAnEmptyFile) {
  struct Case {
    const char* name;
    bool checksums;
    std::string between;
  } cases[] = {
      {"plain.txt", false, ""},
      {"sums.txt", true, ""},
      {"lone.txt", true, std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    auto link = connect();
    Frame answer = offer(*link, "YPUT .", c.name, 0, c.checksums);
    ASSERT_EQ(answer.type, ACK) << c.name;
    EXPECT_EQ(answer.second, c.checksums ? ACK : 2);
    if (!c.between.empty()) link->send(c.between);
    finish_upload(*link);
    EXPECT_NE(link->read_until(prompt("C:\\")).find(", 0 bytes"), std::string::npos) << c.name;
    const std::string stored = "files/" + ascii_upper(c.name);
    ASSERT_TRUE(s.exists(stored)) << c.name;
    EXPECT_EQ(s.read_file(stored), "");
  }
}

TEST_F(Yapp, UploadBeyondItsDeclaredSizeIsStoppedAndRemoved) {
  configure("max_upload = 1000\nresume = on\n");
  auto link = connect();
  // The header lies about the size to pass max_upload; the first data
  // frame beyond it tells.
  ASSERT_EQ(offer(*link, "YPUT .", "liar.bin", 10).type, ACK);
  send_data(*link, patterned(1500), true);
  Frame cn = read_frame(*link, true);
  EXPECT_EQ(cn.type, CAN);
  EXPECT_EQ(cn.body, "size mismatch");
  link->send(two(ACK, 5));
  EXPECT_NE(link->read_until(prompt("C:\\")).find("more data than the header declared"), std::string::npos);
  EXPECT_FALSE(s.exists("files/LIAR.BIN"));
  EXPECT_FALSE(s.exists("files/.LIAR.BIN.N0CALL.part"));
}

TEST_F(Yapp, AWrongChecksumAborts) {
  auto link = connect();
  ASSERT_EQ(offer(*link, "YPUT .", "bad.bin", 4).second, ACK);
  std::string frame = data_frame("abcd", true);
  // Only the checksum is changed, from 0x8A to 0x8B. Length and data stay right, so nothing else
  // can cause the abort.
  frame.back() = static_cast<char>(frame.back() + 1);
  link->send(frame);
  EXPECT_EQ(read_frame(*link, true).type, CAN);
  link->send(two(ACK, 5));
  EXPECT_NE(link->read_until(prompt("C:\\")).find("checksum error"), std::string::npos);
  EXPECT_FALSE(s.exists("files/BAD.BIN"));
}

TEST_F(Yapp, CancelFromEitherSide) {
  // The client cancels a download in the middle: CA, and the prompt again.
  s.write_file("files/big.bin", patterned(2000000));
  {
    auto link = connect();
    into_download(*link, "YGET BIG.BIN");
    link->send(with_length(CAN, "user abort"));
    std::string rest = link->read_until(prompt("C:\\"), 15000);
    EXPECT_NE(rest.find(two(ACK, 5)), std::string::npos);
    EXPECT_NE(rest.find("cancelled by the other station: user abort"), std::string::npos);
  }
  // The client cancels an upload: nothing is left behind.
  {
    auto link = connect();
    ASSERT_EQ(offer(*link, "YPUT .", "gone.bin", 900).type, ACK);
    send_data(*link, patterned(500), true);
    link->send(with_length(CAN, ""));
    Frame ca = read_frame(*link, true);
    EXPECT_EQ(ca.type, ACK);
    EXPECT_EQ(ca.second, 5);
    link->read_until(prompt("C:\\"));
    EXPECT_FALSE(s.exists("files/GONE.BIN"));
    EXPECT_FALSE(s.exists("files/.GONE.BIN.N0CALL.part"));
  }
  // The front cancels: a frame it cannot take gets CN, which the client answers.
  {
    auto link = connect();
    link->send("YPUT X.BIN\r");
    link->send(two(ENQ, 1));
    read_frame(*link, false);
    link->send(two(EOT, 7));
    Frame cn = read_frame(*link, false);
    EXPECT_EQ(cn.type, CAN);
    link->send(two(ACK, 5));
    EXPECT_NE(link->read_until(prompt("C:\\")).find("failed"), std::string::npos);
  }
}

// The receiver's cancel is looked for between data frames: what follows it
// is only what was on its way, not the rest of the file.
TEST_F(Yapp, AReceiversCancelIsAnsweredWithinAFewFrames) {
  const size_t size = 8 * 1024 * 1024;
  s.write_file("files/big.bin", std::string(size, 'x'));  // no data byte looks like a CA
  auto link = connect();
  into_download(*link, "YGET BIG.BIN");
  link->send(with_length(CAN, "user abort"));
  std::string after_cancel = link->read_until(two(ACK, 5), 30000);
  ASSERT_NE(after_cancel.find(two(ACK, 5)), std::string::npos);
  EXPECT_LT(after_cancel.size(), size / 8);
  EXPECT_EQ(after_cancel.find(two(ETX, 1)), std::string::npos);  // no EF: the file was not sent to its end
  EXPECT_NE(link->read_until(prompt("C:\\")).find("cancelled by the other station: user abort"), std::string::npos);
}

// A client that has written a data frame's type and length when its user
// presses a key sends its CN in the frame's place, then the key: the stall
// and the whole CN at the end of what came are its cancel, answered at
// once, and what was typed after it is the user's next line.
TEST_F(Yapp, ACancelInsideAStalledDataFrameEndsTheUploadAtOnce) {
  configure("yapp_timeout = 60\nyapp_retry = 0.2\n");
  struct Case {
    const char* name;
    std::string data;    // of the frame, before the CN
    std::string reason;  // of the CN
    std::string typed;   // after the CN, in a write of its own
    std::string next;    // typed after the prompt; with `typed` one line
    const char* shown;   // what that line gives
  } cases[] = {
      {"the header alone, then the key's CR", "", "Cancelled by user", "\r", "", "[Brimlo] C:\\>"},
      // A CAN byte in the data is no CN: its length reaches past the end.
      {"data with a CAN, an empty reason, a key", patterned(100) + "\x18\x40" + "abc", "", "DI", "R\r",
       "Directory of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto link = connect();
    ASSERT_EQ(offer(*link, "YPUT .", "gone.bin", 2000).second, ACK);
    send_data(*link, patterned(500), true);
    link->send(std::string{STX, static_cast<char>(250)} + c.data);
    link->send(with_length(CAN, c.reason));
    link->send(c.typed);
    Frame ca = read_frame(*link, true);
    EXPECT_EQ(ca.type, ACK);
    EXPECT_EQ(ca.second, 5);
    std::string reply = link->read_until(prompt("C:\\"));
    EXPECT_NE(reply.find("Transfer failed: cancelled by the other station"), std::string::npos) << reply;
    EXPECT_NE(reply.find(c.reason), std::string::npos) << reply;
    link->send(c.next);
    std::string line = link->read_until(prompt("C:\\"));
    EXPECT_NE(line.find(c.shown), std::string::npos) << line;
    EXPECT_EQ(line.find("Invalid command"), std::string::npos) << line;
    EXPECT_FALSE(s.exists("files/GONE.BIN"));
    EXPECT_FALSE(s.exists("files/.GONE.BIN.N0CALL.part"));
  }
}

// Data that only looks like a CN inside a frame that stalls stays data.
TEST_F(Yapp, ADataFrameThatStallsOverBytesLikeACancelStaysData) {
  configure("yapp_retry = 0.1\n");
  // A whole CN with a printable reason, but a byte after it that no key sends.
  const std::string data = "ab\x18\x02ok\xF0" + patterned(243);
  auto link = connect();
  ASSERT_EQ(offer(*link, "YPUT .", "kept.bin", data.size()).second, ACK);
  const std::string frame = data_frame(data, true);
  link->send(frame.substr(0, 9));
  // Nothing the front sends tells that it waited out the stall: longer than
  // yapp_retry, well within yapp_timeout.  Proving that nothing comes takes
  // this one bounded wait.
  EXPECT_EQ(link->read_byte(300), -1);
  link->send(frame.substr(9));
  finish_upload(*link);
  EXPECT_EQ(s.read_file("files/KEPT.BIN"), data);
}

// After the front's cancel a sender that does not read the link while it
// sends goes on, even after a pause: its frames, the rest of one cut short
// included, are taken and dropped until its CA, and none of them is run as
// a command.
TEST_F(Yapp, FramesAfterTheFrontsCancelAreNoCommands) {
  configure("yapp_retry = 0.2\nyapp_timeout = 1\n");
  const std::string data = patterned(2000);  // every byte value, CRs too
  std::string bad = data_frame(data.substr(0, 250), true);
  bad.back() = static_cast<char>(bad.back() + 1);
  struct Case {
    const char* name;
    std::string before;  // sent before the front's CN is read
    std::string after;   // sent once it is, before the CA
    const char* cn;
    const char* shown;
  } cases[] = {
      // The sender fell silent inside a frame, past the timeout.
      {"silent in mid-frame", data_frame(data.substr(0, 250), true).substr(0, 100),
       data_frame(data.substr(0, 250), true).substr(100), "timeout", "no answer from the other station"},
      {"checksum error", bad, "", "checksum error", "checksum error"},
  };
  auto failures_logged = [&] {
    const std::string log = s.log_text();
    size_t count = 0;
    for (size_t at = log.find("upload REST.BIN 0 bytes: failed"); at != std::string::npos;
         at = log.find("upload REST.BIN 0 bytes: failed", at + 1))
      ++count;
    return count;
  };
  size_t logged = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto link = connect();
    ASSERT_EQ(offer(*link, "YPUT .", "rest.bin", data.size()).second, ACK);
    link->send(c.before);
    Frame cn = read_frame(*link, true, 8000);
    EXPECT_EQ(cn.type, CAN);
    EXPECT_EQ(cn.body, c.cn);
    // As a sender that was stopped goes on only once the front has given
    // up: the log says so.
    for (int tries = 0; failures_logged() == logged; ++tries) {
      ASSERT_LT(tries, 1000) << s.log_text();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ++logged;
    std::string rest = c.after;
    for (size_t at = 250; at < data.size(); at += 250) rest += data_frame(data.substr(at, 250), true);
    link->send(rest);
    link->send(two(ETX, 1));
    link->send(two(EOT, 1));
    link->send(two(ACK, 5));
    link->send("CD GAMES\r");
    std::string reply = link->read_until(prompt("C:\\GAMES\\"));
    EXPECT_NE(reply.find(c.shown), std::string::npos) << reply;
    EXPECT_EQ(reply.find("Invalid command"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("Not sent"), std::string::npos) << reply;
    // One prompt only, the CD's: no line but the one typed was run.
    EXPECT_EQ(reply.find("[Brimlo] C:\\>"), reply.rfind("[Brimlo] C:\\>")) << reply;
    EXPECT_FALSE(s.exists("files/REST.BIN"));
  }
  EXPECT_EQ(s.log_text().find("N0CALL-7: \\x"), std::string::npos) << s.log_text();
}

// A person who types while a download is offered is told at once how to
// take it: no frame follows the SI, and the line typed is no command.
TEST_F(Yapp, ALineTypedWhileADownloadIsOfferedEndsTheOfferAtOnce) {
  configure("yapp_timeout = 60\nyapp_retry = 30\n");
  s.write_file("files/a.txt", "abc");
  auto link = connect();
  for (const char* typed : {"DIR\r", "\r"}) {
    SCOPED_TRACE(typed);
    link->send("YGET A.TXT\r");
    EXPECT_EQ(link->read_byte(), ENQ);
    EXPECT_EQ(link->read_byte(), 1);
    link->send(typed);
    std::string reply = link->read_until(prompt("C:\\"), 10000);
    EXPECT_NE(reply.find("start the YAPP download (receive) in your terminal program"), std::string::npos) << reply;
    EXPECT_EQ(reply.find_first_of(std::string{ENQ, CAN}), std::string::npos) << reply;
    EXPECT_EQ(reply.find("Directory of"), std::string::npos) << reply;
  }
  // The next line is a command again.
  link->send("CD GAMES\r");
  EXPECT_NE(link->read_until(prompt("C:\\GAMES\\")).find(prompt("C:\\GAMES\\")), std::string::npos);
}

// A receiver that stops reading in mid-download is lost after the
// transfer's timeout, and nothing more is sent to it.
TEST_F(Yapp, AReceiverThatStopsReadingIsLostAfterTheTimeout) {
  configure("yapp_timeout = 0.5\n");
  s.write_file("files/big.bin", std::string(8 * 1024 * 1024, 'x'));
  auto link = connect();
  into_download(*link, "YGET BIG.BIN");
  EXPECT_EQ(link->wait_exit(), 0);
  const std::string rest = link->read_to_end(2000);
  EXPECT_EQ(rest.find("Transfer"), std::string::npos);
  EXPECT_EQ(rest.find("[Brimlo]"), std::string::npos);
  EXPECT_NE(s.log_text().find("download BIG.BIN"), std::string::npos);
  EXPECT_NE(s.log_text().find("failed, link lost"), std::string::npos) << s.log_text();
}

TEST_F(Yapp, SilentSenderTimesOut) {
  configure("yapp_timeout = 0.5\n");
  auto link = connect();
  ASSERT_EQ(offer(*link, "YPUT .", "slow.bin", 900).type, ACK);
  send_data(*link, patterned(250), true);
  Frame cn = read_frame(*link, true, 8000);
  EXPECT_EQ(cn.type, CAN);
  EXPECT_EQ(cn.body, "timeout");
  EXPECT_NE(link->read_until(prompt("C:\\"), 8000).find("no answer"), std::string::npos);
  EXPECT_FALSE(s.exists("files/.SLOW.BIN.N0CALL.part"));
}

TEST_F(Yapp, ABrokenUploadIsKeptForResumeOnlyWhenResumeIsOn) {
  configure("resume = on\n");
  const std::string data = patterned(2000);
  {
    auto link = connect();
    ASSERT_EQ(offer(*link, "YPUT .", "part.bin", data.size()).type, ACK);
    send_data(*link, data.substr(0, 1000), true);
    link->hang_up();
    EXPECT_EQ(link->wait_exit(), 0);
  }
  ASSERT_TRUE(s.exists("files/.PART.BIN.N0CALL.part"));
  EXPECT_EQ(s.read_file("files/.PART.BIN.N0CALL.part"), data.substr(0, 1000));
  EXPECT_FALSE(s.exists("files/PART.BIN"));
  // The next offer is answered with RE: all but the last 256 bytes are kept.
  auto link = connect();
  Frame re = offer(*link, "YPUT .", "part.bin", data.size());
  ASSERT_EQ(re.type, NAK);
  EXPECT_EQ(re.body, std::string("R\0" "744\0" "C\0", 8));
  send_data(*link, data.substr(744), true);
  finish_upload(*link);
  EXPECT_EQ(s.read_file("files/PART.BIN"), data);
  EXPECT_FALSE(s.exists("files/.PART.BIN.N0CALL.part"));
}

TEST_F(Yapp, ALinkCutInMidTransferEndsTheSessionAndLeavesNoPart) {
  auto link = connect();
  ASSERT_EQ(offer(*link, "YPUT .", "cut.bin", 2000).type, ACK);
  send_data(*link, patterned(1000), true);
  link->hang_up();
  EXPECT_EQ(link->wait_exit(), 0);
  EXPECT_FALSE(s.exists("files/CUT.BIN"));
  EXPECT_FALSE(s.exists("files/.CUT.BIN.N0CALL.part"));
  EXPECT_NE(s.log_text().find("upload CUT.BIN 1000 bytes: failed, link lost"), std::string::npos) << s.log_text();
}

TEST_F(Yapp, ALinkCutInMidDownloadEndsTheSessionAtOnce) {
  // Far more data than can be under way at once, so the front is still sending when the link is
  // cut.
  s.write_file("files/big.bin", patterned(20000000));
  auto link = connect();
  into_download(*link, "YGET BIG.BIN");
  link->hang_up();
  EXPECT_EQ(link->wait_exit(3000), 0);
  // The byte count between the two searched texts depends on when the cut is noticed, so they are
  // looked for separately.
  EXPECT_NE(s.log_text().find("download BIG.BIN"), std::string::npos);
  EXPECT_NE(s.log_text().find("failed, link lost"), std::string::npos) << s.log_text();
}

TEST_F(Yapp, AUserWithoutPrivilegeCannotUploadOutsideHisDrives) {
  auto link = connect();
  // P: is his own; another user's directory is no path of his.
  link->send("YPUT \\..\\USERS\\G4ABC\\EVIL.TXT\r");
  // Sent before the refusal has been read, as a client does that starts its upload at once.
  link->send(two(ENQ, 1));
  std::string reply = link->read_until(prompt("C:\\"), 5000);
  // No ACK 1 may appear, as that would invite the header.
  EXPECT_EQ(reply.find(two(ACK, 1)), std::string::npos) << reply;
  // The client's SI is answered, so that it stops asking.
  Frame nr = read_frame(*link, false);
  EXPECT_EQ(nr.type, NAK);
  EXPECT_EQ(nr.body, "no upload is waiting");
  EXPECT_FALSE(s.exists("users/g4abc/EVIL.TXT"));
}

// A link in his area that leads out of it is no path for a user without
// privilege: not to read, not to write into.
TEST_F(Yapp, LinksOutOfTheAreasAreNoPaths) {
  s.make_dir("outside");
  s.write_file("outside/secret.txt", "secret");
  ASSERT_EQ(symlink(s.path("outside/secret.txt").c_str(), s.path("files/leak.txt").c_str()), 0);
  // A link to a directory, so that the upload below names a new file whose parent leads outside.
  ASSERT_EQ(symlink(s.path("outside").c_str(), s.path("files/out").c_str()), 0);
  auto link = connect();
  link->send("YGET LEAK.TXT\r");
  std::string reply = link->read_until(prompt("C:\\"), 5000);
  // Without an ENQ in the reply, no transfer was started.
  EXPECT_EQ(reply.find(ENQ), std::string::npos) << reply;
  EXPECT_EQ(reply.find("secret"), std::string::npos) << reply;
  link->send("YPUT OUT\\NEW.TXT\r");
  link->send(two(ENQ, 1));
  reply = link->read_until(prompt("C:\\"), 5000);
  EXPECT_EQ(reply.find(two(ACK, 1)), std::string::npos) << reply;
  EXPECT_FALSE(s.exists("outside/NEW.TXT"));
}

TEST_F(Yapp, TelnetLinksDoubleTheIacByte) {
  configure("telnet = on\n");
  // 0xFF stands both alone and twice in a row, so a pair in the data must travel as four bytes.
  // With 304 bytes, more than one frame is needed.
  const std::string content = std::string("\xFF\x01\xFF\xFF", 4) + patterned(300);
  s.write_file("files/iac.bin", content);
  auto link = connect();
  link->send("YGET IAC.BIN\r");
  EXPECT_EQ(read_frame(*link, false, 10000, true).type, ENQ);
  link->send(two(ACK, 1));
  read_frame(*link, false, 10000, true);
  link->send(two(ACK, 2));
  std::string data;
  for (Frame f = read_frame(*link, false, 10000, true); f.type == STX; f = read_frame(*link, false, 10000, true))
    data += f.body;
  EXPECT_EQ(data, content);
  // And the client's doubled IAC in an upload is one data byte.
  link->send(two(ACK, 3));
  read_frame(*link, false, 10000, true);
  link->send(two(ACK, 4));
  link->read_until(prompt("C:\\"));
  // Without an argument the command starts no transfer and the prompt returns, which leaves the
  // link ready for the next command.
  link->send("YPUT\r");
  link->read_until(prompt("C:\\"));
  link->send("YPUT IN.BIN\r");
  link->send(two(ENQ, 1));
  read_frame(*link, false, 10000, true);
  link->send(header("in.bin", 2));
  read_frame(*link, false, 10000, true);
  // The length byte 2 counts the data after undoubling, though three bytes travel for it. The sum
  // is also taken over the single 0xFF: 0xFF + 0x41 = 0x140, which leaves 0x40.
  link->send(std::string("\x02\x02\xFF\xFF\x41\x40", 6));  // data FF 41, checksum 0x40
  finish_upload(*link);
  EXPECT_EQ(s.read_file("files/IN.BIN"), std::string("\xFF\x41", 2));
  link->read_until(prompt("C:\\"));
  // A client outside binary mode sends CR as CR NUL; once it agreed to
  // binary, a NUL after CR is data.
  for (bool binary : {false, true}) {
    // Both passes share one link, so the pass outside binary mode has to run before binary is
    // agreed.
    const std::string name = binary ? "BIN2.BIN" : "NVT.BIN";
    if (binary) {
      link->send(std::string("\xFF\xFB\x00", 3));  // WILL BINARY, answered DO BINARY
      EXPECT_EQ(link->read_byte(), 0xFF);
      EXPECT_EQ(link->read_byte(), 0xFD);
      EXPECT_EQ(link->read_byte(), 0x00);
    }
    link->send("YPUT " + name + "\r");
    link->send(two(ENQ, 1));
    read_frame(*link, false, 10000, true);
    link->send(header(name, 2));
    read_frame(*link, false, 10000, true);
    // In binary mode the data is 0D 00 and its checksum 0D. Outside it the zero byte belongs to
    // the CR and is dropped, so the data is 0D 41 with checksum 0x4E; counting the zero byte as
    // data would put 0x41 in the checksum's place.
    link->send(binary ? std::string("\x02\x02\x0D\x00\x0D", 5) : std::string("\x02\x02\x0D\x00\x41\x4E", 6));
    finish_upload(*link);
    link->read_until(prompt("C:\\"));
    EXPECT_EQ(s.read_file("files/" + name), binary ? std::string("\x0D\x00", 2) : std::string("\x0D\x41", 2));
  }
}


// The uploader describes the upload: the line becomes the file's label as
// LABEL writes one; an archive's FILE_ID.DIZ is proposed.
class UploadDescription : public Yapp {
 protected:
  void SetUp() override {
    s.write_config("yapp_timeout = 3\nyapp_retry = 1\nyapp_tries = 3\n",
                   "[user N0CALL]\nareas = C:\\FILES\\\nprivileges = 0\n");
  }
  // Uploads the bytes as `name` and gives what came up to the question.
  std::string upload(Link& link, const std::string& name, const std::string& data) {
    Frame answer = offer(link, "YPUT .", name, data.size());
    EXPECT_EQ(answer.type, ACK);
    send_data(link, data, answer.second == ACK);
    finish_upload(link);
    return link.read_until("):\r");
  }
  // The label file's records as path and label.
  std::vector<std::pair<std::string, std::string>> records(const std::string& file) {
    std::vector<std::pair<std::string, std::string>> out;
    const std::string bytes = s.exists(file) ? s.read_file(file) : "";
    for (size_t at = 0; at + 128 <= bytes.size(); at += 128)
      out.push_back({bytes.c_str() + at, std::string(bytes.data() + at + 80, strnlen(bytes.data() + at + 80, 40))});
    return out;
  }
};

std::string padded(const std::string& text) { return text + std::string(39 - text.size(), ' '); }

std::string sample_zip() {
  std::ifstream in(std::string(ARCHIVE_SAMPLES) + "/sample.zip", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST_F(UploadDescription, TheLineTypedAfterTheUploadBecomesTheLabel) {
  struct {
    const char* what;
    std::string name, data;
    const char* question;  // what is proposed
    std::string typed;
    const char* answer;
    const char* label;  // "" for no record
  } cases[] = {
      {"typed", "notes.txt", "x", "Enter for none", "  Notes of the net  ", "Description set: Notes of the net",
       "Notes of the net"},
      {"long and hostile", "evil.txt", "x", "Enter for none",
       "\x07\tBells\x1b[2J and a line that runs on well past the label", "Description set: Bells[2J and a line that runs on well p",
       "Bells[2J and a line that runs on well p"},
      {"enter", "plain.txt", "x", "Enter for none", "", "No description set.", ""},
      {"archive, enter", "space.zip", sample_zip(), "Enter for \"SPACE TRADER 2.1\"", "",
       "Description set: SPACE TRADER 2.1", "SPACE TRADER 2.1"},
      {"archive, typed", "trader.zip", sample_zip(), "Enter for \"SPACE TRADER 2.1\"", "My own words",
       "Description set: My own words", "My own words"},
  };
  std::vector<std::pair<std::string, std::string>> expected;
  for (const auto& c : cases) {
    auto link = connect();
    std::string stored = c.name;
    for (char& ch : stored) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_NE(upload(*link, c.name, c.data).find("\rDescription of " + stored + " (" + c.question + "):\r"),
              std::string::npos)
        << c.what;
    link->send(c.typed + "\r");
    EXPECT_NE(link->read_until(prompt("C:\\")).find(std::string("\r") + c.answer + "\r"), std::string::npos)
        << c.what;
    if (*c.label) expected.push_back({"C:\\FILES\\" + stored, padded(c.label)});
    EXPECT_EQ(records("pg/YAPPLBL.SYS"), expected) << c.what;
  }
  EXPECT_NE(s.log_text().find("N0CALL-7 described C:\\\\FILES\\\\NOTES.TXT: \"Notes of the net\""),
            std::string::npos)
      << s.log_text();
}

// A client that offers another upload at the question gets NR, as at any
// prompt, and the line typed after it is still the description.
TEST_F(UploadDescription, AnOfferAtTheQuestionIsAnsweredNotReady) {
  auto link = connect();
  upload(*link, "again.txt", "x");
  link->send(two(ENQ, 1));
  Frame nr = read_frame(*link, false);
  EXPECT_EQ(nr.type, NAK);
  EXPECT_EQ(nr.body, "no upload is waiting");
  link->send("Sent twice\r");
  EXPECT_NE(link->read_until(prompt("C:\\")).find("\rDescription set: Sent twice\r"), std::string::npos);
}

// A rebuild that runs meanwhile takes the label in at its end, from the
// journal, as it takes in every LABEL.
TEST_F(UploadDescription, DuringARebuildTheLabelGoesToTheJournalToo) {
  dos::FileLock rebuild;
  ASSERT_TRUE(rebuild.acquire_host_path(s.path("pg/YAPPLBL.LCK").c_str(), dos::LockSlot::Rebuild, 0));
  auto link = connect();
  upload(*link, "late.txt", "x");
  link->send("Uploaded during a rebuild\r");
  link->read_until(prompt("C:\\"));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"C:\\FILES\\LATE.TXT", padded("Uploaded during a rebuild")}};
  EXPECT_EQ(records("pg/YAPPLBL.SYS"), expected);
  EXPECT_EQ(records("pg/YAPPLBL.JNL"), expected);
}

}  // namespace
