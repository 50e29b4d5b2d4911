/*
 * Starts the module as a child process for one command line and brings back its output and exit
 * status. write_user_settings puts the user's settings into the session's folder, and run_module
 * names that same folder in the child's environment, so the settings must be written before the
 * first run that needs them.
 */
#include "host/module_run.h"

#include "module/host_contract.h"
#include "module/user_settings.h"
#include "platform/child_process.h"
#include "platform/host_file.h"
#include "platform/system_log.h"

namespace host {

std::vector<std::string> module_environment(const StationConfig& config, const UserFiles& files) {
  std::vector<std::string> environment = {"DOS_DRIVES=" + config.drives, "DOS_USER_FOLDER=" + files.folder,
                                          "PATH=" + config.path};
  // An empty setting leaves the variable out rather than passing it with no value.
  if (!config.comspec.empty()) environment.push_back("COMSPEC=" + config.comspec);
  return environment;
}

bool write_user_settings(const StationConfig& config, const UserProfile& profile, const UserFiles& files) {
  return host_file::replace_whole(files.folder + "/" + brimlo::kSettingsFile,
                                  brimlo::settings_text(profile.personal, profile.areas, profile.privileges),
                                  config.file_mode, /*durable=*/false);
}

ModuleRun run_module(const StationConfig& config, const UserFiles& files, bool first_run,
                     const std::vector<std::string>& words, bool stop_on_hangup) {
  ModuleRun run;
  child_process::ChildSpec spec;
  spec.program = config.module;
  // The state file's bare name comes first, then the flag: 0 on a first run, 1 on a continuation.
  // Each command word follows as an argument of its own.
  spec.arguments = {files.state, first_run ? "0" : "1"};
  spec.arguments.insert(spec.arguments.end(), words.begin(), words.end());
  spec.environment = module_environment(config, files);
  spec.work_dir = config.pg;
  spec.stop_on_hangup = stop_on_hangup;
  child_process::ChildResult child = child_process::run_captured(spec);
  run.started = child.started;
  run.error = child.error;
  // A failed start is logged but not thrown: the caller must look at `started` before it uses the
  // output or status.
  if (!child.started) system_log::log_warning("cannot start the module " + config.module + ": " + child.error);
  run.output = std::move(child.output);
  run.status = child.status;
  // The module's warnings name set-up mistakes: the operator's business.
  size_t start = 0;
  // Logs one warning per line, skips blank lines and takes a last line without its line end. The
  // text is escaped because it comes from the child's output.
  while (start < child.errors.size()) {
    size_t end = child.errors.find('\n', start);
    if (end == std::string::npos) end = child.errors.size();
    if (end > start) system_log::log_warning("module: " + system_log::escaped(child.errors.substr(start, end - start)));
    start = end + 1;
  }
  run.stopped = child.stopped;
  return run;
}

}  // namespace host
