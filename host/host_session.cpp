/*
 * Carries one user's connection through set-up, login and a loop that alternates between the file
 * area and the BBS prompt until the link ends. In the file area an accepted line becomes one
 * module run, whose exit status picks the next place. The steps share the configuration, the area
 * map and the transcript, so their order matters: set_up enters the PG folder and fills the map,
 * and log_in then settles the callsign that is handed to the module.
 */
#include "host/host_session.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/area_map.h"
#include "host/command_line.h"
#include "host/cp437.h"
#include "host/directives.h"
#include "host/module_run.h"
#include "host/transcript.h"
#include "platform/dos_files.h"

namespace host {

namespace {

struct InputLine {
  std::string text;        // at most kInputLineLimit bytes
  size_t length = 0;       // what the line really held
  bool truncated = false;
};

// One line of standard input of any length; a CR before the line end (as a
// packet terminal sends it) is dropped.  False at the end of the input.
bool read_input_line(InputLine& line) {
  line = InputLine{};
  int c;
  bool any = false;
  while ((c = std::getc(stdin)) != EOF) {
    any = true;
    if (c == '\n') break;
    // Counting goes on past kInputLineLimit, and the surplus is read but not kept, so the tail of
    // a long line is not taken for the next command.
    ++line.length;
    if (line.text.size() < kInputLineLimit)
      line.text += static_cast<char>(c);
    else
      line.truncated = true;
  }
  // The last byte kept of a truncated line is not the end of that line, so a CR there stays.
  // Otherwise "F" CR with length 2 becomes "F" with length 1.
  if (!line.truncated && !line.text.empty() && line.text.back() == '\r') {
    line.text.pop_back();
    --line.length;
  }
  // An empty line, or a last line without a newline, still counts as read; only an end of input
  // before the first byte gives false.
  return any;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Each step returns where the next line is to be handled; Ended stops the loop in run().
enum class Place { FileArea, Bbs, Ended };

class Session {
 public:
  Session(StationConfig config, bool interactive)
      : config_(std::move(config)), out_(interactive) {}

  int run();

 private:
  bool set_up(std::string& error);
  bool log_in();
  Place file_area();
  Place bbs_prompt();
  // Runs the module with the callsign, the flag and the words, and acts on
  // its status.
  bool start(const std::vector<std::string>& words, bool first_run, ModuleRun& run);
  Place run_module_with(const std::vector<std::string>& words, bool first_run);
  Place act_on(const ModuleRun& run);
  bool read_line(InputLine& line);

  StationConfig config_;
  Transcript out_;
  AreaMap map_;
  // While true, the next file_area() call runs the module without reading a line and passes it the
  // flag "0". F at the BBS prompt sets it again.
  bool first_run_ = true;
};

bool Session::set_up(std::string& error) {
  // This has to come first: start() opens USRINFO.DAT by its bare name, and a relative module path
  // is checked from this folder.
  if (chdir(config_.pg.c_str()) != 0) {
    error = "cannot enter the PG folder " + config_.pg + ": " + std::strerror(errno);
    return false;
  }
  if (access(config_.module.c_str(), X_OK) != 0) {
    error = "the module " + config_.module + " cannot be run: " + std::strerror(errno);
    return false;
  }
  // The harness reads the areas through the same drive table as the module,
  // and starts in the same folder, so both see the same current drive.
  setenv("DOS_DRIVES", config_.drives.c_str(), 1);
  dos::init_platform();
  map_ = make_area_map(config_, dos::current_drive());
  return true;
}

bool Session::read_line(InputLine& line) {
  if (read_input_line(line)) {
    out_.echo(line.text, line.length);
    return true;
  }
  out_.note("Link lost: end of input");
  return false;
}

bool Session::log_in() {
  if (!config_.callsign.empty() && !callsign_valid(config_.callsign))
    out_.note("\"" + printable_utf8(config_.callsign) + "\" is not a callsign: " + kCallsignRule);
  // A valid configured callsign skips the loop and so the prompt; otherwise it asks until a valid
  // one is typed or the input ends.
  while (!callsign_valid(config_.callsign)) {
    out_.prompt("Callsign:");
    InputLine line;
    if (!read_line(line)) return false;
    std::string typed = line.text;
    // For "  abc " first is 2 and last is 4, which gives three characters. A blank line gives npos
    // for both, so the test for npos must precede substr.
    size_t first = typed.find_first_not_of(" \t"), last = typed.find_last_not_of(" \t");
    typed = first == std::string::npos ? "" : typed.substr(first, last - first + 1);
    // A truncated line is refused even when the part that was kept would pass as a callsign.
    if (!line.truncated && callsign_valid(typed))
      config_.callsign = typed;
    else
      out_.note((typed.empty() ? std::string("No callsign given") : "\"" + printable_utf8(typed.substr(0, 40)) +
                                                                       "\" is not a callsign") +
                ": " + kCallsignRule);
  }
  // Done after the loop so that configured and typed callsigns both reach the settings and the
  // module in upper case.
  for (char& c : config_.callsign) c = upper(c);
  out_.note("Connected to " + config_.station + " as " + config_.callsign);
  return true;
}

// Gives false, with a note already shown, when the settings cannot be written or the module does
// not start; callers use run only after true.
bool Session::start(const std::vector<std::string>& words, bool first_run, ModuleRun& run) {
  std::ofstream settings("USRINFO.DAT", std::ios::binary | std::ios::trunc);
  settings << usrinfo_text(config_);
  // Closing flushes the buffer, so the test below also catches a late write error, and the module
  // finds the file complete.
  settings.close();
  if (!settings) {
    out_.note("Cannot write USRINFO.DAT in " + config_.pg + "; back to the BBS prompt");
    return false;
  }
  // The words W and *.ZIP on a later run become the arguments: callsign, 1, W, *.ZIP.
  std::vector<std::string> arguments = {config_.callsign, first_run ? "0" : "1"};
  arguments.insert(arguments.end(), words.begin(), words.end());
  run = run_module(config_.module, arguments, config_.pg, config_.drives);
  if (!run.started) {
    out_.note("The file area cannot be started (" + config_.module + ": " + run.error +
              "); back to the BBS prompt");
    return false;
  }
  return true;
}

Place Session::run_module_with(const std::vector<std::string>& words, bool first_run) {
  ModuleRun run;
  return start(words, first_run, run) ? act_on(run) : Place::Bbs;
}

Place Session::act_on(const ModuleRun& run) {
  switch (run.status) {
    case 1:
      out_.show_cp437(run.output);
      return Place::FileArea;
    case 0:
      out_.show_cp437(run.output);
      return Place::Bbs;
    case 2:
      out_.show_cp437(run.output);
      out_.note("Link ended by the file area");
      return Place::Ended;
    case 3: {
      SplitReply split = split_directive(run.output);
      out_.show_cp437(split.shown);
      DirectiveContext context{config_, map_, out_};
      carry_out(split.directive, context);
      // The module writes no prompt after a directive; a run without words
      // shows where the next command starts.
      ModuleRun prompt;
      if (!start({}, false, prompt)) return Place::Bbs;
      // Only a status other than 3 goes back into act_on, so the recursion is at most one level
      // deep and a second directive is not followed.
      return prompt.status == 3 ? Place::FileArea : act_on(prompt);
    }
    default:
      out_.show_cp437(run.output);
      out_.note(run.status < 0 ? std::string("The file area module crashed; back to the BBS prompt")
                               : "The file area module ended with status " + std::to_string(run.status) +
                                     "; back to the BBS prompt");
      return Place::Bbs;
  }
}

Place Session::file_area() {
  if (first_run_) {
    first_run_ = false;
    return run_module_with({}, true);
  }
  InputLine line;
  if (!read_line(line)) return Place::Ended;
  CheckedLine checked = check_command_line(line.text, line.length, line.truncated, config_.callsign, "1");
  // A refused line starts no run; the user stays in the file area and can type another.
  if (!checked.accepted) {
    out_.note("Not sent: " + checked.refusal);
    return Place::FileArea;
  }
  return run_module_with(checked.words, false);
}

Place Session::bbs_prompt() {
  out_.prompt(config_.station + " BBS>");
  InputLine line;
  if (!read_line(line)) return Place::Ended;
  std::string word;
  // Takes the first word only: leading blanks are skipped and the first blank after a letter ends
  // it, so "  f x" gives "F".
  for (char c : line.text) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) break;
      continue;
    }
    word += upper(c);
  }
  if (word == "F") {
    // F deleted the state file: entering again starts a new run of the
    // connection, greeting and all.
    first_run_ = true;
    return Place::FileArea;
  }
  if (word == "B" || word == "BYE") {
    out_.note("Link ended. 73");
    return Place::Ended;
  }
  if (word == "I") {
    show_station_info(config_, out_);
    return Place::Bbs;
  }
  // An empty line, ? and H go straight to the help line; other words are named as unknown first.
  if (!word.empty() && word != "?" && word != "H")
    out_.note("Unknown command \"" + printable_utf8(word.substr(0, 40)) + "\" at the BBS prompt");
  out_.note("F = enter the file area, I = station info, B = end the link");
  return Place::Bbs;
}

int Session::run() {
  std::string error;
  if (!set_up(error)) {
    std::fprintf(stderr, "station-host: %s\n", error.c_str());
    return 1;
  }
  if (!log_in()) return 0;
  Place place = Place::FileArea;
  while (place != Place::Ended) {
    // Remembering the place before the step shows the reminder only on the move from the file area
    // to the BBS prompt, not after each BBS command.
    Place before = place;
    place = place == Place::FileArea ? file_area() : bbs_prompt();
    if (before == Place::FileArea && place == Place::Bbs)
      out_.note("Back at the BBS prompt: F = enter the file area again, I = station info, B = end the link");
  }
  return 0;
}

}  // namespace

int run_host_session(StationConfig config, bool interactive) { return Session(std::move(config), interactive).run(); }

}  // namespace host
