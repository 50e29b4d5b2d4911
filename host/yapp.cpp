#include "host/yapp.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

#include "host/area_paths.h"
#include "platform/ascii.h"

namespace host {

namespace {

constexpr unsigned char SOH = 0x01, STX = 0x02, ETX = 0x03, EOT = 0x04, ENQ = 0x05, ACK = 0x06, NAK = 0x15,
                        CAN = 0x18;

// Parts of a broken upload nearest the break may be damaged.
constexpr uint64_t kResumeDiscard = 256;

enum class Kind { SI, RR, RF, RT, AF, AT, CA, HD, DT, EF, ET, NR, RE, CN, Bad, TimedOut, Closed };

struct Frame {
  Kind kind = Kind::Bad;
  std::string body;  // HD, DT, NR, RE, CN: the bytes after the length
};

std::string frame_of(unsigned char type, std::string_view body) {
  std::string frame;
  frame.reserve(body.size() + 2);
  frame += static_cast<char>(type);
  frame += static_cast<char>(body.size());
  frame += body;
  return frame;
}

std::string two(unsigned char a, unsigned char b) { return std::string{static_cast<char>(a), static_cast<char>(b)}; }

}  // namespace

std::string yapp_not_ready(std::string_view reason) { return frame_of(NAK, reason.substr(0, 255)); }

namespace {

class Reader {
 public:
  Reader(YappPort& port, const YappOptions& options)
      : port_(port), timeout_ms_(options.timeout_ms), cancel_wait_ms_(std::min(options.timeout_ms, 2 * options.si_retry_ms)) {}

  // After our CN the peer's CA is waited for briefly: a user who typed at
  // his terminal instead of starting the transfer gets his prompt back soon.
  void waiting_for_cancel() { timeout_ms_ = cancel_wait_ms_; }

  // One frame; DT frames carry a checksum byte when `checksums`.
  Frame next(bool checksums, int timeout_ms = -1) {
    return rest_of(port_.read_byte(timeout_ms < 0 ? timeout_ms_ : timeout_ms), checksums);
  }

  // The frame whose first byte (or kTimedOut, kClosed) has been read.
  Frame rest_of(int type, bool checksums) {
    Frame frame;
    // With checksums a client may send an empty data block as its checksum
    // alone, without STX and length: a NUL, which starts no frame.  One is
    // passed over; more are no frame.
    if (checksums && type == 0) type = port_.read_byte(timeout_ms_);
    if (type < 0) return frame.kind = type == YappPort::kTimedOut ? Kind::TimedOut : Kind::Closed, frame;
    int second = port_.read_byte(timeout_ms_);
    if (second < 0) return frame.kind = second == YappPort::kTimedOut ? Kind::TimedOut : Kind::Closed, frame;
    switch (type) {
      case ENQ:
        frame.kind = second == 1 ? Kind::SI : Kind::Bad;
        return frame;
      case ACK:
        frame.kind = second == 1 ? Kind::RR : second == 2 ? Kind::RF : second == 3 ? Kind::AF
                   : second == 4 ? Kind::AT : second == 5 ? Kind::CA : second == ACK ? Kind::RT : Kind::Bad;
        return frame;
      case ETX:
        frame.kind = second == 1 ? Kind::EF : Kind::Bad;
        return frame;
      case EOT:
        frame.kind = second == 1 ? Kind::ET : Kind::Bad;
        return frame;
      case SOH:
      case NAK:
      case CAN:
      case STX:
        break;
      default:
        return frame;
    }
    size_t length = type == STX && second == 0 ? 256 : static_cast<size_t>(second);
    if (type == STX && checksums) ++length;
    frame.body.resize(length);
    for (size_t i = 0; i < length; ++i) {
      int b = port_.read_byte(timeout_ms_);
      if (b < 0) return frame.kind = b == YappPort::kTimedOut ? Kind::TimedOut : Kind::Closed, frame;
      frame.body[i] = static_cast<char>(b);
    }
    if (type == SOH) frame.kind = Kind::HD;
    if (type == STX) frame.kind = Kind::DT;
    if (type == CAN) frame.kind = Kind::CN;
    if (type == NAK) frame.kind = frame.body.size() >= 2 && frame.body[0] == 'R' && frame.body[1] == '\0' ? Kind::RE
                                                                                                     : Kind::NR;
    return frame;
  }

 private:
  YappPort& port_;
  int timeout_ms_;
  int cancel_wait_ms_;
};

// The printable part of a reason from the peer.
std::string reason_text(std::string_view body) {
  std::string text;
  for (char c : body)
    if (c >= 0x20 && c < 0x7F) text += c;
  return text;
}

// The fields of a body separated by NUL bytes.
std::vector<std::string> fields_of(std::string_view body) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start < body.size()) {
    size_t end = body.find('\0', start);
    if (end == std::string_view::npos) end = body.size();
    fields.emplace_back(body.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

bool parse_decimal(const std::string& text, uint64_t& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Ends the transfer from this side: CN with the reason, then waits for the
// peer's CA (or its own CN, which is answered) or for the timeout.
// Data frames still on their way are read as such, so that the CA after
// them is seen.
void cancel(YappPort& port, Reader& reader, const std::string& reason, bool checksums = false) {
  port.send_frame(frame_of(CAN, reason.substr(0, 255)));
  reader.waiting_for_cancel();
  for (;;) {
    Frame f = reader.next(checksums);
    if (f.kind == Kind::CN) port.send_frame(two(ACK, 5));
    if (f.kind == Kind::CA || f.kind == Kind::CN || f.kind == Kind::TimedOut || f.kind == Kind::Closed) return;
  }
}

std::string failure_of(const Frame& f) {
  switch (f.kind) {
    case Kind::TimedOut:
      return "no answer from the other station";
    case Kind::Closed:
      return "link lost";
    case Kind::CN:
      return "cancelled by the other station" + (f.body.empty() ? "" : ": " + reason_text(f.body));
    case Kind::NR:
      return "refused by the other station" + (f.body.empty() ? "" : ": " + reason_text(f.body));
    default:
      return "protocol error";
  }
}

// Gives the outcome of a frame that the current state does not expect: a
// CN is answered, a broken link is left alone, anything else aborts.
YappResult unexpected(YappPort& port, Reader& reader, const Frame& f, YappResult result) {
  result.ok = false;
  result.reason = failure_of(f);
  if (f.kind == Kind::CN)
    port.send_frame(two(ACK, 5));
  else if (f.kind != Kind::Closed && f.kind != Kind::NR)
    cancel(port, reader, f.kind == Kind::TimedOut ? "timeout" : "protocol error");
  return result;
}

char hex_digit(unsigned v) { return "0123456789ABCDEF"[v & 15]; }

std::string hex4(uint16_t v) {
  return {hex_digit(v >> 12), hex_digit(v >> 8), hex_digit(v >> 4), hex_digit(v)};
}

}  // namespace

std::string part_file_path(const std::string& host_path, const std::string& owner) {
  size_t slash = host_path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "" : host_path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
  // A portable suffix's '/' cannot be part of a name.
  std::string call;
  for (char c : owner) call += ascii::is_letter(c) || (c >= '0' && c <= '9') ? ascii::upper(c) : '_';
  return dir + "." + name + "." + call + ".part";
}

YappResult yapp_send(YappPort& port, const YappSource& source, const YappOptions& options) {
  YappResult result;
  result.name = source.dos_name;
  Reader reader(port, options);

  // S: the user starts his client's download by hand, often some seconds
  // after the command: SI goes out again until he does.  What his client
  // answers begins with ACK, NAK or CAN; anything else was typed by a
  // person whose terminal takes no transfer, and who is told at once.
  Frame f;
  for (int tries = 1;; ++tries) {
    if (!port.send_frame(two(ENQ, 1))) return result.reason = "link lost", result;
    const int first = port.read_byte(options.si_retry_ms);
    if (first >= 0 && first != ACK && first != NAK && first != CAN) {
      port.drop_typed_line(first);
      result.typed = true;
      result.reason = "a line was typed instead of starting the transfer";
      return result;
    }
    f = reader.rest_of(first, false);
    if (f.kind != Kind::TimedOut || tries >= options.si_tries) break;
  }
  bool checksums = false;
  uint64_t offset = 0;
  if (f.kind == Kind::RR) {
    // SH
    std::string header = source.dos_name + '\0' + std::to_string(source.size) + '\0';
    if (options.checksums) header += hex4(source.dos_date) + hex4(source.dos_time) + '\0';
    if (!port.send_frame(frame_of(SOH, header))) return result.reason = "link lost", result;
    // A client that started between two SI answers both.
    do f = reader.next(false);
    while (f.kind == Kind::RR);
    if (f.kind == Kind::RE) {
      std::vector<std::string> fields = fields_of(f.body);
      if (fields.size() < 2 || !parse_decimal(fields[1], offset) || offset > source.size)
        return unexpected(port, reader, Frame{}, result);
      checksums = fields.size() >= 3 && fields[2] == "C";
    } else if (f.kind == Kind::RT) {
      checksums = true;
    } else if (f.kind != Kind::RF) {
      return unexpected(port, reader, f, result);
    }
  } else if (f.kind == Kind::RT) {
    checksums = true;
  } else if (f.kind != Kind::RF) {
    return unexpected(port, reader, f, result);
  }

  // SD: data frames straight from a large read buffer; nothing is awaited,
  // but a cancel from the peer is looked for after every frame, so that
  // only the frames already on their way follow the CA.
  if (offset > 0 && !source.file->seek(offset)) return unexpected(port, reader, Frame{}, result);
  std::vector<char> buffer(64 * 1024);
  std::string frame;
  frame.reserve(options.block + 3);
  uint64_t left = source.size - offset;
  while (left > 0) {
    long got = source.file->read(buffer.data(), static_cast<size_t>(std::min<uint64_t>(buffer.size(), left)));
    if (got <= 0) {
      result.reason = "the file cannot be read";
      cancel(port, reader, "read error");
      return result;
    }
    left -= static_cast<uint64_t>(got);
    for (long at = 0; at < got;) {
      size_t n = std::min<size_t>(options.block, static_cast<size_t>(got - at));
      frame.assign(1, static_cast<char>(STX));
      frame += static_cast<char>(n == 256 ? 0 : n);
      frame.append(buffer.data() + at, n);
      if (checksums) {
        unsigned char sum = 0;
        for (size_t i = 0; i < n; ++i) sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(buffer[at + i]));
        frame += static_cast<char>(sum);
      }
      if (!port.send_frame(frame)) return result.reason = "link lost", result;
      at += static_cast<long>(n);
      result.bytes += n;
      if (port.byte_ready()) {
        Frame in = reader.next(false);
        if (in.kind == Kind::CN || in.kind == Kind::Closed) return unexpected(port, reader, in, result);
      }
    }
  }
  // SE, ST
  if (!port.send_frame(two(ETX, 1))) return result.reason = "link lost", result;
  f = reader.next(false);
  if (f.kind != Kind::AF) return unexpected(port, reader, f, result);
  if (!port.send_frame(two(EOT, 1))) return result.reason = "link lost", result;
  f = reader.next(false);
  if (f.kind == Kind::CN) port.send_frame(two(ACK, 5));
  result.ok = true;
  return result;
}

namespace {

// One file being received: its part file, and the station-wide lock on its
// name from the header to the end.
class Upload {
 public:
  Upload(const YappOptions& options, YappResult& result) : options_(options), result_(result) {}
  ~Upload() { abandon(); }

  // Opens the part file for a header; false with the reason for an NR.
  bool open(const YappTarget& target, const std::string& host_path, uint64_t size, uint64_t& kept,
            std::string& reason) {
    final_ = host_path;
    declared_ = size;
    if (options_.max_upload > 0 && size > options_.max_upload) return reason = "file too large", false;
    // One upload of a name at a time: two would write one part file, and
    // the first to finish would publish the other's bytes.  The lock goes
    // by where the file really lands, whatever path led there.
    const size_t slash = host_path.find_last_of('/');
    const std::string directory = host_file::resolved(host_path.substr(0, slash + 1));
    const std::string key = (directory.empty() ? host_path.substr(0, slash) : directory) + "/" +
                            ascii::upper_case(host_path.substr(slash + 1));
    switch (lock_.try_take(target.lock_file, key, options_.file_mode)) {
      case host_file::NameLock::Outcome::Taken:
        break;
      case host_file::NameLock::Outcome::Busy:
        return reason = "file is being uploaded", false;
      case host_file::NameLock::Outcome::Failed:
        result_.detail = "lock file " + target.lock_file + ": " + host_file::last_error();
        return reason = "cannot write", false;
    }
    if (host_file::status_of(final_).exists) return reason = "file exists", false;
    part_ = part_file_path(host_path, target.owner);
    kept = 0;
    host_file::Status part = host_file::status_of(part_);
    if (part.exists && options_.resume && part.regular) {
      kept = part.size > kResumeDiscard ? part.size - kResumeDiscard : 0;
      if (kept > size) kept = 0;
      if (!file_.open_resume(part_, kept)) return failed("cannot resume " + part_), reason = "cannot write", false;
    } else {
      if (part.exists) host_file::remove_file(part_);
      if (!file_.create_new(part_, options_.file_mode))
        return failed("cannot create " + part_), reason = "cannot write", false;
    }
    stored_ = kept;
    return true;
  }

  bool write(const char* data, size_t size) {
    stored_ += size;
    buffer_.append(data, size);
    if (buffer_.size() < 64 * 1024) return true;
    if (flush()) return true;
    failed("cannot write " + part_);
    return false;
  }

  uint64_t stored() const { return stored_; }
  uint64_t declared() const { return declared_; }

  // The whole file has come: the part takes the final name, never over a
  // file that appeared meanwhile.  A file shorter than its header said is
  // not whole, whatever the sender thinks.
  bool finish(std::string& reason) {
    if (stored_ != declared_) {
      reason = "incomplete, " + std::to_string(stored_) + " of " + std::to_string(declared_) + " bytes";
      return false;
    }
    if (!flush() || !file_.sync()) return failed("cannot write " + part_), reason = "cannot write", false;
    file_.close();
    switch (host_file::rename_new(part_, final_)) {
      case host_file::Moved::Done:
        part_.clear();
        return true;
      case host_file::Moved::TargetExists:
        reason = "file exists";
        break;
      case host_file::Moved::Failed:
        failed("cannot rename " + part_ + " to " + final_);
        reason = "cannot write";
        break;
    }
    drop();
    return false;
  }

  // A broken transfer: the part stays for resume only when that is on.
  void abandon() {
    if (part_.empty()) return;
    flush();
    file_.close();
    if (!options_.resume || stored_ == 0) host_file::remove_file(part_);
    part_.clear();
  }

  // A part that no resume could mend.
  void drop() {
    if (part_.empty()) return;
    file_.close();
    host_file::remove_file(part_);
    part_.clear();
  }

 private:
  bool flush() {
    bool ok = buffer_.empty() || file_.write(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok;
  }

  void failed(const std::string& what) { result_.detail = what + ": " + host_file::last_error(); }

  const YappOptions& options_;
  YappResult& result_;
  host_file::NameLock lock_;  // declared first: released after the part is gone
  host_file::File file_;
  std::string final_, part_, buffer_;
  uint64_t stored_ = 0, declared_ = 0;
};

}  // namespace

YappResult yapp_receive(YappPort& port, const YappTarget& target, const YappOptions& options) {
  YappResult result;
  Reader reader(port, options);
  // R
  Frame f = reader.next(false);
  if (f.kind != Kind::SI) return unexpected(port, reader, f, result);
  if (!port.send_frame(two(ACK, 1))) return result.reason = "link lost", result;

  int files = 0;
  for (;;) {
    // RH
    f = reader.next(false);
    if (f.kind == Kind::SI) {
      port.send_frame(two(ACK, 1));
      continue;
    }
    if (f.kind == Kind::ET) {
      port.send_frame(two(ACK, 4));
      result.ok = files > 0;
      if (!result.ok) result.reason = "no file was sent";
      return result;
    }
    if (f.kind != Kind::HD) return unexpected(port, reader, f, result);

    std::vector<std::string> fields = fields_of(f.body);
    uint64_t size = 0;
    std::string refusal;
    std::string name = !target.fixed_name.empty() ? target.fixed_name
                                                  : plain_dos_name(fields.empty() ? std::string() : fields[0]);
    result.name = name;
    result.host_path.clear();
    if (fields.size() < 2 || !parse_decimal(fields[1], size)) refusal = "bad header";
    else if (name.empty()) refusal = "bad file name";
    else if (files > 0 && !target.fixed_name.empty()) refusal = "one file only";
    std::string host_path;
    if (refusal.empty() && !target.place(name, host_path, refusal) && refusal.empty()) refusal = "cannot write";
    if (refusal.empty()) result.host_path = host_path;
    Upload upload(options, result);
    uint64_t kept = 0;
    if (refusal.empty()) upload.open(target, host_path, size, kept, refusal);
    if (!refusal.empty()) {
      port.send_frame(frame_of(NAK, refusal));
      result.reason = refusal;
      return result;
    }
    // A sender that gives date and time knows the checksum extension.
    const bool checksums = options.checksums && fields.size() >= 3 && fields[2].size() == 8;
    if (kept > 0) {
      std::string body = std::string("R") + '\0' + std::to_string(kept) + '\0';
      if (checksums) body += std::string("C") + '\0';
      port.send_frame(frame_of(NAK, body));
    } else {
      port.send_frame(checksums ? two(ACK, ACK) : two(ACK, 2));
    }

    // RD
    for (;;) {
      f = reader.next(checksums);
      if (f.kind == Kind::DT) {
        size_t n = f.body.size() - (checksums ? 1 : 0);
        if (checksums) {
          unsigned char sum = 0;
          for (size_t i = 0; i < n; ++i) sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(f.body[i]));
          if (sum != static_cast<unsigned char>(f.body[n])) {
            result.reason = "checksum error";
            cancel(port, reader, "checksum error", checksums);
            return result;
          }
        }
        // More than the header said (which max_upload has bounded): the
        // sender and the header disagree, and no resume could tell which
        // is right.
        if (upload.stored() + n > upload.declared()) {
          upload.drop();
          result.reason = "more data than the header declared";
          cancel(port, reader, "size mismatch", checksums);
          return result;
        }
        if (!upload.write(f.body.data(), n)) {
          result.reason = "cannot write";
          cancel(port, reader, "write error", checksums);
          return result;
        }
        result.bytes += n;
        continue;
      }
      if (f.kind == Kind::EF) {
        if (!upload.finish(refusal)) {
          result.reason = refusal;
          cancel(port, reader, refusal.starts_with("incomplete") ? "size mismatch" : refusal);
          return result;
        }
        port.send_frame(two(ACK, 3));
        ++files;
        break;
      }
      return unexpected(port, reader, f, result);
    }
  }
}

}  // namespace host
