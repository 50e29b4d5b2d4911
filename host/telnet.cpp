#include "host/telnet.h"

namespace host {

namespace {

constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
constexpr unsigned char kBinary = 0, kSuppressGoAhead = 3, kEcho = 1;

// What the front agrees to: suppress-go-ahead, which every client wants, and
// binary, which keeps a transfer's bytes as they are.
bool agreed_option(unsigned char option) { return option == kSuppressGoAhead || option == kBinary; }

std::string command(unsigned char verb, unsigned char option) {
  return {static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

}  // namespace

std::string TelnetCodec::hide_typing(bool hide) {
  if (hide == echo_offered_) return {};
  // "I echo" makes a telnet client stop echoing locally; nothing is echoed
  // here, so the password stays off the screen.
  echo_offered_ = hide;
  ++echo_answers_due_;
  return command(hide ? kWill : kWont, kEcho);
}

std::string TelnetCodec::probe() {
  if (probe_answer_due_ || client_telnet_) return {};
  probe_answer_due_ = true;
  return command(kDo, kSuppressGoAhead);
}

void TelnetCodec::negotiate(unsigned char verb, unsigned char option, const Answer& answer) {
  client_telnet_ = true;
  // The answer to our own probe needs none.
  if (option == kSuppressGoAhead && (verb == kWill || verb == kWont) && probe_answer_due_) {
    probe_answer_due_ = false;
    return;
  }
  // The client's answer to our own echo offer needs no answer.
  if (option == kEcho && (verb == kDo || verb == kDont) && echo_answers_due_ > 0) {
    --echo_answers_due_;
    return;
  }
  if (option == kEcho && verb == kDo && echo_offered_) return;
  // Everything else is refused; refusals of refusals are not answered, so
  // no loop can start.
  if (option == kBinary && (verb == kWill || verb == kWont)) client_binary_ = verb == kWill;
  unsigned char reply;
  if (verb == kDo)
    reply = agreed_option(option) ? kWill : kWont;
  else if (verb == kWill)
    reply = agreed_option(option) ? kDo : kDont;
  else
    return;
  answer(command(reply, option));
}

void TelnetCodec::decode(const unsigned char* raw, size_t size, std::string& data, const Answer& answer) {
  for (size_t i = 0; i < size; ++i) {
    unsigned char b = raw[i];
    switch (state_) {
      case State::Data:
        if (b == kIac) {
          state_ = State::Iac;
        } else if (!(b == 0 && last_cr_ && !client_binary_)) {
          // A client not in binary mode sends a CR byte as CR NUL.
          data += static_cast<char>(b);
        }
        last_cr_ = b == '\r';
        break;
      case State::Iac:
        if (b == kIac) {
          data += static_cast<char>(b);
          last_cr_ = false;
          state_ = State::Data;
        } else if (b == kDo || b == kDont || b == kWill || b == kWont) {
          command_ = b;
          state_ = State::Option;
        } else if (b == kSb) {
          state_ = State::Sub;
        } else {
          state_ = State::Data;  // NOP, GA, AYT and the like carry nothing
        }
        break;
      case State::Option:
        negotiate(command_, b, answer);
        state_ = State::Data;
        break;
      case State::Sub:
        if (b == kIac) state_ = State::SubIac;
        break;
      case State::SubIac:
        state_ = b == kSe ? State::Data : State::Sub;
        break;
    }
  }
}

std::string TelnetCodec::escaped(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 16);
  for (char c : bytes) {
    out += c;
    if (c == '\xFF') out += c;
  }
  return out;
}

}  // namespace host
