// sorvik --import=FILE: the descriptions of an earlier system's description
// file (FILES.BBS or DESCRIPT.ION) become labels of the files of the folder
// it lies in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "utility/sorvik_config.h"

namespace sorvik {

enum class DescriptionFormat {
  FilesBbs,     // NAME [n] DATE description, continuation lines indented or after '|'
  DescriptIon,  // NAME or "LONG NAME", a blank, the description, ^D and its extension field
};

struct DescribedFile {
  // The folder a heading line named (an absolute DOS folder, ending in
  // '\', as --export writes them); empty for the description file's own.
  std::string folder;
  std::string name;   // as written
  std::string label;  // cleaned as labels::label_from_line does, never empty
};

// By the file's name (FILES.BBS, DESCRIPT.ION in any letter case), else by
// its content: quoted names and ^D fields are DESCRIPT.ION's, indented
// continuations and [n] counts FILES.BBS's; plain lines read the same both
// ways and are taken as DESCRIPT.ION.
DescriptionFormat description_format(std::string_view file_name, std::string_view content);

// Every line that names a file and gives a description.
std::vector<DescribedFile> parse_description_file(std::string_view content, DescriptionFormat format);

// The whole tool; prints on standard error and gives the exit status.
int run_import(const SorvikConfig& config, const std::string& native_file, bool replace);

}  // namespace sorvik
