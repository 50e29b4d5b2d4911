// A link port in memory for tests of the link and what sends through it.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "host/link.h"

namespace link_test {

// The bytes a test hands the link, taken in one read; what it sends.
class MemoryPort : public host::LinkPort {
 public:
  explicit MemoryPort(std::string input) : input_(std::move(input)) {}
  long read(unsigned char* buffer, size_t size, int) override {
    if (input_.empty()) return 0;
    size_t n = std::min(size, input_.size());
    input_.copy(reinterpret_cast<char*>(buffer), n);
    input_.erase(0, n);
    return static_cast<long>(n);
  }
  bool write(const void* bytes, size_t size, int timeout_ms) override {
    ++writes;
    timeouts.push_back(timeout_ms);
    if (refuse_writes) return false;
    sent.append(static_cast<const char*>(bytes), size);
    return true;
  }
  std::string sent;
  bool refuse_writes = false;  // as a peer that stopped reading
  int writes = 0;
  std::vector<int> timeouts;

 private:
  std::string input_;
};

}  // namespace link_test
