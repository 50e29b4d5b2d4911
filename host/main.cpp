// station-host: the station's front for one connected user.  A packet node
// (or inetd, or a systemd socket) starts it with the link on standard input
// and output; it logs the user in and runs the file area module once per
// command line, carrying out what the module asks of the host itself.
#include <cstdio>
#include <string>
#include <vector>

#include "host/config.h"
#include "host/password.h"
#include "host/session.h"
#include "platform/child_process.h"
#include "platform/link_io.h"
#include "platform/system_log.h"
#include "platform/terminal_input.h"
#include "station_version.h"

namespace {

void usage(FILE* to) {
  std::fputs(
      "Usage: station-host --config=FILE [--call=CALL] [--first-line-call]\n"
      "       station-host --set-password CALL --config=FILE\n"
      "Serves one connected user on standard input and output.\n"
      "  --config=FILE      the station's configuration (INI file)\n"
      "  --call=CALL        the connected callsign, as the node gives it (an SSID\n"
      "                     such as -7 is kept in the log only)\n"
      "  --first-line-call  take the callsign from the first line the link sends\n"
      "                     (without either, the callsign and password are asked)\n"
      "  --set-password CALL  store a new password hash for CALL in the config file\n"
      "  --help, --version\n",
      to);
}

// "--name=value" or "--name value"; false when the option is another.
bool option_value(const std::vector<std::string>& args, size_t& i, const std::string& name, std::string& value) {
  const std::string& a = args[i];
  if (a.starts_with(name + "=")) {
    value = a.substr(name.size() + 1);
    return true;
  }
  if (a == name && i + 1 < args.size()) {
    value = args[++i];
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string config_file, call, set_password;
  bool first_line_call = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      usage(stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("station-host %s\n", STATION_VERSION);
      return 0;
    }
    if (option_value(args, i, "--config", config_file) || option_value(args, i, "--call", call) ||
        option_value(args, i, "--set-password", set_password))
      continue;
    if (a == "--first-line-call") {
      first_line_call = true;
      continue;
    }
    std::fprintf(stderr, "station-host: unknown option %s (see --help)\n", a.c_str());
    return 2;
  }
  if (config_file.empty()) {
    std::fprintf(stderr, "station-host: --config=FILE is needed\n");
    return 2;
  }
  if (!set_password.empty()) return host::set_password_command(config_file, set_password);

  host::StationConfig config;
  std::string error;
  if (!host::read_config(config_file, config, error)) {
    std::fprintf(stderr, "station-host: %s\n", error.c_str());
    // Standard error has it already when there is no system log.
    if (system_log::open_log(system_log::Sink::Syslog, "", "station-host").sink == system_log::Sink::Syslog)
      system_log::log_warning("cannot start: " + error);
    return 1;
  }
  if (first_line_call) config.first_line_call = true;
  if (config.module.empty()) {
    std::string own = child_process::own_program_directory();
    config.module = (own.empty() ? std::string(".") : own) + "/brimlo";
  }
  link_io::prepare_process(config.file_mode, config.dir_mode);
  const system_log::Sink sink = config.log == "syslog"   ? system_log::Sink::Syslog
                                : config.log == "stderr" ? system_log::Sink::Stderr
                                                         : system_log::Sink::File;
  const system_log::Opened log = system_log::open_log(sink, config.log, "station-host");
  // Said at start-up where the lines go instead: standard error (the
  // journal under systemd), or the system log in place of a log file.
  if (log.sink == system_log::Sink::Stderr && !log.notice.empty())
    std::fprintf(stderr, "station-host: %s\n", log.notice.c_str());
  else if (!log.notice.empty())
    system_log::log_warning(log.notice);
  if (log.sink != system_log::Sink::Stderr) link_io::silence_standard_error();
  const host::LinkStart start{call, terminal_input::is_terminal(), link_io::peer_address()};
  return host::run_session(config, start, host::standard_port());
}
