// libarchive is read through callbacks of our own, so that the time bound
// is tested every few kilobytes of input, also while the library skips or
// decompresses on its own between two members.
#include "archive/archive_walk.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/cp437_text.h"

namespace archive_walk {

namespace {

using Clock = std::chrono::steady_clock;

// Small blocks keep the work between two looks at the clock small: a
// kilobyte of deflate gives at most about a megabyte.
constexpr size_t kBlockSize = 16 * 1024;

struct Source {
  std::FILE* file = nullptr;
  Clock::time_point deadline;
  bool timed_out = false;
  char block[kBlockSize];
};

la_ssize_t read_block(struct archive* a, void* client, const void** buffer) {
  Source& source = *static_cast<Source*>(client);
  if (Clock::now() > source.deadline) {
    source.timed_out = true;
    archive_set_error(a, ETIMEDOUT, "time is up");
    return -1;
  }
  size_t got = std::fread(source.block, 1, sizeof source.block, source.file);
  if (got == 0 && std::ferror(source.file)) {
    archive_set_error(a, EIO, "read error");
    return -1;
  }
  *buffer = source.block;
  return static_cast<la_ssize_t>(got);
}

la_int64_t seek_to(struct archive*, void* client, la_int64_t offset, int whence) {
  Source& source = *static_cast<Source*>(client);
  if (std::fseek(source.file, static_cast<long>(offset), whence) != 0) return ARCHIVE_FATAL;
  return std::ftell(source.file);
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
struct ArchiveFreer {
  void operator()(struct archive* a) const { archive_read_free(a); }
};

// Names come as UTF-8 where the archive says which characters it means (or
// libarchive can tell); a name in bytes alone is taken as code page 437, the
// page of the DOS programs that made such archives, unless the bytes are
// UTF-8, which bytes of code page 437 text almost never are.
std::string member_name(struct archive_entry* entry) {
  std::string out;
  const char* utf8 = archive_entry_pathname_utf8(entry);
  if (utf8 && cp437_text::utf8_name_to_cp437(utf8, out)) return out;
  const char* raw = archive_entry_pathname(entry);
  if (!raw || !*raw) return "?";
  if (cp437_text::utf8_name_to_cp437(raw, out)) return out;
  out.clear();
  for (const char* p = raw; *p; ++p) {
    unsigned char b = static_cast<unsigned char>(*p);
    out += (b < 0x20 || b == 0x7F) ? '?' : static_cast<char>(b);
  }
  return out;
}

std::string format_of(struct archive* a) {
  bool gzipped = archive_filter_count(a) > 1 && archive_filter_code(a, 0) == ARCHIVE_FILTER_GZIP;
  switch (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_ZIP: return "ZIP";
    case ARCHIVE_FORMAT_LHA: return "LHA";
    case ARCHIVE_FORMAT_RAR:
    case ARCHIVE_FORMAT_RAR_V5: return "RAR";
    case ARCHIVE_FORMAT_7ZIP: return "7-Zip";
    case ARCHIVE_FORMAT_TAR: return gzipped ? "tar, gzip" : "tar";
    case ARCHIVE_FORMAT_RAW: return gzipped ? "gzip" : "";
    default: return "";
  }
}

// The length of the data a lone gzip-compressed file unpacks to, as its
// last four bytes give it (modulo 4 GiB, as gzip keeps it).
bool gzip_length(std::FILE* file, uint64_t& length) {
  unsigned char tail[4];
  if (std::fseek(file, -4, SEEK_END) != 0 || std::fread(tail, 1, 4, file) != 4) return false;
  length = tail[0] | (tail[1] << 8) | (tail[2] << 16) | (static_cast<uint64_t>(tail[3]) << 24);
  return true;
}

}  // namespace

class MemberData {
 public:
  MemberData(struct archive* a, Source& source, const Limits& limits, uint64_t& unpacked)
      : archive_(a), source_(source), limits_(limits), unpacked_(unpacked) {}

  long read(char* buffer, size_t size) {
    if (end_ != End::Complete) return -1;
    if (unpacked_ >= limits_.unpacked_bytes) {
      end_ = End::OverLimit;
      return -1;
    }
    uint64_t room = limits_.unpacked_bytes - unpacked_;
    if (size > room) size = static_cast<size_t>(room);
    la_ssize_t got = archive_read_data(archive_, buffer, size);
    if (got < 0) {
      // A member that cannot be unpacked (encrypted, an unknown method) ends
      // only its own data; a broken stream ends the walk.
      if (got == ARCHIVE_FATAL) end_ = source_.timed_out ? End::OverLimit : End::Damaged;
      if (source_.timed_out) end_ = End::OverLimit;
      return -1;
    }
    unpacked_ += static_cast<uint64_t>(got);
    return static_cast<long>(got);
  }
  End end() const { return end_; }

 private:
  struct archive* archive_;
  Source& source_;
  const Limits& limits_;
  uint64_t& unpacked_;
  End end_ = End::Complete;
};

long read_member(MemberData& data, char* buffer, size_t size) { return data.read(buffer, size); }

Result walk(const std::string& host_path, const Limits& limits, const Visitor& visit) {
  Result result;
  auto source = std::make_unique<Source>();
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(host_path.c_str(), "rb"));
  if (!file) {
    result.end = errno == ENOENT || errno == ENOTDIR ? End::Missing : End::Unreadable;
    return result;
  }
  source->file = file.get();
  source->deadline = Clock::now() + limits.time;
  uint64_t gzip_unpacked = 0;
  bool gzip_length_known = gzip_length(source->file, gzip_unpacked);
  if (std::fseek(source->file, 0, SEEK_SET) != 0) {
    result.end = End::Unreadable;
    return result;
  }

  std::unique_ptr<struct archive, ArchiveFreer> a(archive_read_new());
  if (!a) {
    result.end = End::Unreadable;
    return result;
  }
  archive_read_support_format_zip(a.get());
  archive_read_support_format_lha(a.get());
  archive_read_support_format_rar(a.get());
  archive_read_support_format_rar5(a.get());
  archive_read_support_format_7zip(a.get());
  archive_read_support_format_tar(a.get());
  // A lone compressed file is read as one member; any other file comes out
  // as raw too, and is told apart by its want of a compression.
  archive_read_support_format_raw(a.get());
  archive_read_support_filter_gzip(a.get());
  archive_read_set_read_callback(a.get(), read_block);
  archive_read_set_seek_callback(a.get(), seek_to);
  archive_read_set_callback_data(a.get(), source.get());
  if (archive_read_open1(a.get()) != ARCHIVE_OK) {
    result.end = source->timed_out ? End::OverLimit : std::ferror(source->file) ? End::Unreadable : End::NotArchive;
    return result;
  }

  uint64_t unpacked = 0;
  while (true) {
    if (result.members >= limits.members) {
      result.end = End::OverLimit;
      break;
    }
    struct archive_entry* entry = nullptr;
    int status = archive_read_next_header(a.get(), &entry);
    if (result.members == 0) {
      result.format = format_of(a.get());
      if (result.format.empty() && status != ARCHIVE_FATAL) {
        result.end = End::NotArchive;
        break;
      }
    }
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      result.end = source->timed_out ? End::OverLimit
                   : result.members == 0 && result.format.empty() ? End::NotArchive
                                                                   : End::Damaged;
      break;
    }
    // A compressed stream is unpacked to be walked, even past the members'
    // data; an archive read as it lies is only sought through.
    if (archive_filter_count(a.get()) > 1 &&
        static_cast<uint64_t>(archive_filter_bytes(a.get(), 0)) > limits.unpacked_bytes) {
      result.end = End::OverLimit;
      break;
    }
    ++result.members;
    Member member;
    member.name = member_name(entry);
    member.directory = archive_entry_filetype(entry) == AE_IFDIR;
    member.format = result.format;
    if (archive_entry_size_is_set(entry)) {
      member.size = static_cast<uint64_t>(archive_entry_size(entry));
      member.size_known = true;
    } else if ((archive_format(a.get()) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_RAW && gzip_length_known) {
      member.size = gzip_unpacked;
      member.size_known = true;
    }
    if (archive_entry_mtime_is_set(entry)) {
      member.modified = archive_entry_mtime(entry);
      member.modified_known = true;
    }
    MemberData data(a.get(), *source, limits, unpacked);
    bool go_on = visit(member, data);
    if (data.end() != End::Complete) {
      result.end = data.end();
      break;
    }
    if (!go_on) break;
  }
  return result;
}

}  // namespace archive_walk
