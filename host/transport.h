// The bytes of a link as a node hands it over, below lines and frames: what
// comes in, decoded from telnet when that is on, and what goes out, each
// piece in a write of its own and bounded in time.  Once a write is lost
// nothing more goes out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/telnet.h"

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

class ByteTransport {
 public:
  // Telnet answers wait for the peer `answer_write_ms` (negative: no limit).
  ByteTransport(LinkPort& port, bool telnet, int answer_write_ms)
      : port_(port), telnet_(telnet), answer_write_ms_(answer_write_ms) {}
  void set_telnet(bool on) { telnet_ = on; }

  // With telnet on: asks the client not to show what is typed, and to show
  // it again; asks it to suppress go-ahead (see TelnetCodec::probe).
  void hide_typing(bool hide);
  void probe_telnet();
  bool client_speaks_telnet() const { return codec_.client_speaks_telnet(); }

  // Reads what the peer sent into the decoded input; false when the link
  // ended or the wait ran out (timed_out).
  bool fill(int timeout_ms, bool& timed_out);
  // True when decoded bytes wait to be taken.
  bool waiting() const { return taken_ < input_.size(); }
  // The next decoded byte; only while waiting().
  unsigned char take() { return static_cast<unsigned char>(input_[taken_++]); }
  // Decoded bytes taken too early: they are taken again, before the rest.
  void give_back(std::string_view bytes) { input_.insert(taken_, bytes); }

  // Bytes as they are (IAC doubled with telnet on), in one write.
  bool send(std::string_view bytes, int timeout_ms);

  // The link ended: its input is over, or a write failed.
  bool closed() const { return closed_; }

 private:
  bool write_out(const void* bytes, size_t size, int timeout_ms);

  LinkPort& port_;
  bool telnet_;
  const int answer_write_ms_;
  TelnetCodec codec_;
  std::string input_;  // decoded bytes not yet taken
  size_t taken_ = 0;
  bool closed_ = false;
  bool lost_ = false;  // a write failed
};

}  // namespace host
