/*
 * One pass over the command line either notes a word in LongOptions or keeps it by moving it down
 * within argv. Which options go together is checked only after the pass, so their order does not
 * matter. On failure argc keeps its old value, though words in argv may already have moved.
 */
#include "utility/long_options.h"

#include <cstring>
#include <string_view>

namespace sorvik {

namespace {

struct ToolOption {
  const char* prefix;  // with "=" when the option takes a value
  Tool tool;
};

constexpr ToolOption kToolOptions[] = {
    {"--import=", Tool::Import},
    {"--export=", Tool::Export},
    {"--check", Tool::Check},
};

// The option as a message names it: "--export", not "--export=".
std::string tool_name(Tool tool) {
  for (const ToolOption& option : kToolOptions) {
    std::string_view prefix = option.prefix;
    if (option.tool == tool) return std::string(prefix.substr(0, prefix.find('=')));
  }
  return "";
}

}  // namespace

bool take_long_options(int& argc, char** argv, LongOptions& options, std::string& error) {
  int kept = 1;
  bool tool_given = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    bool taken = true;
    if (word == "--diz") {
      options.diz = true;
    } else if (word == "--replace") {
      options.replace = true;
    } else if (word == "--import" || word == "--export") {
      error = std::string(word) + " needs a value: " + std::string(word) + (word == "--import" ? "=FILE" : "=FORMAT");
      return false;
    } else {
      taken = false;
      for (const ToolOption& option : kToolOptions) {
        std::string_view prefix = option.prefix;
        bool with_value = prefix.back() == '=';
        // A value option needs only its prefix to match, any other the whole word, so "--checks"
        // is not taken for --check.
        if (with_value ? word.substr(0, prefix.size()) != prefix : word != prefix) continue;
        // The same tool given twice is refused too.
        if (tool_given) {
          error = "one of --import, --export and --check at a time";
          return false;
        }
        if (with_value && word.size() == prefix.size()) {
          error = std::string(prefix) + " needs a value";
          return false;
        }
        options.tool = option.tool;
        options.argument = std::string(word.substr(prefix.size()));
        tool_given = taken = true;
        break;
      }
    }
    if (!taken) argv[kept++] = argv[i];
  }
  if (options.diz && options.tool != Tool::Rebuild) {
    error = "--diz goes with a rebuild, not with " + tool_name(options.tool);
    return false;
  }
  if (options.replace && options.tool != Tool::Import) {
    error = "--replace goes with --import=FILE only";
    return false;
  }
  // kept counts the program name, so above 1 a word remains, the first of them now in argv[1].
  if (options.tool != Tool::Rebuild && kept > 1) {
    error = tool_name(options.tool) + " takes no other word: " + argv[1];
    return false;
  }
  argc = kept;
  argv[kept] = nullptr;
  return true;
}

}  // namespace sorvik
