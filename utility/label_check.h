// sorvik --check: what is wrong in the label file, reported and left as it
// is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "labels/label_file.h"
#include "utility/sorvik_config.h"

namespace sorvik {

enum class Fault {
  NotWhole,      // a trailing piece, or a path or label without its zero byte
  OutsideRoots,  // a path below none of the configured directories
  Duplicate,     // a path met before, in any letter case
  Missing,       // a path whose file or folder is gone
  FutureStamp,   // a stamp after the moment of the check
  ControlBytes,  // a label holding control bytes
};
constexpr int kFaultKinds = 6;

struct Finding {
  long record;  // from 1; for a trailing piece the record it would have been
  Fault fault;
  std::string path;  // as stored, up to its zero byte or its field's end
};

// The findings for the records of a label file, in record order;
// `trailing_bytes` is what follows the last whole record.  `exists` tells
// whether a DOS path names a file or folder.
std::vector<Finding> check_records(const std::vector<labels::LabelRecord>& records, long trailing_bytes,
                                   const std::vector<std::string>& roots, int32_t now,
                                   bool (*exists)(const char* dos_path));

// The whole tool: findings on standard output, the summary line on the
// standard error; 0 when nothing is wrong, 1 otherwise.
int run_check(const SorvikConfig& config);

}  // namespace sorvik
