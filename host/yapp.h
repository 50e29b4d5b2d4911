// YAPP file transfers over the link: sending for YD, receiving for YU, with
// the checksum extension (the receiver answers a header with ACK ACK) and
// resume, over the frames of host/yapp_frame.h.  Each frame leaves in a
// write of its own: the clients read an AX.25 link frame by frame and drop
// whatever shares a frame with a YAPP frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/yapp_frame.h"
#include "platform/host_file.h"

namespace host {

struct YappOptions {
  size_t block = 250;             // data bytes per DT frame, 1 to 256
  int timeout_ms = 300000;        // a silent peer ends the transfer
  int si_retry_ms = 5000;         // SI again after this long without answer
  int si_tries = 12;              // SI sent at most this often
  uint64_t max_upload = 0;        // bytes; 0: no limit
  bool resume = false;            // keep a broken upload for resume
  // Off: plain YAPP only.  Clients take the header's date and time as the
  // sign of the extension, so without it the header carries neither.
  bool checksums = true;
  unsigned file_mode = 0644;      // of a received file
};

struct YappResult {
  bool ok = false;
  uint64_t bytes = 0;   // data bytes moved in this transfer
  std::string name;     // the DOS name sent or stored
  std::string reason;   // why it failed, for the user and the log
  bool typed = false;   // a line was typed where the receiver's client had to answer
  std::string host_path;  // the file on this system, for the log
  std::string detail;     // what the system said, with the file it concerned, for the log
  // This side cancelled an upload: the sender may go on sending until it
  // reads the CN, and yapp_drain takes what comes.
  struct Drain {
    bool due = false;
    bool checksums = false;  // its data frames carry a checksum byte
    size_t owed = 0;         // bytes still to come of a frame cut short
  } drain;
};

struct YappSource {
  host_file::File* file = nullptr;
  std::string dos_name;
  uint64_t size = 0;
  uint16_t dos_date = 0, dos_time = 0;
};

YappResult yapp_send(YappPort& port, const YappSource& source, const YappOptions& options);

// Where a received file goes: given the plain DOS name from the header (or
// the directive's own name), gives the host path to create, or false with a
// reason for the sender.
using UploadPlacer = std::function<bool(const std::string& dos_name, std::string& host_path, std::string& reason)>;

struct YappTarget {
  std::string fixed_name;  // the directive named the file; empty: the header's name
  UploadPlacer place;
  // The callsign whose broken uploads may be resumed: a part file is his
  // alone.
  std::string owner;
  // The station's lock file for names being received: one upload of a
  // name at a time, from all sessions together.
  std::string lock_file;
};

YappResult yapp_receive(YappPort& port, const YappTarget& target, const YappOptions& options);

// After an upload that this side cancelled (result.drain.due; otherwise it
// does nothing): reads and drops the frames the sender still sends until
// its CA, and gives the link back for lines.  Apart from yapp_receive so
// that the outcome can be logged first: a sender that does not read the
// link while it sends may go on for a while.  Call it before any text.
void yapp_drain(YappPort& port, const YappResult& result, const YappOptions& options);

// The part file of `owner`'s upload to `host_path`, kept when resume is on:
// hidden from DOS listings by its leading dot, and named after the owner,
// so that nobody else's upload resumes it.
std::string part_file_path(const std::string& host_path, const std::string& owner);

}  // namespace host
