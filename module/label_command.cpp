// LABEL: a privileged user sets the description of every entry that a name,
// pattern or path matches.
#include <cstring>
#include <string>
#include <vector>

#include "labels/label_file.h"
#include "labels/record_path.h"
#include "module/commands.h"
#include "module/host_contract.h"
#include "module/search_pattern.h"
#include "module/virtual_path.h"
#include "platform/ascii.h"
#include "platform/dos_files.h"
#include "platform/text_file.h"

namespace brimlo {

namespace {

// Two blanks before "Your label", as users know it.
constexpr const char* kUsage = "\nUse: LABEL filename  Your label\n";

// The label words, each followed by one blank.  Only the first 39
// characters are ever stored, so the rest need not be kept.
void join_label_words(Arguments args, char (&text)[labels::kLabelSize]) {
  size_t length = 0;
  for (int i = 1; i < args.count && length < labels::kLabelWidth; ++i) {
    for (const char* c = args.at(i); *c && length < labels::kLabelWidth; ++c) text[length++] = *c;
    if (length < labels::kLabelWidth) text[length++] = ' ';
  }
  text[length] = '\0';
}

int label_entries(const char* pattern_path, const char* text) {
  SearchPattern search;
  if (!build_search_pattern(pattern_path, search)) return 0;
  std::vector<std::string> paths;
  char entry_path[labels::kPathSize];
  dos::DirSearch directory;
  if (!directory.find_first(search.pattern, dos::kAttrDirectory)) return 0;
  while (const dos::DirEntry* entry = directory.find_next()) {
    if (entry->name[0] == '.') continue;
    // A path that no record can hold is not labelled rather than cut into
    // the path of some other entry.
    if (!labels::path_in_folder({search.prefix, search.prefix_length}, entry->name, entry_path)) continue;
    uint8_t attributes = 0;
    if (!dos::get_attributes(entry_path, &attributes)) continue;
    paths.emplace_back(entry_path);
  }
  if (paths.empty()) return 0;
  // All entries in one update of the label file, which copies it once;
  // those set before an entry that fails are reported, and stay set.
  std::vector<labels::LabelRecord> stored;
  labels::SetLabelResult result = labels::set_labels(labels::kLabelFileName, paths, text, stored);
  for (const labels::LabelRecord& record : stored)
    dos::out_printf("\nSet file: %s\nto label: %s\n", record.path, record.label);
  if (result != labels::SetLabelResult::Stored) fatal_error(FatalError::LabelsNotWritten);
  return static_cast<int>(stored.size());
}

}  // namespace

ExitStatus label_files(Session& session, Arguments args) {
  char previous[kVirtualPathSize];
  std::memcpy(previous, session.virtual_path, sizeof previous);

  if (!session.settings.privileged) {
    // Not a command for this user: answered as a word that names nothing.
    print_invalid_command("LABEL", session.virtual_path);
    return ExitStatus::Continue;
  }

  if (args.count < 2 || !apply_path_argument(session, args.at(0))) {
    dos::out_printf("%s", kUsage);
  } else {
    // A privileged user's virtual path is a real path; P: here is the real
    // drive P:, not the personal directory.
    char pattern[kVirtualPathSize];
    ascii::upper_copy(pattern, session.virtual_path);
    char text[labels::kLabelSize];
    join_label_words(args, text);
    if (label_entries(pattern, text) == 0) dos::out_printf("%s", kUsage);
  }
  print_plain_prompt(previous);
  return ExitStatus::Continue;
}

}  // namespace brimlo
