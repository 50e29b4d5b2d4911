// The console on a terminal, drawn with ncursesw: code page 437 shown as
// Unicode, the PC's 16 colours on the terminal's, only changed cells sent and
// one update per frame, keys turned into DOS codes.
#include "platform/console.h"

#include <errno.h>
#include <langinfo.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "platform/cp437.h"
#include "platform/posix/terminal_restore.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace console {
namespace {

// Drawing waits for a key or for this much time since the last frame, so
// that a long run of output costs one terminal update per frame.
constexpr long kFrameMs = 40;
// How long key_waiting sleeps for a key: the edit field's idle loop asks
// again and again.
constexpr int kKeyPollMs = 30;
constexpr int kEscDelayMs = 25;

long now_ms() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// PC colour numbers have blue in bit 0 and red in bit 2; ANSI numbers the
// other way round.
int ansi_colour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8); }

struct FunctionKey {
  int curses_key;
  int dos_code;  // a character code, or (scan | kScan)
};
constexpr int kScan = 0x100;
const FunctionKey kFunctionKeys[] = {
    {KEY_F(1), kScan | 0x3B},      {KEY_F(2), kScan | 0x3C},      {KEY_F(3), kScan | 0x3D},
    {KEY_F(4), kScan | 0x3E},      {KEY_F(5), kScan | 0x3F},      {KEY_F(6), kScan | 0x40},
    {KEY_F(7), kScan | 0x41},      {KEY_F(8), kScan | 0x42},      {KEY_F(9), kScan | 0x43},
    {KEY_F(10), kScan | key::kF10}, {KEY_F(11), kScan | key::kF11}, {KEY_F(12), kScan | key::kF12},
    {KEY_HOME, kScan | key::kHome}, {KEY_UP, kScan | key::kUp},     {KEY_PPAGE, kScan | key::kPageUp},
    {KEY_LEFT, kScan | key::kLeft}, {KEY_RIGHT, kScan | key::kRight}, {KEY_END, kScan | key::kEnd},
    {KEY_DOWN, kScan | key::kDown}, {KEY_NPAGE, kScan | key::kPageDown}, {KEY_IC, kScan | key::kIns},
    {KEY_DC, kScan | key::kDel},    {KEY_BTAB, kScan | 0x0F},       {KEY_A1, kScan | key::kHome},
    {KEY_C1, kScan | key::kEnd},    {KEY_A3, kScan | key::kPageUp}, {KEY_C3, kScan | key::kPageDown},
    {KEY_BACKSPACE, key::kBackspace}, {KEY_ENTER, key::kEnter},
};

bool usable(const char* capability) { return capability != nullptr && capability != reinterpret_cast<char*>(-1); }

std::string capability(const char* name) {
  char* s = tigetstr(name);
  return usable(s) ? std::string(s) : std::string();
}

void write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

class TerminalBackend : public Backend {
 public:
  // False with refusal set when this terminal cannot show the 80 by 25
  // screen: the operator is told how to run the program instead, since keys
  // taken without a screen would be typed blind.
  bool start(std::string& refusal) {
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    const char* term = std::getenv("TERM");
    const std::string name = program_invocation_short_name;
    const std::string how = "run it in a terminal that can (an xterm, the Linux console, tmux, screen), or "
                            "with its output redirected, where it draws nothing and reads keys from standard "
                            "input: " + name + " </dev/null >" + name + ".log";
    // Before ncurses starts: our handlers stand, and ncurses leaves SIGINT
    // and SIGTERM to them.
    posix::remember_terminal(STDOUT_FILENO);
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) {
      posix::forget_terminal();
      refusal = std::string("the terminal type \"") + (term && *term ? term : "") +
                "\" (TERM) is unknown here, so the screen cannot be drawn; " + how;
      return false;
    }
    set_term(screen_);
    if (capability("cup").empty()) {
      end_early();
      refusal = std::string("the terminal \"") + (term && *term ? term : "") +
                "\" (TERM) cannot place the cursor, so the screen cannot be drawn; " + how;
      return false;
    }
    cbreak();  // Ctrl-C still interrupts, as Ctrl-Break does on DOS
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    set_escdelay(kEscDelayMs);
    if (has_colors() && start_color() == OK) colours_ = COLORS >= 16 ? 16 : 8;
    for (int& p : pairs_) p = -1;

    cursor_style_ = capability("Ss");
    alternate_screen_ = !capability("smcup").empty();
    std::string restore = capability("sgr0") + capability("cnorm") + capability("rmkx");
    if (!cursor_style_.empty()) {
      std::string reset = capability("Se");
      restore += reset.empty() ? std::string("\x1b[0 q") : reset;
    }
    restore += capability("rmcup");
    posix::set_restore_bytes(restore);
    if (!wait_for_full_size(refusal)) {
      end_early();
      return false;
    }
    return true;
  }

  void present(const Screen& screen) override {
    wanted_ = screen;
    dirty_ = true;
    if (now_ms() - last_draw_ >= kFrameMs) draw();
  }

  bool key_waiting() override {
    if (dirty_) draw();
    if (keys_.empty()) take_key(kKeyPollMs);
    return !keys_.empty();
  }

  int read_key() override {
    if (dirty_) draw();
    while (keys_.empty()) take_key(-1);
    int k = keys_.front();
    keys_.pop_front();
    return k;
  }

  // The terminal has one sound: its bell.
  void tone(int) override { ::beep(); }
  void silence() override {}
  void wait(int milliseconds) override {
    if (dirty_) draw();
    napms(milliseconds);
  }
  void bell() override { ::beep(); }
  // Standard output is on the screen already, where the teletype put it.
  void standard_output(const char*, size_t) override {}

  void shutdown() override {
    if (screen_ == nullptr) return;
    draw();
    endwin();
    if (!cursor_style_.empty()) {
      std::string reset = capability("Se");
      write_all(STDOUT_FILENO, reset.empty() ? std::string("\x1b[0 q") : reset);
    }
    delscreen(screen_);
    screen_ = nullptr;
    posix::forget_terminal();
    // Leaving the alternate screen takes the picture away; on DOS it stays
    // until the next program writes.  Leave its text behind.
    if (alternate_screen_) write_all(STDOUT_FILENO, screen_text());
  }

 private:
  void end_early() {
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    posix::restore_terminal_now();
    posix::forget_terminal();
  }

  // A smaller window would cut the frame and the edit field off: until it is
  // made large enough the screen says so, and Esc (or the end of input)
  // gives up.
  bool wait_for_full_size(std::string& refusal) {
    int rows, columns;
    getmaxyx(stdscr, rows, columns);
    if (rows >= kRows && columns >= kColumns) return true;
    nodelay(stdscr, FALSE);
    while (rows < kRows || columns < kColumns) {
      erase();
      mvprintw(0, 0, "This terminal is %d by %d; %s needs %d by %d.", columns, rows, program_invocation_short_name,
               kColumns, kRows);
      mvprintw(1, 0, "Make the window larger, or press Esc to leave.");
      refresh();
      const int ch = getch();
      if (ch == 27 || ch == ERR) {
        refusal = "the terminal is " + std::to_string(columns) + " by " + std::to_string(rows) +
                  ", smaller than the " + std::to_string(kColumns) + " by " + std::to_string(kRows) +
                  " that the screen needs; enlarge the window and start again";
        return false;
      }
      getmaxyx(stdscr, rows, columns);
    }
    erase();
    refresh();
    return true;
  }

  void style(uint8_t attribute, attr_t& attrs, int& pair) {
    const int fg = attribute & 0x0F;
    const int bg = (attribute >> 4) & 0x0F;  // bit 7: bright background
    attrs = A_NORMAL;
    pair = 0;
    if (colours_ == 0) {
      if ((bg & 7) != 0) attrs |= A_REVERSE;
      if (fg & 8) attrs |= A_BOLD;
      return;
    }
    if (colours_ == 8 && (fg & 8)) attrs |= A_BOLD;
    const int key = colours_ == 16 ? attribute : ((bg & 7) << 4) | (fg & 7);
    if (pairs_[key] < 0) {
      int p = colours_ == 16 ? alloc_pair(ansi_colour(fg), ansi_colour(bg))
                             : alloc_pair(ansi_colour(fg & 7), ansi_colour(bg & 7));
      pairs_[key] = p < 0 ? 0 : p;
    }
    pair = pairs_[key];
  }

  void put(int y, int x, const Cell& cell) {
    wchar_t glyph[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.character)), 0};
    if (glyph[0] == 0) glyph[0] = L' ';
    attr_t attrs;
    int pair;
    style(cell.attribute, attrs, pair);
    cchar_t c;
    setcchar(&c, glyph, attrs, static_cast<NCURSES_PAIRS_T>(pair < 0x7FFF ? pair : 0), &pair);
    mvadd_wch(y, x, &c);
  }

  void draw() {
    dirty_ = false;
    last_draw_ = now_ms();
    const int rows = LINES < kRows ? LINES : kRows;
    const int columns = COLS < kColumns ? COLS : kColumns;
    const bool small = LINES < kRows || COLS < kColumns;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < columns; ++x) {
        const Cell& cell = wanted_.cells[y][x];
        if (!full_redraw_ && cell == shown_[y][x]) continue;
        put(y, x, cell);
        shown_[y][x] = cell;
      }
    full_redraw_ = false;
    if (small) {
      // Show what fits, and say on the last line what the screen needs.
      char note[160];
      std::snprintf(note, sizeof note, " Screen needs 80 x 25, terminal is %d x %d ", COLS, LINES);
      attron(A_REVERSE);
      mvaddnstr(LINES - 1, 0, note, COLS);
      attroff(A_REVERSE);
      if (LINES - 1 < kRows)
        for (Cell& c : shown_[LINES - 1]) c.attribute = static_cast<uint8_t>(~c.attribute);  // redraw next time
    }
    const CursorShape shape = wanted_.cursor;
    const bool in_view = wanted_.cursor_row < rows && wanted_.cursor_column < columns &&
                         !(small && wanted_.cursor_row == LINES - 1);
    int visibility = shape.hidden() || !in_view ? 0 : (shape.block() && cursor_style_.empty() ? 2 : 1);
    if (in_view) move(wanted_.cursor_row, wanted_.cursor_column);
    if (visibility != shown_visibility_) {
      curs_set(visibility);
      shown_visibility_ = visibility;
    }
    refresh();
    if (!cursor_style_.empty() && shape.block() != shown_block_) {
      // Blinking block for insert, blinking underline otherwise.
      write_all(STDOUT_FILENO, std::string(tparm(cursor_style_.c_str(), shape.block() ? 1 : 3)));
      shown_block_ = shape.block();
    }
  }

  void take_key(int timeout_ms) {
    timeout(timeout_ms);
    wint_t ch = 0;
    int r = get_wch(&ch);
    if (r == ERR) {
      if (timeout_ms < 0) {
        // A blocking read that fails: the terminal may be gone.
        struct pollfd p{STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) push(kScan | key::kF10);
      }
      return;
    }
    if (r == KEY_CODE_YES) {
      if (ch == KEY_RESIZE) {
        clear();
        full_redraw_ = true;
        draw();
        return;
      }
      for (const FunctionKey& k : kFunctionKeys)
        if (k.curses_key == static_cast<int>(ch)) return push(k.dos_code);
      return;  // a key the PC keyboard does not have
    }
    if (ch == L'\r' || ch == L'\n') return push(key::kEnter);
    if (ch == 0x7F || ch == 0x08) return push(key::kBackspace);
    if (ch == 0) return;
    int byte = unicode_to_cp437(static_cast<char32_t>(ch));
    if (byte > 0) push(byte);
  }

  void push(int code) {
    if (code & kScan) {
      keys_.push_back(0);
      keys_.push_back(code & 0xFF);
    } else {
      keys_.push_back(code);
    }
  }

  std::string screen_text() const {
    int last = -1;
    for (int y = 0; y < kRows; ++y)
      for (const Cell& c : wanted_.cells[y])
        if (c.character != ' ' && c.character != 0) last = y;
    std::string text;
    for (int y = 0; y <= last; ++y) {
      int end = kColumns;
      while (end > 0 && (wanted_.cells[y][end - 1].character == ' ' || wanted_.cells[y][end - 1].character == 0)) --end;
      for (int x = 0; x < end; ++x) {
        char utf8[4];
        char32_t g = cp437_to_unicode(wanted_.cells[y][x].character);
        text.append(utf8, static_cast<size_t>(encode_utf8(g == 0 ? U' ' : g, utf8)));
      }
      text += '\n';
    }
    return text;
  }

  SCREEN* screen_ = nullptr;
  int colours_ = 0;
  int pairs_[256];
  std::string cursor_style_;
  bool alternate_screen_ = false;
  Screen wanted_;
  Cell shown_[kRows][kColumns];
  bool full_redraw_ = true;
  bool dirty_ = true;
  long last_draw_ = 0;
  int shown_visibility_ = -1;
  bool shown_block_ = false;
  std::deque<int> keys_;
};

}  // namespace

bool terminal_attached() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

std::unique_ptr<Backend> make_terminal_backend(std::string& refusal) {
  auto backend = std::make_unique<TerminalBackend>();
  if (!backend->start(refusal)) return nullptr;
  return backend;
}

}  // namespace console
