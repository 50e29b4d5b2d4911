// A back end for tests: keys come from a script, and what the console did
// with the loudspeaker, the bell and standard output is recorded.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace console {

// Thrown by read_key when the script has no key left: a test that runs dry
// has a fault of its own, and must not hang.
struct ScriptRanDry : std::runtime_error {
  ScriptRanDry() : std::runtime_error("key script ran dry") {}
};

class ScriptBackend : public Backend {
 public:
  // Script building; each returns *this so that steps chain.
  ScriptBackend& text(std::string_view characters);  // character codes, byte for byte
  ScriptBackend& code(int character);                 // one character code (Enter, Esc, ...)
  ScriptBackend& scan(int scan_code);                 // 0, then the scan code
  ScriptBackend& idle(int polls = 1);                 // key_waiting answers false this often

  struct Sound {
    int frequency;     // 0 for silence
    int milliseconds;  // for a wait; 0 otherwise
    friend bool operator==(const Sound&, const Sound&) = default;
  };
  // How many beeps (a 250 Hz tone) were started.
  int beeps() const;

  std::vector<Sound> sounds;
  int bells = 0;
  std::string output;        // standard output bytes
  int presents = 0;          // present calls
  int idle_polls = 0;        // key_waiting calls that answered false
  std::vector<CursorShape> shapes;  // cursor shape at each change seen by present
  bool shut_down = false;
  // Called before each key is handed out, to look at the screen mid-run.
  std::function<void()> on_read_key;

  void present(const Screen& screen) override;
  bool key_waiting() override;
  int read_key() override;
  void tone(int frequency) override;
  void silence() override;
  void wait(int milliseconds) override;
  void bell() override;
  void standard_output(const char* bytes, size_t length) override;
  void shutdown() override;

 private:
  static constexpr int kIdle = -1;
  std::deque<int> script_;
};

}  // namespace console
