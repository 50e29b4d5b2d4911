// The screen in memory and the console operations on it.  Back ends only
// show it (present) and supply keys; every rule of where text goes lives
// here, so that tests on the scripted back end see what a terminal shows.
#include "platform/console.h"
#include "platform/text_mode.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace console {
namespace {

Screen g_screen;
// Window edges count from 1 and are inclusive, while the cursor inside g_screen counts from 0 over
// the whole screen. Code that mixes the two has to shift by one.
int g_left = 1, g_top = 1, g_right = kColumns, g_bottom = kRows;
uint8_t g_attribute = 0x07;
// A raw pointer: close_console runs from atexit and must find it alive.
Backend* g_backend = nullptr;
// Without a back end every key is F10, so that a field ends at once.
bool g_null_scan_pending = false;

// Without a back end the screen in memory still changes and stays readable; only the showing is
// left out.
void present() {
  if (g_backend) g_backend->present(g_screen);
}

bool on_screen(int x, int y) { return x >= 0 && x < kColumns && y >= 0 && y < kRows; }

void fill(int left, int top, int right, int bottom, uint8_t attribute) {
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) g_screen.cells[y][x] = Cell{' ', attribute};
}

// Scrolls the 0-based rectangle up one row; the freed row is blank in the
// given attribute.
void scroll_up(int left, int top, int right, int bottom, uint8_t attribute) {
  // Rows are copied from the top down, so each is read before it is overwritten. A rectangle of
  // one row skips the loop and is just blanked.
  for (int y = top; y < bottom; ++y)
    for (int x = left; x <= right; ++x) g_screen.cells[y][x] = g_screen.cells[y + 1][x];
  fill(left, bottom, right, bottom, attribute);
}

// The window's cursor rules of the DOS compiler's console output.
void window_put(unsigned char c) {
  const int left = g_left - 1, top = g_top - 1, right = g_right - 1, bottom = g_bottom - 1;
  int& x = g_screen.cursor_column;
  int& y = g_screen.cursor_row;
  // Standard output may have left the cursor outside the window.
  if (x < left || x > right) x = left;
  // A row outside the window goes to the nearest edge, but a column outside on either side has
  // already gone to the left edge.
  if (y < top) y = top;
  if (y > bottom) y = bottom;
  switch (c) {
    case '\a':
      if (g_backend) g_backend->bell();
      return;
    case '\b':
      if (x > left) --x;
      return;
    // Leaves the switch instead of returning, because moving down can pass the last row and need
    // the scroll below. Backspace and carriage return cannot leave the window, so they return at
    // once.
    case '\n':
      ++y;
      break;
    case '\r':
      x = left;
      return;
    default:
      g_screen.cells[y][x] = Cell{c, g_attribute};
      ++x;
      break;
  }
  // The wrap happens as soon as the last column is filled, not at the next character. In the full
  // window a character at column 79 gives x = 80, so the cursor goes to column 0 of the next row;
  // on the last row that scrolls immediately.
  if (x > right) {
    x = left;
    ++y;
  }
  if (y > bottom) {
    scroll_up(left, top, right, bottom, g_attribute);
    y = bottom;
  }
}

// The BIOS teletype: the whole screen, cells keep their attribute, and a
// scrolled-in row takes the attribute found at the cursor.
void teletype_put(unsigned char c) {
  int& x = g_screen.cursor_column;
  int& y = g_screen.cursor_row;
  if (!on_screen(x, y)) {
    x = 0;
    y = 0;
  }
  switch (c) {
    case '\a':
      if (g_backend) g_backend->bell();
      return;
    case '\b':
      if (x > 0) --x;
      return;
    case '\n':
      ++y;
      break;
    case '\r':
      x = 0;
      return;
    default:
      g_screen.cells[y][x].character = c;
      if (++x == kColumns) {
        x = 0;
        ++y;
      }
      break;
  }
  if (y == kRows) {
    // The row is brought back to 24 before the cell is read, since row 25 lies outside the array.
    // The attribute is passed by value, so the scroll cannot change it midway.
    y = kRows - 1;
    scroll_up(0, 0, kColumns - 1, kRows - 1, g_screen.cells[y][x].attribute);
  }
}

__attribute__((format(printf, 1, 0))) std::string formatted(const char* format, va_list args) {
  std::string text;
  dos::format_text(format, args, [&text](const char* bytes, size_t length) {
    text.assign(bytes, length);
    return true;
  });
  return text;
}

}  // namespace

void set_backend(std::unique_ptr<Backend> backend) {
  if (g_backend) {
    g_backend->shutdown();
    delete g_backend;
  }
  g_backend = backend.release();
  present();
}

bool screen_shown() { return g_backend == nullptr || g_backend->shows_screen(); }

std::string open_console() {
  if (g_backend) return "";
  // The console may be closed and opened again, but the exit handler is registered just once.
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(close_console);
  }
  std::unique_ptr<Backend> backend;
  if (terminal_attached()) {
    std::string refusal;
    backend = make_terminal_backend(refusal);
    // On a refusal no back end is installed. A null back end without a reason falls through to the
    // redirected one.
    if (!refusal.empty()) return refusal;
  }
  if (!backend) backend = make_redirected_backend(0, 1);
  set_backend(std::move(backend));
  return "";
}

void close_console() {
  Backend* backend = g_backend;
  // Cleared before the shutdown, so that a further call, such as the one from atexit after an
  // explicit close, finds nothing left to shut down or delete.
  g_backend = nullptr;
  if (backend) {
    backend->shutdown();
    delete backend;
  }
}

void reset_screen() {
  g_screen = Screen{};
  g_left = 1, g_top = 1, g_right = kColumns, g_bottom = kRows;
  g_attribute = 0x07;
  present();
}

const Screen& screen() { return g_screen; }

void set_window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kColumns || bottom > kRows || right < left || bottom < top)
    return;
  g_left = left, g_top = top, g_right = right, g_bottom = bottom;
}

TextInfo read_window() {
  TextInfo info;
  info.left = g_left, info.top = g_top, info.right = g_right, info.bottom = g_bottom;
  info.attribute = g_attribute;
  // From a 0-based screen column to a 1-based window column: with g_left = 11, cursor column 14
  // gives 5. A cursor outside the window gives a value outside the window's range.
  info.cursor_x = g_screen.cursor_column - g_left + 2;
  info.cursor_y = g_screen.cursor_row - g_top + 2;
  return info;
}

void move_cursor(int column, int row) {
  if (column < 1 || row < 1 || column > g_right - g_left + 1 || row > g_bottom - g_top + 1) return;
  // The inverse of read_window: with g_left = 11, column 5 gives cursor column 14.
  g_screen.cursor_column = g_left + column - 2;
  g_screen.cursor_row = g_top + row - 2;
  present();
}

void set_text_colour(uint8_t attribute) { g_attribute = attribute; }

void clear_window() {
  fill(g_left - 1, g_top - 1, g_right - 1, g_bottom - 1, g_attribute);
  g_screen.cursor_column = g_left - 1;
  g_screen.cursor_row = g_top - 1;
  present();
}

void clear_screen() {
  fill(0, 0, kColumns - 1, kRows - 1, g_attribute);
  g_screen.cursor_column = 0;
  g_screen.cursor_row = 0;
  present();
}

void write_text(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatted(format, args);
  va_end(args);
  for (char c : text) window_put(static_cast<unsigned char>(c));
  present();
}

void put_cells(int left, int top, int right, int bottom, const Cell* cells) {
  if (left < 1 || top < 1 || right > kColumns || bottom > kRows || right < left || bottom < top)
    return;
  // The source advances without gaps, so the caller must supply width times height cells.
  for (int y = top - 1; y < bottom; ++y)
    for (int x = left - 1; x < right; ++x) g_screen.cells[y][x] = *cells++;
  present();
}

void poke_cell(int x, int y, uint8_t character, uint8_t attribute) {
  if (!on_screen(x, y)) return;
  g_screen.cells[y][x] = Cell{character, attribute};
  present();
}

Cell peek_cell(int x, int y) { return on_screen(x, y) ? g_screen.cells[y][x] : Cell{}; }

void std_write(const char* bytes, size_t length) {
  std::string dos;
  dos.reserve(length + 16);
  dos::put_with_dos_line_ends(std::string_view(bytes, length), [&dos](const char* run, size_t n) {
    dos.append(run, n);
    return true;
  });
  for (char c : dos) teletype_put(static_cast<unsigned char>(c));
  if (g_backend) g_backend->standard_output(dos.data(), dos.size());
  present();
}

void std_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatted(format, args);
  va_end(args);
  std_write(text.data(), text.size());
}

bool key_waiting() { return g_backend ? g_backend->key_waiting() : true; }

int read_key() {
  if (g_backend) return g_backend->read_key();
  // Alternates between the two halves of an extended key: the first call gives 0, the second the
  // scan code of F10, then 0 again.
  g_null_scan_pending = !g_null_scan_pending;
  return g_null_scan_pending ? 0 : key::kF10;
}

void set_cursor_shape(int start_line, int end_line) {
  g_screen.cursor = CursorShape{start_line, end_line};
  present();
}

void normal_cursor() { set_cursor_shape(kNormalCursor.start_line, kNormalCursor.end_line); }

CursorShape cursor_shape() { return g_screen.cursor; }

void tone(int frequency) {
  if (g_backend) g_backend->tone(frequency);
}

void wait_ms(int milliseconds) {
  if (g_backend) g_backend->wait(milliseconds);
}

void silence() {
  if (g_backend) g_backend->silence();
}

void beep() {
  tone(250);
  wait_ms(20);
  silence();
}

}  // namespace console
