// YAPP frames: the one table of their bytes, the data checksum, and the
// reading of a frame by its length byte, never by line ends.  The line
// reader uses it to tell an offer (SI) from typing, the transfers
// (host/yapp.h) for everything else.
//
// The state names used in comments:
//   S    sender: SI sent, waiting for the receiver to answer
//   SH   sender: HD sent, waiting for RF, RT or RE
//   SD   sender: DT frames going out, nothing awaited
//   SE   sender: EF sent, waiting for AF
//   ST   sender: ET sent, waiting for AT
//   R    receiver: waiting for SI
//   RH   receiver: waiting for HD (or ET, or SI again)
//   RD   receiver: DT frames coming in, until EF
//   CW   either side: CN sent, waiting for CA
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// What a transfer needs of the link.
class YappPort {
 public:
  virtual ~YappPort() = default;
  static constexpr int kTimedOut = -2;
  static constexpr int kClosed = -1;
  // One byte, 0 to 255, or kTimedOut / kClosed.
  virtual int read_byte(int timeout_ms) = 0;
  // True when a byte waits to be read.
  virtual bool byte_ready() = 0;
  // One whole frame, in a write of its own.
  virtual bool send_frame(std::string_view frame) = 0;
  // `first` (a byte just read) began a line typed at the terminal, not a
  // frame: the rest of that line, whenever it comes, is dropped with it.
  virtual void drop_typed_line(int first) = 0;
  // Bytes read as part of a frame that turned out to be typed after it:
  // they are read again, before anything newer, as the link's input.
  virtual void give_back(std::string_view bytes) = 0;
};

namespace yapp {

constexpr unsigned char SOH = 0x01, STX = 0x02, ETX = 0x03, EOT = 0x04, ENQ = 0x05, ACK = 0x06, NAK = 0x15,
                        CAN = 0x18;

// RE is an NR whose body begins 'R' NUL; Bad, TimedOut and Closed are what
// a read gives when no frame came.
enum class Kind { SI, RR, RF, RT, AF, AT, CA, HD, DT, EF, ET, NR, RE, CN, Bad, TimedOut, Closed };

struct Frame {
  Kind kind = Kind::Bad;
  std::string body;  // HD, DT, NR, RE, CN: the bytes after the length (DT: with its checksum)
};

// The kind of the two-byte frame `type second` (SI, RR, RF, RT, AF, AT,
// CA, EF, ET); Bad for any other pair.
Kind two_byte_kind(unsigned char type, unsigned char second);

// A two-byte frame of the kinds above.
std::string frame(Kind kind);
// A frame with a length byte and a body: HD, NR or CN (RE is an NR).
std::string frame(Kind kind, std::string_view body);
// NR with a reason: the answer to an SI when no transfer can start.
std::string not_ready(std::string_view reason);
// CN with a reason.
std::string cancel(std::string_view reason);

// The YAPP-C checksum of a data block: the sum of its bytes modulo 256.
unsigned char checksum(const char* data, size_t size);
// Makes `frame` the DT frame of `size` bytes (1 to 256), with the checksum
// when `checksums`.
void data_frame(std::string& frame, const char* data, size_t size, bool checksums);

// Reads frames from a port, each byte within the transfer's timeout.
class FrameReader {
 public:
  // A data frame quiet for `stall_ms` (negative: the timeout) is looked at
  // for a sender's cancel (cancel_within).
  FrameReader(YappPort& port, int timeout_ms, int cancel_wait_ms, int stall_ms = -1)
      : port_(port),
        timeout_ms_(timeout_ms),
        cancel_wait_ms_(cancel_wait_ms),
        stall_ms_(stall_ms < 0 ? timeout_ms : std::min(stall_ms, timeout_ms)) {}

  // In CW the peer's CA is waited for briefly: a user who typed at his
  // terminal instead of starting the transfer gets his prompt back soon.
  void waiting_for_cancel() { timeout_ms_ = cancel_wait_ms_; }

  // One frame; DT frames carry a checksum byte when `checksums`.  The first
  // byte is waited for `timeout_ms` when given, else the transfer's timeout.
  Frame next(bool checksums, int timeout_ms = -1);
  // The frame whose first byte (or kTimedOut, kClosed) has been read.
  Frame rest_of(int type, bool checksums);
  // One byte, within the current wait.
  int next_byte() { return port_.read_byte(timeout_ms_); }
  // The bytes still to come of the frame a timeout cut short.
  size_t owed() const { return owed_; }

 private:
  bool cancel_within(Frame& frame, size_t got);

  YappPort& port_;
  int timeout_ms_;
  int cancel_wait_ms_;
  int stall_ms_;
  size_t owed_ = 0;
};

}  // namespace yapp

}  // namespace host
