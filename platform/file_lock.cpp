// What a lock is on every platform: a DOS path names the lock file, whose
// host path each platform body then locks in its own way.
#include "platform/file_lock.h"

#include <string>

#include "platform/dos_files.h"

namespace dos {

bool FileLock::acquire(const char* dos_lock_path, LockSlot slot, int timeout_ms) {
  release();
  std::string host;
  if (!host_path(dos_lock_path, host)) {
    busy_ = false;
    failure_ = "no such drive";
    return false;
  }
  return acquire_host_path(host.c_str(), slot, timeout_ms);
}

}  // namespace dos
