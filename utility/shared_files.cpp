#include "utility/shared_files.h"

#include <cstdio>

#include "labels/label_journal.h"

namespace sorvik {

SharedFiles shared_files_of(const SorvikConfig& config) {
  SharedFiles files;
  std::snprintf(files.label, sizeof files.label, "%s%s", config.label_directory, labels::kLabelFileName);
  std::snprintf(files.lock, sizeof files.lock, "%s%s", config.label_directory, labels::kLockFileName);
  std::snprintf(files.journal, sizeof files.journal, "%s%s", config.label_directory, labels::kJournalFileName);
  return files;
}

}  // namespace sorvik
