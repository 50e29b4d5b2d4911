// The PC colour text console: an 80 by 25 screen of character and attribute
// bytes (code page 437) with a text window, a cursor and formatted output,
// the BIOS keyboard, the cursor shape and the loudspeaker.
//
// The screen lives in memory; a back end shows it.  On a terminal the back
// end draws it with ncursesw and reads keys; without a terminal on standard
// output nothing is drawn, keys come from standard input as xterm bytes, and
// only what the program writes to standard output reaches standard output.
// Tests use the in-memory back end with a scripted keyboard.
//
// Columns and rows are counted from 1 (screen and window), as the console
// operations of a DOS compiler's library count them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace console {

constexpr int kColumns = 80;
constexpr int kRows = 25;

struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
};

struct TextInfo {
  int left = 1, top = 1, right = kColumns, bottom = kRows;  // window, screen coordinates
  uint8_t attribute = 0x07;                                  // text colour
  int cursor_x = 1, cursor_y = 1;                            // inside the window
};

// What shows the screen and supplies keys.
class Backend {
 public:
  virtual ~Backend() = default;
  // Called after every console operation that changed the screen or the
  // cursor; a back end may defer drawing until it waits for a key.
  virtual void present(const Cell (&cells)[kRows][kColumns], int cursor_column,
                       int cursor_row, bool block_cursor) = 0;
  // True when a key code is waiting.
  virtual bool key_waiting() = 0;
  // Waits for the next key code (a character, or 0 followed by a scan code on
  // the next call).  Must not spin.
  virtual int read_key() = 0;
  virtual void beep(int frequency, int milliseconds) = 0;
  // Bytes that the program writes to its standard output (already in DOS
  // text mode, CR LF).  The terminal back end draws them through the screen;
  // the redirected back end passes them on unchanged.
  virtual void standard_output(const char* bytes, size_t length) = 0;
  // Restores the terminal; called on every way out.
  virtual void shutdown() {}
};

// Installs the back end (the console takes ownership).  open_console picks
// the terminal back end when standard output is a terminal, otherwise the
// redirected one.
void set_backend(std::unique_ptr<Backend> backend);
void open_console();
void close_console();

// Screen operations.
void set_window(int left, int top, int right, int bottom);
TextInfo read_window();
void move_cursor(int column, int row);  // inside the window
void set_text_colour(uint8_t attribute);
void clear_window();
void clear_screen();
// Formatted output at the cursor in the text colour, inside the window:
// "\n" one row down (scrolling the window up on its last row), "\r" back to
// the window's first column, text wraps at the window's right edge.
void write_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Copies cells onto a screen rectangle, row after row.
void put_cells(int left, int top, int right, int bottom, const Cell* cells);
// Direct write of one cell (column and row from 0), as into text memory.
void poke_cell(int x, int y, uint8_t character, uint8_t attribute);
Cell peek_cell(int x, int y);

// The program's standard output: on a DOS console it appears at the cursor
// through the BIOS teletype (whole screen, scrolling the whole screen), and
// redirected it is the program's byte stream.  '\n' leaves as CR LF.
void std_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Keyboard.
bool key_waiting();
int read_key();

// Cursor and sound.
void set_cursor_shape(int start_line, int end_line);
void normal_cursor();
void tone(int frequency);
void wait_ms(int milliseconds);
void silence();
void beep();  // 250 Hz for 20 ms, then silence

}  // namespace console
