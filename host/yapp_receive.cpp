#include "host/yapp.h"

#include <cstdint>
#include <string>
#include <vector>

#include "host/area_paths.h"
#include "host/yapp_transfer.h"
#include "platform/ascii.h"
#include "platform/host_file.h"

namespace host {

namespace {

using yapp::Frame;
using yapp::Kind;

// Parts of a broken upload nearest the break may be damaged.
constexpr uint64_t kResumeDiscard = 256;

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

// The receiving side of YU: one method per state.
class Receiver : yapp::Transfer {
 public:
  Receiver(YappPort& port, const YappTarget& target, const YappOptions& options)
      : Transfer(port, options), target_(target) {
    drain_later_ = true;
  }

  YappResult run() {
    if (r())
      while (rh()) {
      }
    return result_;
  }

 private:
  // R: the sender's SI, answered RR.
  bool r() {
    Frame f = reader_.next(false);
    if (f.kind != Kind::SI) return unexpected(f);
    return send(yapp::frame(Kind::RR));
  }

  // RH: a header, answered RF, RT or RE; true once its file came whole and
  // the next header may follow.  An ET ends the transfer, a repeated SI is
  // answered again.
  bool rh() {
    Frame f = reader_.next(false);
    if (f.kind == Kind::SI) {
      port_.send_frame(yapp::frame(Kind::RR));
      return true;
    }
    if (f.kind == Kind::ET) {
      port_.send_frame(yapp::frame(Kind::AT));
      result_.ok = files_ > 0;
      if (!result_.ok) result_.reason = "no file was sent";
      return false;
    }
    if (f.kind != Kind::HD) return unexpected(f);

    std::vector<std::string> fields = yapp::fields_of(f.body);
    uint64_t size = 0;
    std::string refusal;
    std::string name = !target_.fixed_name.empty() ? target_.fixed_name
                                                   : plain_dos_name(fields.empty() ? std::string() : fields[0]);
    result_.name = name;
    result_.host_path.clear();
    if (fields.size() < 2 || !yapp::parse_decimal(fields[1], size)) refusal = "bad header";
    else if (name.empty()) refusal = "bad file name";
    else if (files_ > 0 && !target_.fixed_name.empty()) refusal = "one file only";
    std::string host_path;
    if (refusal.empty() && !target_.place(name, host_path, refusal) && refusal.empty()) refusal = "cannot write";
    if (refusal.empty()) result_.host_path = host_path;
    Upload upload(options_, result_);
    uint64_t kept = 0;
    if (refusal.empty()) upload.open(target_, host_path, size, kept, refusal);
    if (!refusal.empty()) {
      port_.send_frame(yapp::frame(Kind::NR, refusal));
      result_.reason = refusal;
      return false;
    }
    // A sender that gives date and time knows the checksum extension.
    const bool checksums = options_.checksums && fields.size() >= 3 && fields[2].size() == 8;
    if (kept > 0) {
      std::string body = std::string("R") + '\0' + std::to_string(kept) + '\0';
      if (checksums) body += std::string("C") + '\0';
      port_.send_frame(yapp::frame(Kind::RE, body));
    } else {
      port_.send_frame(yapp::frame(checksums ? Kind::RT : Kind::RF));
    }
    return rd(upload, checksums);
  }

  // RD: data frames into the upload until EF, answered AF once the file
  // has its name.
  bool rd(Upload& upload, bool checksums) {
    for (;;) {
      Frame f = reader_.next(checksums);
      if (f.kind == Kind::EF) break;
      if (f.kind != Kind::DT) return unexpected(f, checksums);
      const size_t n = f.body.size() - (checksums ? 1 : 0);
      if (checksums && yapp::checksum(f.body.data(), n) != static_cast<unsigned char>(f.body[n]))
        return failed("checksum error", "checksum error", checksums);
      // More than the header said (which max_upload has bounded): the
      // sender and the header disagree, and no resume could tell which is
      // right.
      if (upload.stored() + n > upload.declared()) {
        upload.drop();
        return failed("more data than the header declared", "size mismatch", checksums);
      }
      if (!upload.write(f.body.data(), n)) return failed("cannot write", "write error", checksums);
      result_.bytes += n;
    }
    std::string refusal;
    if (!upload.finish(refusal))
      return failed(refusal, refusal.starts_with("incomplete") ? "size mismatch" : refusal, checksums);
    port_.send_frame(yapp::frame(Kind::AF));
    ++files_;
    return true;
  }

  // The upload cannot go on: the user's reason, CN with the sender's.
  bool failed(const std::string& reason, const std::string& cancel_reason, bool checksums) {
    result_.reason = reason;
    cancel(cancel_reason, checksums);
    return false;
  }

  const YappTarget& target_;
  int files_ = 0;
};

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

YappResult yapp_receive(YappPort& port, const YappTarget& target, const YappOptions& options) {
  return Receiver(port, target, options).run();
}

void yapp_drain(YappPort& port, const YappResult& result, const YappOptions& options) {
  if (!result.drain.due) return;
  yapp::FrameReader reader(port, options.timeout_ms, std::min(options.timeout_ms, 2 * options.si_retry_ms),
                           options.si_retry_ms);
  yapp::drain(port, reader, result.drain.checksums, result.drain.owed, options.timeout_ms);
}

}  // namespace host
