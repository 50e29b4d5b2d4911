#include "host/link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/memory_port.h"

namespace {

using link_test::MemoryPort;

std::string first_line(const std::string& input, host::LinkSettings settings = {}) {
  MemoryPort port(input);
  host::Link link(port, settings);
  std::string line;
  return link.read_line(line, -1) == host::Link::Read::Line ? line : "<" + line + ">";
}

TEST(Link, LineEditing) {
  host::LinkSettings utf8;
  utf8.charset = host::Charset::Utf8;
  EXPECT_EQ(first_line("LISX\bT\r"), "LIST");
  EXPECT_EQ(first_line("LIST\x7f\x7f\x7fST\r"), "LST");
  EXPECT_EQ(first_line("\x01\x1b" "CD\x07 X\r"), "CD X");
  // Backspace takes a whole UTF-8 character: "e acute" is two bytes.
  EXPECT_EQ(first_line("CAF\xC3\xA9\b\xC3\xA9\r", utf8), "CAF\x82");  // as code page 437
  EXPECT_EQ(first_line("AB\xC3\xA9\bC\r", utf8), "ABC");
}

TEST(Link, AnOverlongLineIsRefusedWholeAndTheNextOneIsRead) {
  MemoryPort port(std::string(300, 'X') + "\rDIR\r");
  host::Link link(port, {});
  std::string line;
  EXPECT_EQ(link.read_line(line, -1), host::Link::Read::TooLong);
  EXPECT_EQ(link.read_line(line, -1), host::Link::Read::Line);
  EXPECT_EQ(line, "DIR");
  EXPECT_EQ(link.read_line(line, -1), host::Link::Read::Closed);
}

// A YAPP sender whose upload the station did not accept sends SI at the
// prompt, again and again until it is answered: each is reported as an
// offer, for the session to answer, and its bytes stay out of the next
// command line.  The same bytes inside a line are only control bytes.
TEST(Link, AnSiAtThePromptIsReportedAsAnOffer) {
  struct Case {
    const char* name;
    std::string input, reads;  // each line read ended by '|', each offer as '^'
  } cases[] = {
      {"alone", std::string("\x05\x01") + "DIR\r", "^DIR|"},
      {"repeated", std::string("\x05\x01\x05\x01") + "DIR\r", "^^DIR|"},
      {"after_the_command", std::string("YU X\r\n\x05\x01") + "DIR\r", "YU X|^DIR|"},
      {"inside_a_line", std::string("DI\x05\x01R\r"), "DIR|"},
      {"enq_then_a_letter", std::string("\x05" "DIR\r"), "DIR|"},
      {"enq_then_a_line_end", std::string("\x05\r\x01" "DIR\r"), "|DIR|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryPort port(c.input);
    host::Link link(port, {});
    std::string line, reads;
    for (host::Link::Read r; (r = link.read_line(line, -1)) != host::Link::Read::Closed;)
      reads += r == host::Link::Read::YappOffer ? "^" : r == host::Link::Read::Line ? line + "|" : "<other>";
    EXPECT_EQ(reads, c.reads);
    EXPECT_EQ(port.sent, "");  // the link itself answers nothing
  }
}

TEST(Link, OutputLineEndsAndTelnetEscaping) {
  host::LinkSettings telnet;
  telnet.telnet = true;
  MemoryPort port("");
  host::Link link(port, telnet);
  link.send_text("a\r\nb\n");
  EXPECT_EQ(port.sent, "a\rb\r");
  port.sent.clear();
  link.send_frame(std::string("\x02\x01\xFF", 3));
  EXPECT_EQ(port.sent, std::string("\x02\x01\xFF\xFF", 4));
}

// Text waits for the peer as long as the idle time allows, a frame as long
// as the transfer's timeout; once one write is lost the link is over and
// nothing else goes out, neither text nor frames nor telnet answers.
TEST(Link, WritesAreBoundAndNothingFollowsALostOne) {
  host::LinkSettings settings;
  settings.telnet = true;
  settings.text_write_ms = 7000;
  settings.frame_write_ms = 300;
  MemoryPort port("\xFF\xFD\x03" "DIR\r");
  host::Link link(port, settings);
  EXPECT_TRUE(link.send_text("a\r\n"));
  EXPECT_TRUE(link.send_frame("\x05\x01"));
  EXPECT_EQ(port.timeouts, (std::vector<int>{7000, 300}));
  port.refuse_writes = true;
  EXPECT_FALSE(link.send_frame("\x02\x01x"));
  EXPECT_TRUE(link.closed());
  const int writes = port.writes;
  EXPECT_FALSE(link.send_text("Transfer failed: link lost\r\n"));
  EXPECT_FALSE(link.send_frame("\x18\x00"));
  std::string line;
  EXPECT_EQ(link.read_line(line, -1), host::Link::Read::Closed);  // the DO is not answered either
  EXPECT_EQ(port.writes, writes);
}

}  // namespace
