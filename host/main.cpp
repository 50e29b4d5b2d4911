// station-host: plays the host program for one connected user, so that the
// file area can be tried and tested on one machine.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host_session.h"
#include "host/station_config.h"

namespace {

void usage(FILE* to) {
  std::fprintf(to,
               "Usage: station-host [--config=FILE] [--batch] [--KEY=VALUE ...]\n"
               "Plays the host for one user: each typed line runs the file area module once.\n"
               "  --config=FILE  read settings (KEY = VALUE lines, # comments) from FILE\n"
               "  --batch        read command lines from standard input, transcript on standard\n"
               "                 output (also when standard input is not a terminal)\n"
               "Settings, in the file or as --KEY=VALUE (options override the file):\n%s",
               host::settings_help().c_str());
}

// brimlo sits beside station-host at the top of the build directory.
std::string default_module() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("brimlo") : (self.parent_path() / "brimlo").string();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> options(argv + 1, argv + argc);
  host::StationConfig config;
  config.module = default_module();
  std::string error;
  const std::string cwd = std::filesystem::current_path().string();

  // The file first, whatever the order, so that options override it.
  for (size_t i = 0; i < options.size(); ++i) {
    std::string file;
    if (options[i].starts_with("--config="))
      file = options[i].substr(9);
    else if (options[i] == "--config" && i + 1 < options.size())
      file = options[++i];
    else
      continue;
    if (!host::read_config_file(file, config, error)) {
      std::fprintf(stderr, "station-host: %s\n", error.c_str());
      return 1;
    }
  }

  bool batch = false;
  for (size_t i = 0; i < options.size(); ++i) {
    const std::string& option = options[i];
    if (option == "--config") {
      ++i;
    } else if (option.starts_with("--config=")) {
    } else if (option == "--batch") {
      batch = true;
    } else if (option == "--help" || option == "-h") {
      usage(stdout);
      return 0;
    } else if (option.starts_with("--") && option.find('=') != std::string::npos) {
      size_t eq = option.find('=');
      if (!host::apply_setting(config, option.substr(2, eq - 2), option.substr(eq + 1), cwd, error)) {
        std::fprintf(stderr, "station-host: %s\n", error.c_str());
        return 1;
      }
    } else {
      std::fprintf(stderr, "station-host: unknown option %s\n", option.c_str());
      usage(stderr);
      return 1;
    }
  }

  if (!host::validate_config(config, error)) {
    std::fprintf(stderr, "station-host: %s\n", error.c_str());
    return 1;
  }
  return host::run_host_session(config, !batch && isatty(0));
}
