// The operator's edit field fed any key sequence on the scripted console:
// the first bytes place and size the field and give its text, the rest are
// keys (0xE0 makes the next byte a scan code: Home, End, arrows, Ins, Del,
// F10).  The text buffer is exactly width + 1 bytes, so a write past it is
// caught.
#include <cstring>
#include <memory>

#include "platform/console.h"
#include "tests/support/console_script.h"
#include "tests/fuzz/fuzz_check.h"
#include "utility/edit_field.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const int width = 1 + data[2] % sorvik::kEditFieldMaxWidth;
  // A field lies on the screen: the callers place it so.
  const int column = 1 + data[0] % (width >= console::kColumns ? 1 : console::kColumns - width + 1);
  const int row = 1 + data[1] % console::kRows;
  const unsigned options = data[3];
  const uint8_t colour = data[4];
  const size_t text_length = data[5] % (width + 1);
  size_t at = 6;

  std::unique_ptr<char[]> text(new char[width + 1]);
  std::memset(text.get(), 0, width + 1);
  for (size_t i = 0; i < text_length && at < size; ++i, ++at) text[i] = data[at] ? static_cast<char>(data[at]) : ' ';

  auto backend = std::make_unique<console::ScriptBackend>();
  for (; at < size; ++at) {
    if (data[at] == 0xE0 && at + 1 < size) backend->scan(data[++at]);
    else backend->code(data[at]);
  }
  console::set_backend(std::move(backend));
  console::reset_screen();

  sorvik::OperatorFlags flags{true, true};
  int result = 0;
  bool ended = true;
  try {
    result = sorvik::edit_field(column, row, width, text.get(), options, colour, flags);
  } catch (const console::ScriptRanDry&) {
    ended = false;
  }
  console::close_console();
  if (!ended) return 0;

  const size_t length = strnlen(text.get(), width + 1);
  FUZZ_CHECK(length <= static_cast<size_t>(width));
  if (result >= 0) {
    // Enter: the trimmed text and its length.
    FUZZ_CHECK(static_cast<size_t>(result) == length);
    FUZZ_CHECK(length == 0 || (text[0] != ' ' && text[length - 1] != ' '));
  } else {
    FUZZ_CHECK(result == -1);
    FUZZ_CHECK(length == static_cast<size_t>(width));
  }
  return 0;
}
