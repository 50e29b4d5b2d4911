/*
 * Plays back a queue of key codes to the console and records what the console does in return. The
 * building methods append to the queue, key_waiting and read_key take from its front, and idle
 * markers share the queue with the keys, so pauses fall exactly where they were scripted.
 */
#include "tests/support/console_script.h"

namespace console {

ScriptBackend& ScriptBackend::text(std::string_view characters) {
  // Going through unsigned char keeps high bytes positive; as a signed char, 0xFF would become -1
  // and be taken for kIdle.
  for (char c : characters) script_.push_back(static_cast<unsigned char>(c));
  return *this;
}

ScriptBackend& ScriptBackend::code(int character) {
  script_.push_back(character);
  return *this;
}

ScriptBackend& ScriptBackend::scan(int scan_code) {
  script_.push_back(0);
  script_.push_back(scan_code);
  return *this;
}

ScriptBackend& ScriptBackend::idle(int polls) {
  for (int i = 0; i < polls; ++i) script_.push_back(kIdle);
  return *this;
}

int ScriptBackend::beeps() const {
  int n = 0;
  for (const Sound& s : sounds) n += s.frequency == 250 ? 1 : 0;
  return n;
}

void ScriptBackend::present(const Screen& screen) {
  ++presents;
  if (shapes.empty() || !(shapes.back() == screen.cursor)) shapes.push_back(screen.cursor);
}

bool ScriptBackend::key_waiting() {
  if (!script_.empty() && script_.front() == kIdle) {
    script_.pop_front();
    ++idle_polls;
    return false;
  }
  return true;  // a key, or a dry script that read_key reports
}

int ScriptBackend::read_key() {
  while (!script_.empty() && script_.front() == kIdle) script_.pop_front();
  if (script_.empty()) throw ScriptRanDry();
  // The hook runs while the key is still queued. A scan-code key is two entries, so it triggers
  // the hook twice.
  if (on_read_key) on_read_key();
  int k = script_.front();
  script_.pop_front();
  return k;
}

void ScriptBackend::tone(int frequency) { sounds.push_back({frequency, 0}); }
void ScriptBackend::silence() { sounds.push_back({0, 0}); }
void ScriptBackend::wait(int milliseconds) { sounds.push_back({0, milliseconds}); }
void ScriptBackend::bell() { ++bells; }

void ScriptBackend::standard_output(const char* bytes, size_t length) { output.append(bytes, length); }

void ScriptBackend::shutdown() { shut_down = true; }

}  // namespace console
