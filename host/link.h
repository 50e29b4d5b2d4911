// The link to one remote user, above its bytes (host/transport.h): lines
// typed at a packet terminal or a telnet client in, text and YAPP frames
// out.
//
// Input: CR, LF, CR LF, LF CR and CR NUL each end one line; backspace and
// delete edit it; every other control byte is dropped.  Output: the
// module's CR LF becomes the configured line end, and in UTF-8 the upper
// half of code page 437 is sent as UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/config.h"
#include "host/transport.h"
#include "host/yapp_frame.h"

namespace host {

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
  Link(LinkPort& port, LinkSettings settings)
      : transport_(port, settings.telnet, settings.text_write_ms), settings_(settings) {}
  void set_telnet(bool on) {
    settings_.telnet = on;
    transport_.set_telnet(on);
  }
  // With telnet on: asks the client not to show what is typed (a password),
  // and to show it again.
  void hide_typing(bool hide) { transport_.hide_typing(hide); }
  // With telnet on: asks the client to suppress go-ahead, which every telnet
  // client answers at once and a plain TCP client does not.
  void probe_telnet() { transport_.probe_telnet(); }
  // True once the client has sent any telnet negotiation, so that a
  // password it is asked for stays off its screen.
  bool client_speaks_telnet() const { return transport_.client_speaks_telnet(); }
  const LinkSettings& settings() const { return settings_; }

  enum class Read { Line, TooLong, YappOffer, Closed, TimedOut };
  // One line, without its line end, as code page 437 bytes; timeout_ms < 0
  // waits for ever.  A YAPP SI before anything is typed on a line is no
  // part of it: YappOffer, and the line goes on being read at the next call.
  // `line` is set only for Line and TooLong.
  Read read_line(std::string& line, int timeout_ms);

  // A byte of a YAPP frame: 0 to 255, kTimedOut or kClosed.
  int read_byte(int timeout_ms) override;
  // True when a byte can be read without waiting.
  bool byte_ready() override;
  void drop_typed_line(int first) override;
  void give_back(std::string_view bytes) override;
  // One key press for a paging prompt: its byte (kTimedOut or kClosed as
  // above); the rest of what came with it, up to a line end, goes too.
  int read_key(int timeout_ms);

  // Text with the module's line ends (CR LF, or LF alone), sent in one write.
  bool send_text(std::string_view text);
  // One line of the front's own; the line end is added.
  bool send_line(std::string_view text) { return send_text(std::string(text) + "\r\n"); }
  // A YAPP frame, in a write of its own.
  bool send_frame(std::string_view frame) override { return transport_.send(frame, settings_.frame_write_ms); }

  // The link ended: its input is over, or a write failed; once a write
  // failed nothing more is sent.
  bool closed() const { return transport_.closed(); }
  // True when bytes already read from the link wait to be taken.
  bool input_waiting() const { return transport_.waiting(); }

 private:
  // A CR or LF begins a line end; the byte after it may complete it.
  void line_end_started(unsigned char b);
  // True when b completes the line end before it (LF or NUL after CR, CR
  // after LF), so that the two end one line, not two.
  bool completes_line_end(unsigned char b);

  ByteTransport transport_;
  LinkSettings settings_;
  // The byte that, arriving next, completes the last line end (LF or NUL
  // after CR, CR after LF) rather than starting a new line.
  enum class Pending { None, AfterCr, AfterLf } pending_ = Pending::None;
  std::string partial_line_;
  bool overlong_ = false;
  bool si_started_ = false;  // the line so far is the first byte of a YAPP SI
  bool drop_line_ = false;   // the line being typed is no command
};

}  // namespace host
