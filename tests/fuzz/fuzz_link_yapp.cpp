// What a remote station sends: lines with any line ends, telnet commands and
// YAPP frames, all of them possibly hostile.  Lines must come out without
// control bytes and within their limit; an upload must land only as a plain
// DOS name in the directory it was meant for, and a broken one must leave no
// part file behind.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "host/area_paths.h"
#include "host/link.h"
#include "host/yapp.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_station.h"

namespace {

class MemoryPort : public host::LinkPort {
 public:
  MemoryPort(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  long read(unsigned char* buffer, size_t size, int) override {
    // Small pieces, so that frames and line ends straddle reads.
    size_t n = std::min({size, size_ - at_, static_cast<size_t>(7)});
    std::memcpy(buffer, data_ + at_, n);
    at_ += n;
    return static_cast<long>(n);
  }
  bool write(const void*, size_t, int) override { return true; }

 private:
  const uint8_t* data_;
  size_t size_, at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  namespace fs = std::filesystem;
  const std::string up = fuzz::station_root() + "/up";
  fs::remove_all(up);
  fs::create_directories(up);

  host::LinkSettings settings;
  settings.telnet = (data[0] & 1) != 0;
  settings.charset = (data[0] & 2) ? host::Charset::Utf8 : host::Charset::Cp437;
  const int mode = (data[0] >> 2) % 3;  // lines, upload, download
  ++data;
  --size;
  MemoryPort port(data, size);
  host::Link link(port, settings);

  if (mode == 0) {
    std::string line;
    for (;;) {
      host::Link::Read r = link.read_line(line, 0);
      if (r == host::Link::Read::Closed || r == host::Link::Read::TimedOut) break;
      if (r != host::Link::Read::Line) continue;
      FUZZ_CHECK(line.size() <= settings.max_line);
      for (char c : line) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
    }
  } else if (mode == 1) {
    host::YappOptions options;
    options.timeout_ms = 0;
    options.max_upload = 4096;
    host::YappTarget target;
    target.owner = "N0CALL";
    target.lock_file = fuzz::station_root() + "/UPLOAD.LCK";
    target.place = [&up](const std::string& name, std::string& host_path, std::string&) {
      FUZZ_CHECK(!name.empty() && name == host::plain_dos_name(name));
      host_path = up + "/" + name;
      return true;
    };
    host::YappResult result = host::yapp_receive(link, target, options);
    host::yapp_drain(link, result, options);
    for (const auto& entry : fs::directory_iterator(up)) {
      const std::string name = entry.path().filename().string();
      // Only a whole file stays: no part file without resume.
      FUZZ_CHECK(name[0] != '.');
      FUZZ_CHECK(entry.is_regular_file() && entry.file_size() <= options.max_upload);
    }
    if (!result.ok) FUZZ_CHECK(result.bytes == 0 || !result.reason.empty());
  } else {
    host_file::File zero;
    FUZZ_CHECK(zero.open_read("/dev/zero"));
    host::YappSource source{&zero, "ZERO.BIN", 700, 0, 0};
    host::YappOptions options;
    options.timeout_ms = 0;
    options.si_retry_ms = 0;
    options.si_tries = 2;
    host::YappResult result = host::yapp_send(link, source, options);
    FUZZ_CHECK(result.bytes <= 700);
  }
  return 0;
}
