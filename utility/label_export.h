// sorvik --export=FORMAT: the label file on standard output in a format
// other systems and tools read.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "labels/label_file.h"
#include "utility/sorvik_config.h"

namespace sorvik {

// descript.ion and files.bbs give one part per folder, each headed by the
// folder's DOS path, as --import reads it back; csv gives path, label and
// stamp (ISO 8601, UTC) under a heading row, RFC 4180 quoting, the bytes as
// stored; json an array of one object per record, code page 437 turned into
// UTF-8.  Labels lose the blanks that pad them.  False for another format.
bool export_records(const std::vector<labels::LabelRecord>& records, const std::string& format, std::string& out);

// The whole tool: the label file of the configuration on `out`; gives the
// exit status.
int run_export(const SorvikConfig& config, const std::string& format, std::FILE* out);

}  // namespace sorvik
