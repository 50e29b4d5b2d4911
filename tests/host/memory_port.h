// A link port in memory for tests of the link and what sends through it.
#pragma once

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "host/link.h"

namespace link_test {

// The bytes a test hands the link, taken in one read; what it sends.  A
// peer that answers is scripted with answer(): each reply comes once what
// was sent since the last one holds the bytes it waits for, so a transfer
// runs to and fro without a clock.  With replies still to come, or with
// `silent` set, a read with nothing there times out at once; otherwise the
// input has ended.
class MemoryPort : public host::LinkPort {
 public:
  explicit MemoryPort(std::string input = "") : input_(std::move(input)) {}
  void answer(std::string after, std::string reply) { answers_.push_back({std::move(after), std::move(reply)}); }

  long read(unsigned char* buffer, size_t size, int) override {
    if (input_.empty()) take_answer();
    if (input_.empty()) return answers_.empty() && !silent ? 0 : host::kPortTimedOut;
    size_t n = std::min(size, input_.size());
    input_.copy(reinterpret_cast<char*>(buffer), n);
    input_.erase(0, n);
    return static_cast<long>(n);
  }
  bool write(const void* bytes, size_t size, int timeout_ms) override {
    ++writes;
    timeouts.push_back(timeout_ms);
    if (refuse_writes || writes > writes_taken) return false;
    sent.append(static_cast<const char*>(bytes), size);
    pieces.emplace_back(static_cast<const char*>(bytes), size);
    return true;
  }
  std::string sent;
  std::vector<std::string> pieces;  // each write's bytes
  bool refuse_writes = false;       // as a peer that stopped reading
  int writes_taken = 1 << 30;       // the writes a peer takes before it stops reading
  bool silent = false;              // as a peer that sends nothing more but stays
  int writes = 0;
  std::vector<int> timeouts;

 private:
  struct Answer {
    std::string after, reply;
  };
  void take_answer() {
    if (answers_.empty()) return;
    const size_t at = sent.find(answers_.front().after, heard_);
    if (at == std::string::npos) return;
    heard_ = at + answers_.front().after.size();
    input_ = std::move(answers_.front().reply);
    answers_.pop_front();
  }

  std::string input_;
  std::deque<Answer> answers_;
  size_t heard_ = 0;  // what was sent before this has been answered
};

}  // namespace link_test
