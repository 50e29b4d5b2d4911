#include "host/module_run.h"

#include "platform/child_process.h"
#include "platform/file_lock.h"
#include "platform/host_file.h"
#include "platform/system_log.h"

namespace host {

namespace {

// Long enough for a slow DOS command of another user, short enough that a
// stuck station answers rather than hangs.
constexpr int kLockWaitMs = 120000;

}  // namespace

std::vector<std::string> module_environment(const StationConfig& config) {
  std::vector<std::string> environment = {"DOS_DRIVES=" + config.drives, "PATH=" + config.path};
  if (!config.comspec.empty()) environment.push_back("COMSPEC=" + config.comspec);
  return environment;
}

ModuleRun run_module(const StationConfig& config, const UserProfile& profile, const std::string& state_name,
                     bool first_run, const std::vector<std::string>& words, bool stop_on_hangup) {
  ModuleRun run;
  dos::FileLock lock;
  const std::string lock_path = config.pg + "/" + kSettingsLockName;
  // The user is told what went wrong; the log adds where (no host path
  // for the link).
  if (!lock.acquire_host_path(lock_path.c_str(), dos::LockSlot::Writer, kLockWaitMs)) {
    run.error = lock.busy() ? "the file area is busy" : "the lock file cannot be opened: " + lock.failure();
    system_log::log_warning(lock.busy() ? "still held by another run after " + std::to_string(kLockWaitMs / 1000) +
                                              " s: " + lock_path
                                        : "cannot open or lock " + lock_path + ": " + lock.failure());
    return run;
  }
  const std::string settings_path = config.pg + "/USRINFO.DAT";
  if (!host_file::replace_whole(settings_path, usrinfo_text(profile), config.file_mode, /*durable=*/false)) {
    const std::string why = host_file::last_error();
    run.error = "the user settings cannot be written: " + why;
    system_log::log_warning("cannot write " + settings_path + ": " + why);
    return run;
  }
  child_process::ChildSpec spec;
  spec.program = config.module;
  spec.arguments = {state_name, first_run ? "0" : "1"};
  spec.arguments.insert(spec.arguments.end(), words.begin(), words.end());
  spec.environment = module_environment(config);
  spec.work_dir = config.pg;
  spec.stop_on_hangup = stop_on_hangup;
  child_process::ChildResult child = child_process::run_captured(spec);
  run.started = child.started;
  run.error = child.error;
  if (!child.started) system_log::log_warning("cannot start the module " + config.module + ": " + child.error);
  run.output = std::move(child.output);
  run.status = child.status;
  // The module's warnings name set-up mistakes: the operator's business.
  size_t start = 0;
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
