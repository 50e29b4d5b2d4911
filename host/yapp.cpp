#include "host/yapp.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

#include "host/area_paths.h"
#include "platform/ascii.h"

namespace host {

namespace {

using yapp::ACK;
using yapp::Frame;
using yapp::FrameReader;
using yapp::Kind;

// Parts of a broken upload nearest the break may be damaged.
constexpr uint64_t kResumeDiscard = 256;

FrameReader reader_for(YappPort& port, const YappOptions& options) {
  return FrameReader(port, options.timeout_ms, std::min(options.timeout_ms, 2 * options.si_retry_ms));
}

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
void cancel(YappPort& port, FrameReader& reader, const std::string& reason, bool checksums = false) {
  port.send_frame(yapp::cancel(reason));
  reader.waiting_for_cancel();
  for (;;) {
    Frame f = reader.next(checksums);
    if (f.kind == Kind::CN) port.send_frame(yapp::frame(Kind::CA));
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
YappResult unexpected(YappPort& port, FrameReader& reader, const Frame& f, YappResult result) {
  result.ok = false;
  result.reason = failure_of(f);
  if (f.kind == Kind::CN)
    port.send_frame(yapp::frame(Kind::CA));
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
  FrameReader reader = reader_for(port, options);

  // S: the user starts his client's download by hand, often some seconds
  // after the command: SI goes out again until he does.  What his client
  // answers begins with ACK, NAK or CAN; anything else was typed by a
  // person whose terminal takes no transfer, and who is told at once.
  Frame f;
  for (int tries = 1;; ++tries) {
    if (!port.send_frame(yapp::frame(Kind::SI))) return result.reason = "link lost", result;
    const int first = port.read_byte(options.si_retry_ms);
    if (first >= 0 && first != ACK && first != yapp::NAK && first != yapp::CAN) {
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
    std::string header = source.dos_name + '\0' + std::to_string(source.size) + '\0' + hex4(source.dos_date) +
                         hex4(source.dos_time) + '\0';
    if (!port.send_frame(yapp::frame(Kind::HD, header))) return result.reason = "link lost", result;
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
      yapp::data_frame(frame, buffer.data() + at, n, checksums);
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
  if (!port.send_frame(yapp::frame(Kind::EF))) return result.reason = "link lost", result;
  f = reader.next(false);
  if (f.kind != Kind::AF) return unexpected(port, reader, f, result);
  if (!port.send_frame(yapp::frame(Kind::ET))) return result.reason = "link lost", result;
  f = reader.next(false);
  if (f.kind == Kind::CN) port.send_frame(yapp::frame(Kind::CA));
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
  FrameReader reader = reader_for(port, options);
  // R
  Frame f = reader.next(false);
  if (f.kind != Kind::SI) return unexpected(port, reader, f, result);
  if (!port.send_frame(yapp::frame(Kind::RR))) return result.reason = "link lost", result;

  int files = 0;
  for (;;) {
    // RH
    f = reader.next(false);
    if (f.kind == Kind::SI) {
      port.send_frame(yapp::frame(Kind::RR));
      continue;
    }
    if (f.kind == Kind::ET) {
      port.send_frame(yapp::frame(Kind::AT));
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
      port.send_frame(yapp::frame(Kind::NR, refusal));
      result.reason = refusal;
      return result;
    }
    // A sender that gives date and time knows the checksum extension.
    const bool checksums = fields.size() >= 3 && fields[2].size() == 8;
    if (kept > 0) {
      std::string body = std::string("R") + '\0' + std::to_string(kept) + '\0';
      if (checksums) body += std::string("C") + '\0';
      port.send_frame(yapp::frame(Kind::NR, body));
    } else {
      port.send_frame(checksums ? yapp::frame(Kind::RT) : yapp::frame(Kind::RF));
    }

    // RD
    for (;;) {
      f = reader.next(checksums);
      if (f.kind == Kind::DT) {
        size_t n = f.body.size() - (checksums ? 1 : 0);
        if (checksums) {
          if (yapp::checksum(f.body.data(), n) != static_cast<unsigned char>(f.body[n])) {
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
        port.send_frame(yapp::frame(Kind::AF));
        ++files;
        break;
      }
      return unexpected(port, reader, f, result);
    }
  }
}

}  // namespace host
