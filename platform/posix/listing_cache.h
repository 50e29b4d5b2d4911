// Directory listings for the case-insensitive matching of DOS names to host
// names.  A run reads a directory once however many names it looks up there;
// the program's own creates, renames and deletes drop the listing they make
// stale (path_lookup.h), and so does every child program, which may have
// changed anything.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// What the directory itself says an entry is, when it says so: a walk of a
// tree then needs no status call for its files and directories.
enum class EntryKind : char { Unknown, File, Directory };

struct Listing {
  std::string directory;
  dev_t device = 0;
  ino_t inode = 0;
  std::string names;             // every name, each ended by a zero byte and followed by its EntryKind
  std::vector<uint32_t> order;   // offsets into names: upper-cased byte order, case twins by their own bytes

  std::string_view name(size_t i) const { return std::string_view(names.data() + order[i]); }
  EntryKind kind(size_t i) const { return static_cast<EntryKind>(names[order[i] + name(i).size() + 1]); }
  size_t bytes() const { return directory.size() + names.size() + order.size() * sizeof(uint32_t); }

  // The host name that a DOS component reaches: the exact spelling first,
  // else the twin already in upper case, else the first twin in byte order;
  // empty when there is none.
  std::string_view lookup(std::string_view wanted) const;
};

// A directory's names in listing order; nullptr when it cannot be opened or
// read to the end (errno tells why).
std::shared_ptr<const Listing> read_listing(const std::string& directory);

class ListingCache {
 public:
  // Enough for a few directories of well over 10,000 names each.
  static constexpr size_t kByteLimit = 8u << 20;
  static constexpr size_t kListingLimit = 64;

  std::shared_ptr<const Listing> find(const std::string& directory) const;
  // The cached listing, else a fresh one, kept when it fits the bound
  // (oldest listings make room first).
  std::shared_ptr<const Listing> load(const std::string& directory);
  // Drops every listing of this directory, under whatever spelling or
  // drive it was read.
  void forget(const std::string& directory);
  // Drops the listing read under exactly this name, which is still right:
  // it only makes room.
  void release(const std::string& directory);
  void clear();

 private:
  std::vector<std::shared_ptr<const Listing>> listings_;
  size_t bytes_ = 0;
};

ListingCache& listing_cache();

}  // namespace dos
