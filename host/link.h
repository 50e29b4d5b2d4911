// The link to one remote user as a node hands it over: lines typed at a
// packet terminal or a telnet client in, text and YAPP frames out.
//
// Input: CR, LF, CR LF, LF CR and CR NUL each end one line; backspace and
// delete edit it; every other control byte is dropped.  With telnet on, the
// negotiation is answered and stripped and IAC IAC is a 0xFF byte; raw links
// pass every byte.  Output: the module's CR LF becomes the configured line
// end; with telnet on a 0xFF byte leaves as IAC IAC.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/config.h"
#include "host/yapp.h"

namespace host {

// Where the bytes come from and go to: the process's standard input and
// output, or a test's memory.
class LinkPort {
 public:
  virtual ~LinkPort() = default;
  // As link_io::read_link: a count, 0 at the end, kPortTimedOut, kPortError.
  virtual long read(unsigned char* buffer, size_t size, int timeout_ms) = 0;
  // As link_io::write_link: false when the peer took nothing for
  // timeout_ms (negative: no limit) or is gone.
  virtual bool write(const void* bytes, size_t size, int timeout_ms) = 0;
};
constexpr long kPortTimedOut = -2;
constexpr long kPortError = -1;

// The process's standard input and output.
LinkPort& standard_port();

struct LinkSettings {
  LineEnd eol = LineEnd::Cr;
  bool telnet = false;
  Charset charset = Charset::Cp437;
  size_t max_line = 255;  // longer lines are refused whole
  // How long the peer may take no byte of what is sent before the link
  // counts as lost (negative: no limit): text as the idle time, YAPP frames
  // as the transfer's timeout.
  int text_write_ms = -1;
  int frame_write_ms = -1;
};

class Link : public YappPort {
 public:
  Link(LinkPort& port, LinkSettings settings) : port_(port), settings_(settings) {}
  void set_telnet(bool on) { settings_.telnet = on; }
  // With telnet on: asks the client not to show what is typed (a password),
  // and to show it again.
  void hide_typing(bool hide);
  // With telnet on: asks the client to suppress go-ahead, which every telnet
  // client answers at once and a plain TCP client does not.
  void probe_telnet();
  // True once the client has sent any telnet negotiation, so that a
  // password it is asked for stays off its screen.
  bool client_speaks_telnet() const { return client_telnet_; }
  const LinkSettings& settings() const { return settings_; }

  enum class Read { Line, TooLong, Closed, TimedOut };
  // One line, without its line end, as code page 437 bytes; timeout_ms < 0
  // waits for ever.
  Read read_line(std::string& line, int timeout_ms);

  // A byte of a YAPP frame: 0 to 255, kTimedOut or kClosed.
  int read_byte(int timeout_ms) override;
  // True when a byte can be read without waiting.
  bool byte_ready() override;
  void drop_typed_line(int first) override;
  // One key press for a paging prompt: its byte (kTimedOut or kClosed as
  // above); the rest of what came with it, up to a line end, goes too.
  int read_key(int timeout_ms);

  // Text with the module's line ends (CR LF, or LF alone), sent in one write.
  bool send_text(std::string_view text);
  // One line of the front's own; the line end is added.
  bool send_line(std::string_view text) { return send_text(std::string(text) + "\r\n"); }
  // A YAPP frame, in a write of its own.
  bool send_frame(std::string_view frame) override;

  // The link ended: its input is over, or a write failed; once a write
  // failed nothing more is sent.
  bool closed() const { return closed_; }
  // True when bytes already read from the link wait to be taken.
  bool input_waiting() const { return taken_ < input_.size(); }

 private:
  // Fills the decoded input; false when the link ended or the wait ran out.
  bool fill(int timeout_ms, bool& timed_out);
  void decode(const unsigned char* raw, size_t size);
  void negotiate(unsigned char command, unsigned char option);
  bool send_raw(std::string_view bytes, int timeout_ms);
  bool write_out(const void* bytes, size_t size, int timeout_ms);
  // A CR or LF begins a line end; the byte after it may complete it.
  void line_end_started(unsigned char b);
  // True when b completes the line end before it (LF or NUL after CR, CR
  // after LF), so that the two end one line, not two.
  bool completes_line_end(unsigned char b);

  LinkPort& port_;
  LinkSettings settings_;
  std::string input_;  // decoded bytes not yet taken
  size_t taken_ = 0;
  bool closed_ = false;
  bool lost_ = false;  // a write failed
  // The byte that, arriving next, completes the last line end (LF or NUL
  // after CR, CR after LF) rather than starting a new line.
  enum class Pending { None, AfterCr, AfterLf } pending_ = Pending::None;
  // Telnet decoding state, across reads.
  enum class Telnet { Data, Iac, Option, Sub, SubIac } telnet_ = Telnet::Data;
  unsigned char telnet_command_ = 0;
  std::string partial_line_;
  bool overlong_ = false;
  bool echo_offered_ = false;
  bool client_binary_ = false;  // the client sends in binary mode
  bool last_cr_ = false;
  bool si_started_ = false;  // the line so far is the ENQ of a YAPP SI
  bool drop_line_ = false;   // the line being typed is no command
  int echo_answers_due_ = 0;
  bool probe_answer_due_ = false;
  bool client_telnet_ = false;
};

}  // namespace host
