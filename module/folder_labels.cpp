#include "module/folder_labels.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/ascii.h"

namespace brimlo {

namespace {

// FNV-1a over the upper-cased name.  Names of one hash are told apart by
// reading their records back, so a collision costs a read, never a label.
constexpr uint64_t kHashStart = 14695981039346656037ull;
uint64_t hash_step(uint64_t hash, char c) { return (hash ^ static_cast<unsigned char>(ascii::upper(c))) * 1099511628211ull; }

// Whether the record's path begins with the folder's prefix, a to z in
// either case (the record's zero byte ends it too): it then lies in the
// folder's part of the walk.  No record holds a prefix longer than its path.
bool begins_with(const char (&path)[labels::kPathSize], std::string_view prefix) {
  return prefix.size() <= static_cast<size_t>(labels::kPathSize) &&
         ascii::equal_ignoring_case({path, prefix.size()}, prefix);
}

// The hash of the name that follows the prefix, when the record's path is
// the prefix and one name, and a whole path.
bool name_below(const char (&path)[labels::kPathSize], std::string_view prefix, uint64_t& hash) {
  if (!begins_with(path, prefix)) return false;
  hash = kHashStart;
  size_t i = prefix.size();
  for (; i < static_cast<size_t>(labels::kPathSize) && path[i] != '\0'; ++i) {
    if (path[i] == '\\') return false;
    hash = hash_step(hash, path[i]);
  }
  return i > prefix.size() && i < static_cast<size_t>(labels::kPathSize);
}

}  // namespace

// In walk order the records below one folder lie together: once they end,
// no walked record after them belongs to it, and the pass goes on only with
// the records added behind the walk.
bool FolderLabels::gather(labels::RecordBlocks& file, const char* prefix, size_t prefix_length) {
  candidates_.clear();
  prefix_length_ = prefix_length;
  record_count_ = 0;
  position_ = 0;
  uint64_t walked = 0;
  const bool ordered = file.walk_order(walked);
  bool inside = false;  // among the folder's walked records
  const labels::LabelRecord* run = nullptr;
  long count;
  while ((count = file.next(run)) > 0) {
    const uint64_t first = file.first_index();
    record_count_ = first + static_cast<uint64_t>(count);
    for (long i = 0; i < count; ++i) {
      const uint64_t index = first + static_cast<uint64_t>(i);
      if (ordered && index < walked) {
        bool below = begins_with(run[i].path, {prefix, prefix_length});
        if (inside && !below) {
          // The file holds at least the walked records.
          if (!file.skip_to(walked)) return false;
          record_count_ = walked;
          break;
        }
        inside = below;
        if (!below) continue;
      }
      uint64_t hash;
      if (name_below(run[i].path, {prefix, prefix_length}, hash)) candidates_.push_back({hash, index});
    }
  }
  if (count < 0) return false;
  std::sort(candidates_.begin(), candidates_.end());
  return true;
}

FolderLabels::Lookup FolderLabels::lookup(labels::RecordBlocks& file, const char* entry_path,
                                          labels::LabelRecord& record) {
  // A folder listed in the order its records were written finds each at
  // the record after the last: the circular lookup's first look, and so
  // its answer whenever the path is there.
  // A read that fails here is left to the lookup below, which reads where
  // it must and reports what it meets.
  if (position_ < record_count_) {
    if (file.read_at(position_, record) == 1 && labels::same_path_ignoring_case(record.path, entry_path)) {
      ++position_;
      return Lookup::Found;
    }
  }
  uint64_t hash = kHashStart;
  for (const char* c = entry_path + prefix_length_; *c; ++c) hash = hash_step(hash, *c);
  auto first = std::lower_bound(candidates_.begin(), candidates_.end(), Candidate{hash, 0});
  auto last = first;
  while (last != candidates_.end() && last->name_hash == hash) ++last;
  // From where the last lookup stopped to the end, then from the start.
  auto from = std::lower_bound(first, last, Candidate{hash, position_});
  for (int pass = 0; pass < 2; ++pass) {
    auto begin = pass == 0 ? from : first, end = pass == 0 ? last : from;
    for (auto it = begin; it != end; ++it) {
      int got = file.read_at(it->index, record);
      if (got < 0) return Lookup::ReadError;
      if (got == 0 || !labels::same_path_ignoring_case(record.path, entry_path)) continue;
      position_ = it->index + 1;
      return Lookup::Found;
    }
  }
  position_ = record_count_;
  return Lookup::Missing;
}

}  // namespace brimlo
