// Label file bytes built by hand, so that tests see the format on disk and
// not only what the library makes of it.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace label_bytes {

inline std::string record(const std::string& path, const std::string& label, int32_t stamp,
                          std::array<unsigned char, 4> reserved = {}, char path_fill = '\0') {
  std::string bytes(128, '\0');
  std::memset(bytes.data(), path_fill, 80);
  std::memcpy(bytes.data(), path.data(), path.size());
  bytes[path.size()] = '\0';
  std::memcpy(bytes.data() + 80, label.data(), label.size());
  uint32_t value = static_cast<uint32_t>(stamp);
  for (int i = 0; i < 4; ++i) bytes[120 + i] = static_cast<char>(value >> (8 * i));
  for (int i = 0; i < 4; ++i) bytes[124 + i] = static_cast<char>(reserved[i]);
  return bytes;
}

inline std::string path_of(const std::string& file, size_t n) { return std::string(file.c_str() + 128 * n); }
inline std::string label_of(const std::string& file, size_t n) {
  return std::string(file.c_str() + 128 * n + 80);
}
inline int32_t stamp_of(const std::string& file, size_t n) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<unsigned char>(file[128 * n + 120 + i])) << (8 * i);
  return static_cast<int32_t>(value);
}

}  // namespace label_bytes
