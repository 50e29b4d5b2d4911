#include "host/session.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "host/area_paths.h"
#include "host/command_line.h"
#include "host/directives.h"
#include "host/last_visit.h"
#include "host/login_failures.h"
#include "host/module_run.h"
#include "host/password.h"
#include "host/prompt_line.h"
#include "platform/child_process.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/host_file.h"
#include "platform/link_io.h"
#include "platform/session_folder.h"
#include "platform/system_log.h"

#include "module/host_contract.h"
#include "platform/ascii.h"

namespace host {

namespace {

// The first word of a line, upper-cased; `after` is where it ends in the
// line trimmed of blanks and tabs (npos: the line is that word).
std::string upper_word(const std::string& line, size_t& after) {
  std::string_view t = ascii::trim(line);
  size_t blank = t.find_first_of(ascii::kBlanks);
  after = blank;
  return ascii::upper_case(t.substr(0, blank));
}

// What run does next; Ended leaves its loop.
enum class Place { FileArea, Bbs, Ended };

// One connected user on one link (a module run's own state is brimlo::Session).
class Connection {
 public:
  Connection(const StationConfig& config, Link& link, std::string peer)
      : config_(config), link_(link), from_peer_(peer.empty() ? std::string() : " from " + peer) {}

  int run(const LinkStart& start);

 private:
  bool identify(const LinkStart& start);
  bool make_user_files();
  bool ask_login();
  Place file_area();
  Place bbs_prompt();
  Place run_module_with(const std::vector<std::string>& words, bool first_run);
  Place act_on(const ModuleRun& run);
  Place prompt_again();
  // A line from the user; false when the link ended or stayed silent (the
  // reason is set).
  bool read_line(std::string& line, bool& too_long);
  bool send(const std::string& text) { return link_.send_text(text); }
  bool page_command(const std::string& line);

  const StationConfig& config_;
  Link& link_;
  std::string call_;   // as connected, with SSID
  // This connection's own folder, with USRINFO.DAT and the state file; it
  // goes when the session ends, however it ends.
  session_folder::Folder folder_;
  UserFiles files_;
  const UserProfile* profile_ = nullptr;
  AreaPaths paths_;
  int page_ = 0;
  bool first_run_ = true;
  std::string end_reason_ = "link closed";
  const std::string from_peer_;  // " from ADDRESS" for the log, where the link gives one
};

bool Connection::read_line(std::string& line, bool& too_long) {
  too_long = false;
  const int idle_ms = config_.idle_minutes > 0 ? static_cast<int>(config_.idle_minutes * 60000) : -1;
  switch (read_prompt_line(link_, line, idle_ms)) {
    case Link::Read::Line:
      return true;
    case Link::Read::TooLong:
      too_long = true;
      return true;
    case Link::Read::TimedOut:
      send("\r\nNo activity for " + std::to_string(static_cast<int>(config_.idle_minutes)) +
           " minutes: disconnecting.  73\r\n");
      end_reason_ = "idle timeout";
      return false;
    case Link::Read::YappOffer:  // answered there
    case Link::Read::Closed:
      end_reason_ = link_io::stop_requested() ? "hang-up" : "link closed";
      return false;
  }
  return false;
}

bool Connection::identify(const LinkStart& start) {
  std::string call = start.call;
  const bool typed = call.empty() && config_.first_line_call;
  if (typed) {
    bool too_long = false;
    if (!read_line(call, too_long)) return false;
    call = too_long ? std::string() : std::string(ascii::trim(call));
  }
  if (call.empty()) return ask_login();
  for (char& c : call) c = ascii::upper(c);
  if (!callsign_valid(call)) {
    send("\r\nNo valid callsign (" + std::string(kCallsignRule) + "): the link ends.\r\n");
    // What a caller typed is logged only once it is a callsign; what the
    // node gave shows the operator a mistake in its set-up.
    const std::string what = typed ? std::string("a first line") : "\"" + system_log::escaped(call.substr(0, 20)) + "\"";
    system_log::log_warning("refused " + what + from_peer_ + ": not a callsign");
    end_reason_ = "no callsign";
    return false;
  }
  profile_ = profile_for(config_, call);
  if (!profile_) {
    send("\r\n" + base_call(call) + " is not registered at " + config_.name + ".  73\r\n");
    system_log::log_warning("refused " + call + from_peer_ + ": not registered");
    end_reason_ = "not registered";
    return false;
  }
  call_ = call;
  return true;
}

// Over links where nothing vouches for the callsign, the password does:
// every profile, the default one too, needs a hash to be used this way.
bool Connection::ask_login() {
  link_.probe_telnet();
  for (int attempt = 1; attempt <= config_.login_tries; ++attempt) {
    std::string call, password;
    bool call_too_long = false, password_too_long = false;
    if (!send("\r\n" + config_.name + " login\r\nCallsign: ") || !read_line(call, call_too_long)) return false;
    call = call_too_long ? std::string() : std::string(ascii::trim(call));
    for (char& c : call) c = ascii::upper(c);
    if (!link_.client_speaks_telnet()) send("(This link does not hide the password: it shows as you type it.)\r\n");
    link_.hide_typing(true);
    if (!send("Password: ") || !read_line(password, password_too_long)) return false;
    link_.hide_typing(false);
    send("\r\n");
    // A password typed at the Callsign prompt must not reach the log: what
    // was typed there is logged only when it is a callsign.
    const bool valid = callsign_valid(call);
    const std::string as = valid ? " as " + call : " with no valid callsign";
    const int64_t refused = valid ? login_refused_seconds(config_.pg, call) : 0;
    if (refused > 0) {
      const int64_t left = (refused + 59) / 60;
      const std::string minutes = std::to_string(left) + (left == 1 ? " minute" : " minutes");
      system_log::log_warning("login " + std::to_string(attempt) + as + from_peer_ + " refused: " +
                              std::to_string(kLoginFailuresAllowed) + " failed logins within " +
                              std::to_string(kLoginFailureWindowSeconds / 60) + " minutes");
      link_io::sleep_ms(static_cast<int>(config_.login_delay * 1000));
      if (!send("Too many failed logins as " + base_call(call) + " just now: try again in " + minutes + ".\r\n"))
        return false;
      continue;
    }
    const UserProfile* profile = valid && !password_too_long ? profile_for(config_, call) : nullptr;
    if (login_accepted(profile, password)) {
      note_login(config_.pg, call, true);
      profile_ = profile;
      call_ = call;
      return true;
    }
    if (valid) note_login(config_.pg, call, false);
    system_log::log_warning("failed login " + std::to_string(attempt) + as + from_peer_);
    link_io::sleep_ms(static_cast<int>(config_.login_delay * 1000));
    if (!send("Login incorrect.\r\n")) return false;
  }
  send("Too many failed logins: the link ends.\r\n");
  system_log::log_warning("login failed " + std::to_string(config_.login_tries) + " times" + from_peer_ +
                          ": link ended");
  end_reason_ = "login failed";
  return false;
}

Place Connection::act_on(const ModuleRun& run) {
  if (run.stopped) return Place::Ended;
  if (!run.started) {
    system_log::log_warning("module not run for " + call_ + ": " + run.error);
    send("\r\nThe file area is not available just now (" + run.error + ").\r\n");
    return Place::Bbs;
  }
  switch (static_cast<brimlo::ExitStatus>(run.status)) {
    case brimlo::ExitStatus::Continue:
      return send(run.output) ? Place::FileArea : Place::Ended;
    case brimlo::ExitStatus::BbsPrompt:
      return send(run.output) ? Place::Bbs : Place::Ended;
    case brimlo::ExitStatus::EndLink: {
      // The module's closing "B" line is an order to the host, not text.
      SplitReply split = split_directive(run.output);
      const bool closing_line = split.directive.line == brimlo::kEndLinkLine;
      send((closing_line ? split.shown : run.output) + "\r\nLink closed.  73\r\n");
      end_reason_ = "bye";
      return Place::Ended;
    }
    case brimlo::ExitStatus::HostDirective: {
      SplitReply split = split_directive(run.output);
      // Nothing may come between a transfer's command and its first frame
      // but what the module itself said.
      if (!split.shown.empty() && !send(split.shown)) return Place::Ended;
      ConnectedUser user{config_, *profile_, paths_, link_, call_, page_};
      if (!carry_out(split.directive, user)) return Place::Ended;
      return prompt_again();
    }
    default:
      send(run.output);
      system_log::log_warning("module ended with status " + std::to_string(run.status) + " for " + call_);
      send("\r\nThe file area stopped; back at the BBS prompt.\r\n");
      return Place::Bbs;
  }
}

Place Connection::run_module_with(const std::vector<std::string>& words, bool first_run) {
  return act_on(run_module(config_, files_, first_run, words, !link_.input_waiting()));
}

// The module writes no prompt after a directive or for a line the front
// refused: a run without words shows where the next command starts.
Place Connection::prompt_again() {
  ModuleRun run = run_module(config_, files_, false, {}, !link_.input_waiting());
  const bool directive = run.status == static_cast<int>(brimlo::ExitStatus::HostDirective);
  return directive ? Place::FileArea : act_on(run);
}

bool Connection::page_command(const std::string& line) {
  size_t after = 0;
  if (upper_word(line, after) != "PAGE") return false;
  const std::string_view rest = after == std::string::npos ? std::string_view() : ascii::trim(line).substr(after);
  const std::string value(ascii::trim(rest));
  int lines = -1;
  if (!value.empty() && value.size() <= 3 && value.find_first_not_of("0123456789") == std::string::npos)
    lines = std::stoi(value);
  if (lines >= 0) page_ = lines;
  send(lines < 0 && !value.empty() ? "\r\nPAGE takes a number of lines, 0 for no pauses.\r\n"
       : page_ == 0               ? "\r\nText is not paused.\r\n"
                                  : "\r\nText pauses every " + std::to_string(page_) + " lines.\r\n");
  return true;
}

Place Connection::file_area() {
  if (first_run_) {
    first_run_ = false;
    return run_module_with({}, true);
  }
  std::string line;
  bool too_long = false;
  if (!read_line(line, too_long)) return Place::Ended;
  if (too_long) {
    system_log::log_warning(call_ + ": a line too long, not run");
    send("\r\nLine too long: not sent.\r\n");
    return prompt_again();
  }
  system_log::log_line(call_ + ": " + system_log::escaped(line));
  if (page_command(line)) return prompt_again();
  CheckedLine checked = check_command_line(line, files_.state, "1");
  if (!checked.accepted) {
    system_log::log_warning(call_ + ": not run: " + checked.refusal);
    send("\r\nNot sent: " + checked.refusal + "\r\n");
    return prompt_again();
  }
  if (checked.words.empty()) return prompt_again();
  return run_module_with(checked.words, false);
}

Place Connection::bbs_prompt() {
  if (!send("\r\n" + config_.name + " BBS>\r\n")) return Place::Ended;
  std::string line;
  bool too_long = false;
  if (!read_line(line, too_long)) return Place::Ended;
  if (!too_long) system_log::log_line(call_ + ": " + system_log::escaped(line));
  size_t after = 0;
  const std::string word = too_long ? std::string("?") : upper_word(line, after);
  if (word == "F") {
    // F deleted the state file: entering again starts the file area afresh.
    first_run_ = true;
    return Place::FileArea;
  }
  if (word == "B" || word == "BYE") {
    send("\r\nLink closed.  73\r\n");
    end_reason_ = "bye";
    return Place::Ended;
  }
  if (word == "I") {
    ConnectedUser user{config_, *profile_, paths_, link_, call_, page_};
    return send(station_info(user)) ? Place::Bbs : Place::Ended;
  }
  if (!word.empty() && page_command(line)) return Place::Bbs;
  send("\r\nF = file area, I = station information, PAGE n = pause long text, B = bye\r\n");
  return Place::Bbs;
}

// Each connection, each SSID of one callsign too, keeps its own files, and
// no module run waits for another session's.  The folders of sessions that
// were killed outright are swept here, before this one makes its own.
bool Connection::make_user_files() {
  const std::string parent = config_.sessions.empty() ? session_folder::default_parent() : config_.sessions;
  std::string error;
  if (host_file::lies_below(parent, config_.pg)) {
    error = "the sessions folder " + parent + " lies in the PG directory, beside the station's files";
  } else {
    session_folder::sweep(parent);
    if (folder_.create(parent, error)) {
      files_ = {folder_.path(), base_call(call_)};
      if (write_user_settings(config_, *profile_, files_)) return true;
      error = "USRINFO.DAT cannot be written in " + folder_.path() + ": " + host_file::last_error();
    }
  }
  system_log::log_warning("session of " + call_ + " not started: " + error);
  send("\r\nThe station is not available just now.\r\n");
  end_reason_ = "no session folder";
  return false;
}

int Connection::run(const LinkStart& start) {
  if (!host_file::change_directory(config_.pg)) {
    system_log::log_warning("cannot enter the PG directory " + config_.pg);
    send("\r\nThe station is not available just now.\r\n");
    return 1;
  }
  // The front reads the areas through the same drive table as the module,
  // from the same directory, so both see the same drives.
  host_file::set_environment("DOS_DRIVES", config_.drives);
  dos::init_platform();

  if (!identify(start)) {
    system_log::log_line("disconnect before login" + from_peer_ + ": " + end_reason_);
    return 0;
  }
  if (!make_user_files()) {
    system_log::log_line("disconnect " + call_ + ": " + end_reason_);
    return 1;
  }
  paths_ = make_area_paths(*profile_);
  page_ = config_.page;
  system_log::log_line("connect " + call_ + from_peer_ + (profile_->call == "*" ? " (default profile)" : ""));
  // A returning user hears what is new since his last visit; a first one
  // nothing of the kind.
  const int64_t now = dos::clock_seconds();
  if (std::optional<int64_t> last = record_visit(config_, base_call(call_), now))
    send("\r\n" + last_visit_notice(files_new_since(config_, paths_, *last), *last, now) + "\r\n");

  Place place = Place::FileArea;
  while (place != Place::Ended) {
    place = place == Place::FileArea ? file_area() : bbs_prompt();
    if (link_.closed()) place = Place::Ended;
  }
  system_log::log_line("disconnect " + call_ + ": " + end_reason_);
  return 0;
}

}  // namespace

int run_session(const StationConfig& config, const LinkStart& start, LinkPort& port) {
  LinkSettings settings;
  settings.charset = config.charset;
  settings.text_write_ms = config.idle_minutes > 0 ? static_cast<int>(config.idle_minutes * 60000) : -1;
  settings.frame_write_ms = static_cast<int>(config.yapp_timeout * 1000);
  // Where the callsign is asked the link is TCP, and TCP clients are mostly
  // telnet clients; a keyboard at this machine is not one.
  const bool asked = start.call.empty() && !config.first_line_call;
  settings.eol = config.eol.value_or(asked ? LineEnd::CrLf : LineEnd::Cr);
  settings.telnet = config.telnet == Telnet::On || (config.telnet == Telnet::Auto && asked && !start.terminal);
  Link link(port, settings);
  // Whatever a DOS command sent away from its run, into a session of its
  // own, stays this process's to end.
  child_process::adopt_orphans();
  int status = 1;
  try {
    status = Connection(config, link, start.peer).run(start);
  } catch (const std::exception& error) {
    // Caught, so that the session's folder is removed on the way out.
    system_log::log_warning(std::string("session ended by an error: ") + error.what());
  }
  child_process::end_descendants();
  return status;
}

}  // namespace host
