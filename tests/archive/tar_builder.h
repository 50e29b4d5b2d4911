// Small tar archives made in the test, for names and sizes that no tool
// would write: a ustar header per member, the data, two zero blocks.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace tar_builder {

inline void add(std::string& tar, std::string_view name, std::string_view data, char type = '0') {
  char header[512] = {};
  std::memcpy(header, name.data(), name.size() < 100 ? name.size() : 100);
  std::snprintf(header + 100, 8, "%07o", 0644);
  std::snprintf(header + 108, 8, "%07o", 0);
  std::snprintf(header + 116, 8, "%07o", 0);
  std::snprintf(header + 124, 12, "%011zo", data.size());
  std::snprintf(header + 136, 12, "%011o", 1715949296u);  // 2024-05-17 12:34:56 UTC
  header[156] = type;
  std::memcpy(header + 257, "ustar", 6);
  std::memcpy(header + 263, "00", 2);
  std::memset(header + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : header) sum += c;
  std::snprintf(header + 148, 8, "%06o", sum);
  tar.append(header, sizeof header);
  tar.append(data);
  tar.append((512 - data.size() % 512) % 512, '\0');
}

inline std::string finish(std::string tar) { return tar + std::string(1024, '\0'); }

}  // namespace tar_builder
