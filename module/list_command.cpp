// LIST: one directory of the file area with sizes, dates and labels.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "labels/label_file.h"
#include "labels/record_blocks.h"
#include "labels/record_path.h"
#include "module/commands.h"
#include "module/folder_labels.h"
#include "module/host_contract.h"
#include "module/search_pattern.h"
#include "module/virtual_path.h"
#include "platform/dos_files.h"
#include "platform/dos_rules.h"
#include "platform/text_file.h"

namespace brimlo {

namespace {

// An entry's line as "\n%-14s %7llu %02u/%02u/%02u " (a directory has
// "  <DIR>" for its size), then its label, up to 40 bytes, when it has
// one: put together here and written once, since formatting it through
// printf twice was a long listing's largest cost after the status calls.
// One buffer serves every line of a listing.
void print_entry(const dos::DirEntry& entry, const char* label = nullptr) {
  const dos::LocalTime written = dos::local_time_of({entry.date, entry.time});
  const unsigned parts[3] = {static_cast<unsigned>(written.day), static_cast<unsigned>(written.month),
                             static_cast<unsigned>(written.year % 100)};
  static std::string line;
  line.clear();
  line += '\n';
  line += entry.name;
  if (entry.name.size() < 14) line.append(14 - entry.name.size(), ' ');
  line += ' ';
  if (entry.attributes & dos::kAttrDirectory) {
    line += "  <DIR>";
  } else {
    // Sizes in full: a file of 2 GiB or more is no negative number.
    char digits[24];
    char* first = digits + sizeof digits;
    uint64_t size = entry.size;
    do {
      *--first = static_cast<char>('0' + size % 10);
      size /= 10;
    } while (size != 0);
    const size_t length = static_cast<size_t>(digits + sizeof digits - first);
    if (length < 7) line.append(7 - length, ' ');
    line.append(first, length);
  }
  for (int i = 0; i < 3; ++i) {
    line += i == 0 ? ' ' : '/';
    line += static_cast<char>('0' + parts[i] / 10);
    line += static_cast<char>('0' + parts[i] % 10);
  }
  line += ' ';
  if (label) line.append(label, strnlen(label, labels::kLabelSize));
  dos::out_write(line.data(), line.size());
}

[[noreturn]] void end_on_read_error() {
  dos::out_printf("\nError reading YAPPLBL.SYS\n");
  throw RunEnded{ExitStatus::BbsPrompt};
}

void list_real_path(const AreaBounds& bounds, const char* real_path) {
  int entries = 0;
  labels::RecordBlocks file;
  SearchPattern search;
  if (file.open(labels::kLabelFileName) && build_search_pattern(real_path, search)) {
    labels::LabelRecord record;
    // Gathered at the first lookup, so that a failing file is reported
    // after the first entry's line, where a lookup would meet it.
    FolderLabels folder;
    bool gathered = false;
    // Only entry paths that a record can hold are looked up; a longer one
    // is listed without a label.
    char entry_path[labels::kPathSize];
    dos::DirSearch directory;
    if (directory.find_first(search.pattern, dos::kAttrDirectory)) {
      while (const dos::DirEntry* entry = directory.find_next()) {
        if ((entry->attributes & dos::kAttrDirectory) && entry->name[0] == '.') continue;
        // A link out of the areas is a name that does not exist.
        if (entry->link && !bounds.holds((std::string(search.prefix, search.prefix_length) + entry->name).c_str()))
          continue;
        ++entries;
        if (!labels::path_in_folder({search.prefix, search.prefix_length}, entry->name, entry_path)) {
          print_entry(*entry);
          continue;
        }
        if (!gathered) {
          // A read error met on the way is tried once more from the start,
          // as a lookup's return to the start clears it.
          gathered = folder.gather(file, search.prefix, search.prefix_length) ||
                     (file.rewind() && folder.gather(file, search.prefix, search.prefix_length));
          if (!gathered) {
            print_entry(*entry);
            end_on_read_error();
          }
        }
        switch (folder.lookup(file, entry_path, record)) {
          case FolderLabels::Lookup::Found:
            print_entry(*entry, record.label);
            break;
          case FolderLabels::Lookup::Missing:
            print_entry(*entry);
            break;
          case FolderLabels::Lookup::ReadError:
            print_entry(*entry);
            end_on_read_error();
        }
      }
    }
  }
  if (entries == 0) dos::out_printf("No files\n");
}

}  // namespace

ExitStatus list_files(Session& session, Arguments args) {
  char previous[kVirtualPathSize];
  std::memcpy(previous, session.virtual_path, sizeof previous);

  if (!args.at(0) || apply_path_argument(session, args.at(0))) {
    char real_path[kRealPathSize];
    // A path that maps to no root lists nothing, never the module's own
    // working directory.
    if (resolve_virtual_path(session, session.virtual_path, real_path))
      list_real_path(AreaBounds(session), real_path);
    else
      dos::out_printf("No files\n");
  }
  print_spaced_prompt(previous);
  return ExitStatus::Continue;
}

}  // namespace brimlo
