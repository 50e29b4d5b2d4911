// A small program on the console, for the terminal tests: the utility's
// frame, help box and edit field, then the result on standard output.
// "crash" as argument throws out of main after the frame is drawn; with
// PROBE_PID_FILE set, the probe writes its process id there.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/console.h"
#include "utility/edit_field.h"
#include "utility/frame.h"

int main(int argc, char** argv) {
  if (const char* pid_file = std::getenv("PROBE_PID_FILE")) {
    if (FILE* f = std::fopen(pid_file, "w")) {
      std::fprintf(f, "%d", static_cast<int>(getpid()));
      std::fclose(f);
    }
  }
  const std::string refusal = console::open_console();
  if (!refusal.empty()) {
    std::fprintf(stderr, "probe: %s\n", refusal.c_str());
    return 1;
  }
  console::clear_screen();
  console::std_printf("probe banner \xC9\xCD\xBB\n");
  sorvik::draw_frame(2, 2, 78, 11, 0x1F);
  console::move_cursor(1, 8);
  const std::string line(63, '\xCD');
  console::write_text("    \xC9%s\xBB\n\r", line.c_str());
  console::write_text("    \xBA%-63s\xBA\n\r", "    ESC Not change       ENTER change        F10 autoset");
  console::write_text("    \xC8%s\xBC\n\r", line.c_str());
  console::set_window(4, 4, 77, 7);
  if (argc > 1 && std::strcmp(argv[1], "crash") == 0) throw std::runtime_error("probe crash");
  console::move_cursor(2, 2);
  console::write_text(" Ceck: %-65.65s\n\r Label: %-40.40s", "C:\\FILES\\README.TXT", "");
  char text[40] = "proposal";
  sorvik::OperatorFlags flags{true, true};
  const int result = sorvik::edit_field(12, 6, 39, text, 0, 0x5F, flags);
  console::set_window(1, 1, 80, 25);
  console::std_printf("\n\n\n\n\n\nresult %d [%s] flags %d%d\n", result, text, flags.ask_new, flags.ask_all);
  return 0;
}
