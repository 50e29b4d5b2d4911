// The console on Win32: the cells with their attributes written with
// WriteConsoleOutput into the visible part of the console, keys read as
// console key events and turned into DOS codes by their scan codes, the
// cursor's size from its scan lines, and the loudspeaker through Beep.
//
// Without a console on both sides (redirected) nothing is drawn, standard
// output leaves byte for byte, and keys are the xterm bytes on standard
// input, as on every platform.
#include <io.h>
#include <windows.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/xterm_keys.h"

namespace console {
namespace {

// Drawing waits for a key or for this much time since the last frame.
constexpr DWORD kFrameMs = 40;
// How long key_waiting sleeps for a key: the edit field's idle loop asks
// again and again.
constexpr DWORD kKeyPollMs = 30;
// Scan lines of a VGA text cell, for the cursor's size in percent.
constexpr int kCellLines = 16;

bool is_console(HANDLE handle) {
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

// The console's cursor size: the share of the cell its scan lines cover.
CONSOLE_CURSOR_INFO cursor_info(const CursorShape& shape) {
  CONSOLE_CURSOR_INFO info{};
  info.bVisible = shape.hidden() ? FALSE : TRUE;
  int lines = shape.end_line - shape.start_line + 1;
  if (lines <= 0) lines = kCellLines;  // a split cursor wraps round the cell
  int percent = lines * 100 / kCellLines;
  info.dwSize = static_cast<DWORD>(percent < 1 ? 1 : percent > 100 ? 100 : percent);
  return info;
}

// BIOS scan codes of keys pressed with Shift, Ctrl or Alt, where they differ
// from the key's own.
struct ShiftedScan {
  WORD scan;
  int shift, control, alt;  // 0: as the key's own
};
constexpr ShiftedScan kShiftedScans[] = {
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {key::kF11, 0x87, 0x89, 0x8B}, {key::kF12, 0x88, 0x8A, 0x8C},
    {key::kLeft, 0, 0x73, 0},     {key::kRight, 0, 0x74, 0},   {key::kEnd, 0, 0x75, 0},
    {key::kPageDown, 0, 0x76, 0}, {key::kHome, 0, 0x77, 0},    {key::kPageUp, 0, 0x84, 0},
};

// The BIOS scan codes of the keys without a character, by virtual key: not
// every console fills in the scan code of an event (Wine's on a terminal
// leaves it 0).
struct VirtualScan {
  WORD virtual_key;
  WORD scan;
};
constexpr VirtualScan kVirtualScans[] = {
    {VK_F1, 0x3B},          {VK_F2, 0x3C},         {VK_F3, 0x3D},          {VK_F4, 0x3E},
    {VK_F5, 0x3F},          {VK_F6, 0x40},         {VK_F7, 0x41},          {VK_F8, 0x42},
    {VK_F9, 0x43},          {VK_F10, key::kF10},   {VK_F11, key::kF11},    {VK_F12, key::kF12},
    {VK_HOME, key::kHome},  {VK_UP, key::kUp},     {VK_PRIOR, key::kPageUp}, {VK_LEFT, key::kLeft},
    {VK_RIGHT, key::kRight}, {VK_END, key::kEnd},  {VK_DOWN, key::kDown},  {VK_NEXT, key::kPageDown},
    {VK_INSERT, key::kIns}, {VK_DELETE, key::kDel},
};

// Keys that give no code of their own on the PC keyboard.
bool modifier_only(WORD virtual_key) {
  switch (virtual_key) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_CAPITAL: case VK_NUMLOCK:
    case VK_SCROLL: case VK_LWIN: case VK_RWIN: case VK_APPS:
      return true;
    default:
      return false;
  }
}

// One key press as DOS codes: the character, or 0 and the scan code.
void key_codes(const KEY_EVENT_RECORD& event, std::deque<int>& out) {
  if (!event.bKeyDown || modifier_only(event.wVirtualKeyCode)) return;
  const DWORD state = event.dwControlKeyState;
  const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  const bool control = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  const bool shift = (state & SHIFT_PRESSED) != 0;
  WORD scan = event.wVirtualScanCode;
  // The console numbers F11 and F12 as the keyboard does; the BIOS gives
  // them codes of their own.
  if (scan == 0x57) scan = key::kF11;
  if (scan == 0x58) scan = key::kF12;
  for (const VirtualScan& known : kVirtualScans)
    if (known.virtual_key == event.wVirtualKeyCode) scan = known.scan;
  if (scan == 0) scan = static_cast<WORD>(MapVirtualKeyW(event.wVirtualKeyCode, MAPVK_VK_TO_VSC));
  wchar_t wide = event.uChar.UnicodeChar;
  // Esc is a character on the PC; a console may give it none.
  if (wide == 0 && event.wVirtualKeyCode == VK_ESCAPE) wide = 0x1B;

  int codes[2];
  int count = 0;
  // Alt with a letter or digit gives no character on the PC, only its scan
  // code; Ctrl with Alt is AltGr, which types characters.
  bool alt_key = alt && !control && wide != 0 && wide < 0x80 &&
                 (ascii::is_letter(static_cast<char>(wide)) || (wide >= '0' && wide <= '9'));
  if (wide != 0 && !alt_key) {
    int byte = unicode_to_cp437(static_cast<char32_t>(wide));
    if (byte < 0) return;
    codes[count++] = byte;
  } else {
    if (scan == 0) return;
    int code = scan;
    for (const ShiftedScan& shifted : kShiftedScans) {
      if (shifted.scan != scan) continue;
      int chosen = alt ? shifted.alt : control ? shifted.control : shift ? shifted.shift : 0;
      if (chosen) code = chosen;
    }
    codes[count++] = 0;
    codes[count++] = code;
  }
  for (WORD r = 0; r < (event.wRepeatCount ? event.wRepeatCount : 1); ++r)
    out.insert(out.end(), codes, codes + count);
}

// The cursor, drawing and screen state put back on every way out.
HANDLE g_restore_output = INVALID_HANDLE_VALUE;
CONSOLE_CURSOR_INFO g_restore_cursor{};

BOOL WINAPI on_console_event(DWORD) {
  if (g_restore_output != INVALID_HANDLE_VALUE)
    SetConsoleCursorInfo(g_restore_output, &g_restore_cursor);
  return FALSE;  // and the default handling ends the program, as Ctrl-Break does
}

class ConsoleBackend : public Backend {
 public:
  bool start() {
    input_ = GetStdHandle(STD_INPUT_HANDLE);
    output_ = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(output_, &info)) return false;
    // The PC screen is the top left of what the window shows, as a DOS box
    // shows it.
    origin_ = COORD{info.srWindow.Left, info.srWindow.Top};
    buffer_size_ = info.dwSize;
    GetConsoleCursorInfo(output_, &original_cursor_);
    GetConsoleMode(input_, &original_input_mode_);
    // Key events only; Ctrl-C still interrupts, as Ctrl-Break does on DOS.
    SetConsoleMode(input_, ENABLE_PROCESSED_INPUT | ENABLE_EXTENDED_FLAGS);
    g_restore_output = output_;
    g_restore_cursor = original_cursor_;
    SetConsoleCtrlHandler(on_console_event, TRUE);
    for (auto& row : shown_)
      for (Cell& cell : row) cell = Cell{0, 0xFF};  // nothing shown yet
    return true;
  }

  void present(const Screen& screen) override {
    wanted_ = screen;
    dirty_ = true;
    if (GetTickCount() - last_draw_ >= kFrameMs) draw();
  }

  bool key_waiting() override {
    if (dirty_) draw();
    if (keys_.empty()) take_events(kKeyPollMs);
    return !keys_.empty();
  }

  int read_key() override {
    if (dirty_) draw();
    while (keys_.empty()) take_events(INFINITE);
    int k = keys_.front();
    keys_.pop_front();
    return k;
  }

  // The loudspeaker sounds for as long as the program waits with a tone on.
  void tone(int frequency) override { frequency_ = frequency; }
  void silence() override { frequency_ = 0; }
  void wait(int milliseconds) override {
    if (dirty_) draw();
    if (milliseconds <= 0) return;
    // Beep takes 37 Hz to 32767 Hz.
    if (frequency_ >= 37 && frequency_ <= 32767)
      Beep(static_cast<DWORD>(frequency_), static_cast<DWORD>(milliseconds));
    else
      Sleep(static_cast<DWORD>(milliseconds));
  }
  void bell() override { MessageBeep(0xFFFFFFFF); }
  // Standard output is on the screen already, where the teletype put it.
  void standard_output(const char*, size_t) override {}

  void shutdown() override {
    draw();
    SetConsoleCursorInfo(output_, &original_cursor_);
    SetConsoleMode(input_, original_input_mode_);
    SetConsoleCtrlHandler(on_console_event, FALSE);
    g_restore_output = INVALID_HANDLE_VALUE;
  }

 private:
  // Writes the rows that changed, then the cursor.
  void draw() {
    dirty_ = false;
    last_draw_ = GetTickCount();
    int first = kRows, last = -1;
    for (int y = 0; y < kRows; ++y) {
      if (std::memcmp(shown_[y], wanted_.cells[y], sizeof shown_[y]) != 0) {
        if (first == kRows) first = y;
        last = y;
      }
    }
    if (last >= 0) {
      CHAR_INFO cells[kRows * kColumns];
      for (int y = first; y <= last; ++y) {
        for (int x = 0; x < kColumns; ++x) {
          const Cell& cell = wanted_.cells[y][x];
          CHAR_INFO& out = cells[(y - first) * kColumns + x];
          char32_t glyph = cp437_to_unicode(cell.character);
          out.Char.UnicodeChar = glyph == 0 ? L' ' : static_cast<wchar_t>(glyph);
          // The PC attribute byte and the console's have one layout: blue,
          // green, red, intensity, then the same for the background, whose
          // top bit (blink on the PC) shows as a bright background.
          out.Attributes = cell.attribute;
          shown_[y][x] = cell;
        }
      }
      SMALL_RECT region{origin_.X, static_cast<SHORT>(origin_.Y + first),
                        static_cast<SHORT>(origin_.X + kColumns - 1),
                        static_cast<SHORT>(origin_.Y + last)};
      WriteConsoleOutputW(output_, cells, COORD{kColumns, static_cast<SHORT>(last - first + 1)},
                          COORD{0, 0}, &region);
    }
    COORD cursor{static_cast<SHORT>(origin_.X + wanted_.cursor_column),
                 static_cast<SHORT>(origin_.Y + wanted_.cursor_row)};
    if (cursor.X < buffer_size_.X && cursor.Y < buffer_size_.Y)
      SetConsoleCursorPosition(output_, cursor);
    if (!shape_shown_ || !(wanted_.cursor == shown_shape_)) {
      CONSOLE_CURSOR_INFO info = cursor_info(wanted_.cursor);
      SetConsoleCursorInfo(output_, &info);
      shown_shape_ = wanted_.cursor;
      shape_shown_ = true;
    }
  }

  // Waits up to timeout for input and turns the key events into codes.
  void take_events(DWORD timeout) {
    if (WaitForSingleObject(input_, timeout) != WAIT_OBJECT_0) return;
    INPUT_RECORD records[64];
    DWORD count = 0;
    DWORD available = 0;
    if (!GetNumberOfConsoleInputEvents(input_, &available) || available == 0) {
      if (timeout == INFINITE) Sleep(kKeyPollMs);  // signalled without events: do not spin
      return;
    }
    if (!ReadConsoleInputW(input_, records, 64, &count)) return;
    for (DWORD i = 0; i < count; ++i)
      if (records[i].EventType == KEY_EVENT) key_codes(records[i].Event.KeyEvent, keys_);
  }

  HANDLE input_ = INVALID_HANDLE_VALUE, output_ = INVALID_HANDLE_VALUE;
  COORD origin_{0, 0};
  COORD buffer_size_{kColumns, kRows};
  CONSOLE_CURSOR_INFO original_cursor_{};
  DWORD original_input_mode_ = 0;
  Screen wanted_;
  Cell shown_[kRows][kColumns];
  CursorShape shown_shape_;
  bool shape_shown_ = false;
  bool dirty_ = true;
  DWORD last_draw_ = 0;
  int frequency_ = 0;
  std::deque<int> keys_;
};

// Redirected: the keys are xterm bytes on a file or pipe, the output the
// program's byte stream.
class RedirectedBackend : public Backend {
 public:
  RedirectedBackend(int input_fd, int output_fd)
      : in_(reinterpret_cast<HANDLE>(_get_osfhandle(input_fd))),
        out_(reinterpret_cast<HANDLE>(_get_osfhandle(output_fd))) {
    pipe_ = GetFileType(in_) == FILE_TYPE_PIPE;
  }

  void present(const Screen&) override {}
  bool shows_screen() const override { return false; }

  bool key_waiting() override { return keys_.key_waiting(static_cast<int>(kKeyPollMs)); }
  int read_key() override { return keys_.read_key(); }

  void tone(int) override {}
  void silence() override {}
  void wait(int milliseconds) override {
    if (milliseconds > 0) Sleep(static_cast<DWORD>(milliseconds));
  }
  // The 0x07 is in the output bytes already; nothing else to ring.
  void bell() override {}

  void standard_output(const char* bytes, size_t length) override {
    // Written at once: a run that is ended must not lose what it said.
    while (length > 0) {
      DWORD written = 0;
      DWORD chunk = length > 65536 ? 65536 : static_cast<DWORD>(length);
      if (!WriteFile(out_, bytes, chunk, &written, nullptr) || written == 0) return;
      bytes += written;
      length -= written;
    }
  }

 private:
  // Bytes waiting in a pipe, polled: pipes have no wait of their own.
  bool pipe_ready(DWORD timeout) {
    DWORD waited = 0;
    for (;;) {
      DWORD available = 0;
      if (!PeekNamedPipe(in_, nullptr, 0, nullptr, &available, nullptr)) return true;  // closed
      if (available > 0) return true;
      if (timeout != INFINITE && waited >= timeout) return false;
      Sleep(10);
      waited += 10;
    }
  }

  // Reads what there is; Nothing when nothing came within the time.
  XtermKeyStream::Fill fill(int timeout_ms, std::string& bytes) {
    if (in_ == INVALID_HANDLE_VALUE) return XtermKeyStream::Fill::Ended;
    DWORD timeout = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
    if (pipe_ && !pipe_ready(timeout)) return XtermKeyStream::Fill::Nothing;
    char buffer[4096];
    DWORD n = 0;
    if (!ReadFile(in_, buffer, sizeof buffer, &n, nullptr) || n == 0) return XtermKeyStream::Fill::Ended;
    bytes.append(buffer, n);
    return XtermKeyStream::Fill::Got;
  }

  HANDLE in_, out_;
  bool pipe_ = false;
  XtermKeyStream keys_{[this](int timeout_ms, std::string& bytes) { return fill(timeout_ms, bytes); }};
};

}  // namespace

bool terminal_attached() {
  return is_console(GetStdHandle(STD_INPUT_HANDLE)) && is_console(GetStdHandle(STD_OUTPUT_HANDLE));
}

std::unique_ptr<Backend> make_terminal_backend(std::string&) {
  auto backend = std::make_unique<ConsoleBackend>();
  if (!backend->start()) return nullptr;
  return backend;
}

std::unique_ptr<Backend> make_redirected_backend(int input_fd, int output_fd) {
  return std::make_unique<RedirectedBackend>(input_fd, output_fd);
}

}  // namespace console
