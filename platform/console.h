// The PC colour text console: an 80 by 25 screen of character and attribute
// bytes (code page 437) with a text window, a cursor and formatted output,
// the BIOS keyboard, the cursor shape and the loudspeaker.
//
// The screen lives in memory; a back end shows it.  On a terminal (standard
// input and standard output both terminals) the back end draws it with
// ncursesw and reads keys; otherwise nothing is drawn, keys come from
// standard input as xterm bytes, and only what the program writes with
// std_printf reaches standard output.  Tests use the scripted back end of
// tests/support/console_script.h.
//
// A program that uses the console writes its standard output through
// std_printf only: on a terminal, bytes written past the console would land
// in the middle of the drawn screen.
//
// Columns and rows are counted from 1 (screen and window), as the console
// operations of a DOS compiler's library count them; poke_cell and peek_cell
// count from 0, as offsets into text memory do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace console {

constexpr int kColumns = 80;
constexpr int kRows = 25;

struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct TextInfo {
  int left = 1, top = 1, right = kColumns, bottom = kRows;  // window, screen coordinates
  uint8_t attribute = 0x07;                                  // text colour
  int cursor_x = 1, cursor_y = 1;                            // inside the window
};

// The video service's cursor: scan lines of the character cell.  A start
// line with bit 5 (0x20) set hides the cursor, as on the PC.
struct CursorShape {
  int start_line = 13;
  int end_line = 14;
  bool hidden() const { return (start_line & 0x20) != 0; }
  // Drawn as a block when it covers at least a third of the cell.
  bool block() const { return !hidden() && end_line - start_line >= 4; }
  friend bool operator==(const CursorShape&, const CursorShape&) = default;
};
constexpr CursorShape kNormalCursor{13, 14};

// Everything a back end shows.
struct Screen {
  Cell cells[kRows][kColumns];
  int cursor_column = 0, cursor_row = 0;  // from 0, screen coordinates
  CursorShape cursor;
};

// DOS key codes: read_key returns a character code, or 0 and then, on the
// next call, the scan code of a key without a character.
namespace key {
constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kEnter = 13;
constexpr int kEsc = 27;
// Scan codes (after a 0).
constexpr int kF1 = 0x3B;  // F1..F10 are 0x3B..0x44
constexpr int kF10 = 0x44;
constexpr int kHome = 0x47;
constexpr int kUp = 0x48;
constexpr int kPageUp = 0x49;
constexpr int kLeft = 0x4B;
constexpr int kRight = 0x4D;
constexpr int kEnd = 0x4F;
constexpr int kDown = 0x50;
constexpr int kPageDown = 0x51;
constexpr int kIns = 0x52;
constexpr int kDel = 0x53;
constexpr int kF11 = 0x85;
constexpr int kF12 = 0x86;
}  // namespace key

// What shows the screen and supplies keys.
class Backend {
 public:
  virtual ~Backend() = default;
  // Called after every console operation that changed the screen or the
  // cursor; a back end may defer drawing until it waits for a key.
  virtual void present(const Screen& screen) = 0;
  // True when a key code is waiting.  May block briefly (tens of
  // milliseconds) so that a caller polling in a loop does not spin.
  virtual bool key_waiting() = 0;
  // Waits for the next key code (a character, or 0 followed by a scan code on
  // the next call).  Must not spin.
  virtual int read_key() = 0;
  // The loudspeaker: tone(frequency) starts it, silence() stops it,
  // wait(milliseconds) is the delay between.
  virtual void tone(int frequency) = 0;
  virtual void silence() = 0;
  virtual void wait(int milliseconds) = 0;
  // The BIOS teletype's bell (a 0x07 in standard output).
  virtual void bell() = 0;
  // Bytes that the program writes to its standard output, already in DOS
  // text mode (CR LF).  The terminal back end shows them through the screen
  // only; the redirected back end passes them on unchanged.
  virtual void standard_output(const char* bytes, size_t length) = 0;
  // Restores the terminal and writes out what is pending; called on every
  // way out.  Called at most once.
  virtual void shutdown() {}
  // False when nothing of the screen is ever shown (standard output is not
  // a terminal), so that a program may leave out drawing that only a
  // watching operator would see.
  virtual bool shows_screen() const { return true; }
};

// The back ends of this platform.  The terminal one gives nullptr when the
// terminal cannot show the screen (unknown, unable to place the cursor, or
// left smaller than 80 by 25), with refusal saying why and how to run the
// program instead.  terminal_attached: standard input and standard output
// are both a terminal.
bool terminal_attached();
std::unique_ptr<Backend> make_terminal_backend(std::string& refusal);
std::unique_ptr<Backend> make_redirected_backend(int input_fd, int output_fd);

// Installs the back end (the console takes ownership; the previous one is
// shut down).  open_console picks the terminal back end when standard input
// and standard output are terminals, otherwise the redirected one, and
// arranges for close_console on exit, on SIGINT, SIGTERM and SIGHUP and on
// an uncaught exception.  Without any back end the console keeps its screen
// and reads every key as F10.
// When the terminal cannot show the screen, open_console opens nothing and
// gives the reason (see make_terminal_backend); otherwise "".
void set_backend(std::unique_ptr<Backend> backend);
std::string open_console();
void close_console();

// The screen is always as DOS leaves it at start of a program here: blank in
// 0x07, window the whole screen, cursor at the top left.  reset_screen puts
// it back so (for tests).
void reset_screen();
const Screen& screen();
// Whether the back end shows the screen; true without a back end, whose
// screen stays readable in memory.
bool screen_shown();

// Screen operations.
// A window that is not inside the screen (or has right < left or
// bottom < top) is ignored, as on DOS.  The cursor stays where it stands,
// even outside the new window; window output starts inside it.
void set_window(int left, int top, int right, int bottom);
TextInfo read_window();
// Inside the current window; a position outside it is ignored.
void move_cursor(int column, int row);
void set_text_colour(uint8_t attribute);
// Fills the window with blanks in the text colour; cursor to its top left.
void clear_window();
// Fills the whole screen with blanks in the text colour; cursor to the
// screen's top left.  The window stays.
void clear_screen();
// Formatted output at the cursor in the text colour, inside the window:
// "\n" one row down in the same column (scrolling the window up on its last
// row), "\r" back to the window's first column, "\b" one column back, "\a"
// the bell; text wraps at the window's right edge.
void write_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Copies cells onto a screen rectangle, row after row; a rectangle that is
// not on the screen is ignored.
void put_cells(int left, int top, int right, int bottom, const Cell* cells);
// Direct write of one cell (column and row from 0), as into text memory.
// Outside the screen: ignored.
void poke_cell(int x, int y, uint8_t character, uint8_t attribute);
Cell peek_cell(int x, int y);  // outside the screen: a blank in 0x07

// The program's standard output.  On a DOS console it appears at the cursor
// through the BIOS teletype: whole screen, cells keep their attribute, a
// line feed on the last row scrolls the whole screen, "\a" rings the bell.
// Redirected it is the program's byte stream.  '\n' leaves as CR LF.
void std_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for bytes already formatted (no translation but '\n' -> CR LF).
void std_write(const char* bytes, size_t length);

// Keyboard.
bool key_waiting();
int read_key();

// Cursor and sound.
void set_cursor_shape(int start_line, int end_line);
void normal_cursor();
CursorShape cursor_shape();
void tone(int frequency);
void wait_ms(int milliseconds);
void silence();
void beep();  // 250 Hz for 20 ms, then silence

}  // namespace console
