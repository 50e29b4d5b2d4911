// The files of the label directory that sorvik shares with LABEL: the label
// file, the lock file and the journal, by DOS path.
#pragma once

#include "utility/sorvik_config.h"

namespace sorvik {

// The label directory (at most 80 characters) and a file name.
constexpr size_t kLabelPathSize = kLabelDirectoryMax + 16;

struct SharedFiles {
  char label[kLabelPathSize];
  char lock[kLabelPathSize];
  char journal[kLabelPathSize];
};

SharedFiles shared_files_of(const SorvikConfig& config);

}  // namespace sorvik
