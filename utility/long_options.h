// sorvik's options of the form --WORD: the archives' own descriptions for
// the rebuild, and the tools that run instead of a rebuild (import, export,
// check).  They are taken out of the command line wherever they stand; what
// remains is the rebuild's command line as it always was, so that a command
// line without them means what it always meant.
#pragma once

#include <string>

namespace sorvik {

enum class Tool { Rebuild, Import, Export, Check };

struct LongOptions {
  Tool tool = Tool::Rebuild;
  bool diz = false;       // --diz: new archives get their own description
  bool replace = false;   // --replace: an import overwrites records that exist
  std::string argument;   // --import=FILE, --export=FORMAT
};

// Removes the long options from argv (argc shrinks, the order of the rest is
// kept).  False, with the reason, for an option without its value, two
// tools at once, or an option that does not go with the tool.  Other words,
// a --WORD of no option among them, stay for the rebuild.
bool take_long_options(int& argc, char** argv, LongOptions& options, std::string& error);

}  // namespace sorvik
