// The telnet protocol on a link, as far as the front speaks it: the
// client's negotiation answered and stripped from what it sends, IAC IAC as
// a 0xFF byte there and in what goes out.  The front agrees to
// suppress-go-ahead and binary, offers echo only to hide a password, and
// refuses everything else; refusals of refusals are not answered, so no
// loop can start.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace host {

class TelnetCodec {
 public:
  // Where the answers to the client's negotiation go, each in a write of
  // its own, as they are met.
  using Answer = std::function<void(std::string_view)>;

  // The client's bytes: data is appended to `data`, commands are answered.
  void decode(const unsigned char* raw, size_t size, std::string& data, const Answer& answer);
  // `bytes` with each 0xFF doubled.
  static std::string escaped(std::string_view bytes);
  static bool needs_escape(std::string_view bytes) { return bytes.find('\xFF') != std::string_view::npos; }

  // "I echo", or "I don't": makes a client stop echoing what is typed, or
  // start again.  Empty when the client is already asked so.
  std::string hide_typing(bool hide);
  // Asks the client to suppress go-ahead, which every telnet client answers
  // at once and a plain TCP client does not.  Empty once asked or known.
  std::string probe();
  // True once the client has sent any negotiation.
  bool client_speaks_telnet() const { return client_telnet_; }

 private:
  void negotiate(unsigned char command, unsigned char option, const Answer& answer);

  enum class State { Data, Iac, Option, Sub, SubIac } state_ = State::Data;
  unsigned char command_ = 0;
  bool last_cr_ = false;
  bool echo_offered_ = false;
  bool client_binary_ = false;  // the client sends in binary mode
  int echo_answers_due_ = 0;
  bool probe_answer_due_ = false;
  bool client_telnet_ = false;
};

}  // namespace host
