// fv: the archive viewer that VIEW starts as "fv FILE /C".  Its answer goes
// straight to the module's standard output, so it speaks as the module
// does: CR LF lines in code page 437.
#include <clocale>
#include <cstdio>
#include <string>

#include "archive/contents_list.h"
#include "platform/ascii.h"
#include "platform/process_limits.h"

namespace {

// The walk gives up after kWalkTime; the processor-time bound stops the
// program should a decompressor outrun the clock between two looks at it,
// and the address-space bound fails a dictionary that a hostile header
// claims to need.
constexpr archive_walk::Limits kLimits = {
    .unpacked_bytes = uint64_t{2} << 30,
    .members = 100000,
    .time = std::chrono::seconds(8),
};
constexpr unsigned kProcessorSeconds = 12;
// A sanitizer's shadow memory takes terabytes of address space: no bound
// fits a build that carries one.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint64_t kAddressSpace = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr uint64_t kAddressSpace = 0;
#else
constexpr uint64_t kAddressSpace = uint64_t{768} << 20;
#endif
#else
constexpr uint64_t kAddressSpace = uint64_t{768} << 20;
#endif

std::string shown_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return ascii::upper_case(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

int main(int argc, char** argv) {
  // "/C" asks for the plain list, the only one there is.
  bool usable = argc == 2 || (argc == 3 && ascii::equal_ignoring_case(argv[2], "/C"));
  if (!usable || argv[1][0] == '\0') {
    std::fputs("usage: fv FILE [/C]\n", stderr);
    return 2;
  }
  process_limits::limit_self(kProcessorSeconds, kAddressSpace);
  // Names that an archive keeps in UTF-16 or UTF-8 reach us as UTF-8.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  std::string path = argv[1];
  bool whole = contents_list::write(path, shown_name(path), kLimits, [](std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  });
  return std::fflush(stdout) == 0 && whole ? 0 : 1;
}
