#include "platform/posix/listing_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/ascii.h"

namespace dos {

namespace {

// Equal upper-cased names are ordered by their own bytes, so a group of
// case twins starts with its first in byte order.
// The names are compared where they lie, zero-terminated: measuring each
// one for every comparison cost the rebuild as much as the comparisons.
bool listing_order(const char* a, const char* b) {
  for (size_t i = 0;; ++i) {
    unsigned char x = static_cast<unsigned char>(ascii::upper(a[i]));
    unsigned char y = static_cast<unsigned char>(ascii::upper(b[i]));
    if (x != y) return x < y;
    if (x == 0) break;
  }
  return std::strcmp(a, b) < 0;
}

// The first eight bytes of a name, upper-cased and zero from its end on,
// as a number that orders as those bytes do, eight bytes at a time;
// `ended` when the name ends within them.  Names mostly differ within
// their first eight bytes, so a listing's sort mostly compares these.
uint64_t leading_bytes(const char* name, bool& ended) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  uint64_t bytes;
  std::memcpy(&bytes, name, sizeof bytes);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  bytes = __builtin_bswap64(bytes);
#endif
  // The lowest byte marked is the name's zero exactly (bits above it may
  // be marked by the borrow, and are cut off with it).
  const uint64_t zeros = (bytes - kOnes) & ~bytes & kHighs;
  ended = zeros != 0;
  if (ended) {
    const int kept = __builtin_ctzll(zeros) / 8;
    bytes &= kept == 0 ? 0 : ~0ull >> (64 - 8 * kept);
  }
  // a to z, bytes below 0x80 only, less 0x20.
  const uint64_t low = bytes & ~kHighs;
  const uint64_t from_a = low + (0x80 - 'a') * kOnes, past_z = low + (0x80 - 'z' - 1) * kOnes;
  bytes ^= (from_a & ~past_z & ~bytes & kHighs) >> 2;
  return __builtin_bswap64(bytes);
}

// A name's leading bytes (above), read from a copy when the name lies
// within eight bytes of the end of the names.
uint64_t leading_bytes_at(const std::string& names, uint32_t at, bool& ended) {
  if (at + 8 <= names.size()) return leading_bytes(names.data() + at, ended);
  char padded[8] = {};
  std::memcpy(padded, names.data() + at, names.size() - at);
  return leading_bytes(padded, ended);
}

// Names in listing order.  Runs of up to kRun names are sorted with each
// name's leading bytes made once, not at every comparison (the sort was a
// 10,000-name listing's largest cost of its own), then merged; the runs
// bound the keys' memory in a folder of 100,000 names.
void sort_listing(Listing& listing) {
  constexpr size_t kRun = 16384;
  struct Keyed {
    uint64_t key;
    uint32_t offset;
    bool ended;
  };
  const char* base = listing.names.data();
  auto keyed_order = [base](const Keyed& a, const Keyed& b) {
    if (a.key != b.key) return a.key < b.key;
    // Equal leading bytes that hold one name's end hold both names' ends.
    if (a.ended) return std::strcmp(base + a.offset, base + b.offset) < 0;
    return listing_order(base + a.offset, base + b.offset);
  };
  std::vector<uint32_t>& order = listing.order;
  std::vector<Keyed> keyed(std::min(order.size(), kRun));
  for (size_t start = 0; start < order.size(); start += kRun) {
    const size_t count = std::min(kRun, order.size() - start);
    for (size_t i = 0; i < count; ++i) {
      keyed[i].offset = order[start + i];
      keyed[i].key = leading_bytes_at(listing.names, keyed[i].offset, keyed[i].ended);
    }
    std::sort(keyed.begin(), keyed.begin() + static_cast<std::ptrdiff_t>(count), keyed_order);
    for (size_t i = 0; i < count; ++i) order[start + i] = keyed[i].offset;
  }
  auto offset_order = [&](uint32_t a, uint32_t b) {
    Keyed x{0, a, false}, y{0, b, false};
    x.key = leading_bytes_at(listing.names, a, x.ended);
    y.key = leading_bytes_at(listing.names, b, y.ended);
    return keyed_order(x, y);
  };
  auto at = [&order](size_t i) { return order.begin() + static_cast<std::ptrdiff_t>(std::min(i, order.size())); };
  for (size_t width = kRun; width < order.size(); width *= 2)
    for (size_t start = 0; start + width < order.size(); start += 2 * width)
      std::inplace_merge(at(start), at(start + width), at(start + 2 * width), offset_order);
}

// Symbolic links are followed by the status call, so they count as unknown,
// as do pipes, sockets and devices, which are rare.
EntryKind kind_of(const struct dirent& entry) {
#ifdef DT_REG
  if (entry.d_type == DT_REG) return EntryKind::File;
  if (entry.d_type == DT_DIR) return EntryKind::Directory;
#endif
  (void)entry;
  return EntryKind::Unknown;
}

}  // namespace

std::string_view Listing::lookup(std::string_view wanted) const {
  // The comparison ignores case, so the search lands on the first of a group of twins, and the
  // loop below walks the group until a name differs.
  auto it = std::lower_bound(order.begin(), order.end(), wanted, [this](uint32_t offset, std::string_view w) {
    return ascii::compare_ignoring_case(std::string_view(names.data() + offset), w) < 0;
  });
  std::string_view chosen;
  for (; it != order.end(); ++it) {
    std::string_view candidate(names.data() + *it);
    if (ascii::compare_ignoring_case(candidate, wanted) != 0) break;
    if (candidate == wanted) return candidate;
    if (chosen.empty() || (ascii::in_upper_case(candidate) && !ascii::in_upper_case(chosen))) chosen = candidate;
  }
  return chosen;
}

std::shared_ptr<const Listing> read_listing(const std::string& directory) {
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  DIR* dir = fstat(fd, &st) == 0 ? fdopendir(fd) : nullptr;
  if (!dir) {
    close(fd);
    return nullptr;
  }
  auto listing = std::make_shared<Listing>();
  listing->directory = directory;
  listing->device = st.st_dev;
  listing->inode = st.st_ino;
  // A listing cut short by a read error is no listing: it would hide names.
  bool failed = false;
  for (;;) {
    errno = 0;
    struct dirent* entry = readdir(dir);
    if (!entry) {
      failed = errno != 0;
      break;
    }
    listing->order.push_back(static_cast<uint32_t>(listing->names.size()));
    listing->names.append(entry->d_name);
    listing->names.push_back('\0');
    listing->names.push_back(static_cast<char>(kind_of(*entry)));
  }
  closedir(dir);
  if (failed) {
    errno = EIO;
    return nullptr;
  }
  sort_listing(*listing);
  return listing;
}

std::shared_ptr<const Listing> ListingCache::find(const std::string& directory) const {
  for (const auto& listing : listings_)
    if (listing->directory == directory) return listing;
  return nullptr;
}

std::shared_ptr<const Listing> ListingCache::load(const std::string& directory) {
  if (auto cached = find(directory)) return cached;
  auto listing = read_listing(directory);
  // A listing over the limit by itself is handed out but not kept; making room for it would empty
  // the cache in vain.
  if (!listing || listing->bytes() > kByteLimit) return listing;
  while (!listings_.empty() && (bytes_ + listing->bytes() > kByteLimit || listings_.size() >= kListingLimit)) {
    bytes_ -= listings_.front()->bytes();
    listings_.erase(listings_.begin());
  }
  bytes_ += listing->bytes();
  listings_.push_back(listing);
  return listing;
}

void ListingCache::release(const std::string& directory) {
  // Going backwards, an erase shifts only entries already visited.
  for (size_t i = listings_.size(); i-- > 0;) {
    if (listings_[i]->directory != directory) continue;
    bytes_ -= listings_[i]->bytes();
    listings_.erase(listings_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void ListingCache::forget(const std::string& directory) {
  struct stat st;
  // When the status call fails, only the name can match.
  bool known = stat(directory.c_str(), &st) == 0;
  for (size_t i = listings_.size(); i-- > 0;) {
    const Listing& l = *listings_[i];
    if (l.directory == directory || (known && l.device == st.st_dev && l.inode == st.st_ino)) {
      bytes_ -= l.bytes();
      listings_.erase(listings_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

void ListingCache::clear() {
  listings_.clear();
  bytes_ = 0;
}

ListingCache& listing_cache() {
  static ListingCache cache;
  return cache;
}

}  // namespace dos
