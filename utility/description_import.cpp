/*
 * Imports file descriptions from a text listing into the label file. run_import reads the listing
 * whole, settles its format from name or content, and parses it into folder, name and label
 * entries. Entries are then matched against the names found in their folder, and stored one by one
 * unless a record exists and replacing was not asked for. The parsing helpers take columns off the
 * front of one string_view, so the content string must outlive the views.
 */
#include "utility/description_import.h"

#include <cstdio>
#include <map>
#include <set>

#include "labels/label_file.h"
#include "labels/record_blocks.h"
#include "labels/label_text.h"
#include "labels/record_path.h"
#include "platform/ascii.h"
#include "platform/dos_files.h"
#include "platform/file_lock.h"
#include "platform/text_mode.h"
#include "utility/label_merge.h"
#include "utility/shared_files.h"
#include "utility/shown_paths.h"

namespace sorvik {

namespace {

// A description file is text of some kilobytes; a larger one is no
// description file.
constexpr size_t kDescriptionFileLimit = 16u << 20;

// The views point into the caller's content. Ctrl-Z ends the text, CR LF and bare LF both end a
// line, and a last line without LF still counts: "A\r\nB" gives "A" and "B", while "A\r\n" gives
// only "A".
std::vector<std::string_view> lines_of(std::string_view content) {
  std::vector<std::string_view> lines;
  size_t end_of_text = content.find(dos::kCtrlZ);
  if (end_of_text != std::string_view::npos) content = content.substr(0, end_of_text);
  while (!content.empty()) {
    size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    content.remove_prefix(end + 1);
  }
  return lines;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

void skip_blanks(std::string_view& text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
}

// The first word, up to a blank.
std::string_view take_word(std::string_view& text) {
  size_t end = 0;
  while (end < text.size() && !is_blank(text[end])) ++end;
  std::string_view word = text.substr(0, end);
  text.remove_prefix(end);
  return word;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "[12]" or "[ 5]": the download count some systems keep before the text.
bool skip_download_count(std::string_view& text) {
  // On false the text is untouched, so a bracketed remark such as "[new]" stays in the
  // description.
  if (text.empty() || text.front() != '[') return false;
  size_t close = text.find(']');
  if (close == std::string_view::npos) return false;
  for (char c : text.substr(1, close - 1))
    if (!is_digit(c) && c != ' ') return false;
  text.remove_prefix(close + 1);
  return true;
}

// A date column: three groups of digits joined by '-', '/' or '.'
// (12-31-95, 31.12.1995, 1995/12/31).
bool skip_date(std::string_view& text) {
  size_t i = 0;
  for (int group = 0; group < 3; ++group) {
    size_t start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == start || i - start > 4) return false;
    if (group < 2) {
      if (i >= text.size() || (text[i] != '-' && text[i] != '/' && text[i] != '.')) return false;
      ++i;
    }
  }
  // The date must end the text or stand before a blank: "1-2-3D tool" keeps its first word, since
  // i stops at the D.
  if (i < text.size() && !is_blank(text[i])) return false;
  text.remove_prefix(i);
  return true;
}

// "D:\FILES\GAMES\": the heading of a folder's part in an export.
bool is_folder_heading(std::string_view line) {
  return line.size() >= 3 && ascii::is_letter(line[0]) && line[1] == ':' && line[2] == '\\' && line.back() == '\\' &&
         line.find_first_of(" \t") == std::string_view::npos;
}

std::string base_name(std::string_view path) {
  size_t cut = path.find_last_of("\\/:");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

bool read_whole(const char* dos_path, std::string& content) {
  FILE* file = dos::open_file(dos_path, "rb");
  if (!file) return false;
  char buffer[16384];
  size_t got;
  // Reading stops once the limit is passed, so content exceeds it by at most one buffer before the
  // size test below refuses the file.
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && content.size() <= kDescriptionFileLimit)
    content.append(buffer, got);
  bool good = !std::ferror(file) && content.size() <= kDescriptionFileLimit;
  std::fclose(file);
  return good;
}

// The names in one folder, upper-cased, as the walk would record them.
class FolderNames {
 public:
  // The DOS name of a file or subdirectory of the folder matching `name`
  // in any letter case; empty when there is none.
  std::string find(const std::string& folder, std::string_view name) {
    // A folder is searched once and its names kept, even when the search finds nothing. The folder
    // must end in a backslash, because the pattern is a plain join.
    auto [it, fresh] = folders_.try_emplace(ascii::upper_case(folder));
    if (fresh) {
      dos::DirSearch search;
      std::string pattern = folder + "*.*";
      if (search.find_first(pattern.c_str(), dos::kAttrDirectory, dos::SearchDetail::Names)) {
        while (const dos::DirEntry* entry = search.find_next())
          if (entry->name[0] != '.') it->second.insert(entry->name);
      }
    }
    // This is a plain lookup, not a search, so a name with wildcards or a path in it finds
    // nothing.
    auto found = it->second.find(ascii::upper_case(name));
    return found == it->second.end() ? std::string() : *found;
  }

 private:
  std::map<std::string, std::set<std::string>> folders_;
};

}  // namespace

DescriptionFormat description_format(std::string_view file_name, std::string_view content) {
  std::string name = base_name(file_name);
  if (ascii::equal_ignoring_case(name, "FILES.BBS")) return DescriptionFormat::FilesBbs;
  if (ascii::equal_ignoring_case(name, "DESCRIPT.ION")) return DescriptionFormat::DescriptIon;
  // The first line with a telling mark decides: "A.ZIP [12] Tool" means FILES.BBS, while "A.ZIP
  // Tool" says nothing and the next line is tried. Quotes and \x04 are tested first, so an
  // indented line holding \x04 still counts as DESCRIPT.ION.
  for (std::string_view line : lines_of(content)) {
    if (!line.empty() && (line.front() == '"' || line.find('\x04') != std::string_view::npos))
      return DescriptionFormat::DescriptIon;
    if (!line.empty() && (is_blank(line.front()) || line.front() == '|')) return DescriptionFormat::FilesBbs;
    std::string_view rest = line;
    take_word(rest);
    skip_blanks(rest);
    if (skip_download_count(rest)) return DescriptionFormat::FilesBbs;
  }
  return DescriptionFormat::DescriptIon;
}

std::vector<DescribedFile> parse_description_file(std::string_view content, DescriptionFormat format) {
  std::vector<DescribedFile> described;
  // Stays empty until the first heading; run_import then puts the description file's own folder in
  // its place.
  std::string folder;
  for (std::string_view line : lines_of(content)) {
    if (line.empty() || is_blank(line.front())) continue;  // a continuation, or nothing
    if (is_folder_heading(line)) {
      folder = ascii::upper_case(line);
      continue;
    }
    std::string_view rest = line;
    std::string_view name;
    if (format == DescriptionFormat::FilesBbs) {
      if (line.front() == '|') continue;
      name = take_word(rest);
      skip_blanks(rest);
      // Either column may be missing, but the count is looked for before the date. "GAME.ZIP [ 5]
      // 12-31-95 A game" shrinks to "[ 5] 12-31-95 A game", then "12-31-95 A game" and last "A
      // game".
      if (skip_download_count(rest)) skip_blanks(rest);
      if (skip_date(rest)) skip_blanks(rest);
    } else {
      if (rest.front() == '"') {
        size_t close = rest.find('"', 1);
        if (close == std::string_view::npos) continue;
        name = rest.substr(1, close - 1);
        rest.remove_prefix(close + 1);
      } else {
        name = take_word(rest);
      }
      // The text from \x04 on is cut off before the label is made: "A.ZIP Tool\x04data" leaves "
      // Tool".
      size_t extension = rest.find('\x04');
      if (extension != std::string_view::npos) rest = rest.substr(0, extension);
    }
    std::string label = labels::label_from_line(rest, labels::Art::Kept);
    // Entries dropped here reach none of run_import's counts, and an import thus never asks for an
    // empty label.
    if (name.empty() || label.empty()) continue;
    described.push_back({folder, std::string(name), label});
  }
  return described;
}

int run_import(const SorvikConfig& config, const std::string& native_file, bool replace) {
  std::string dos_file;
  if (!dos::dos_path_of_host_file(native_file.c_str(), dos_file)) {
    std::fprintf(stderr, "sorvik: --import: %s lies on no drive of the drive table\n", native_file.c_str());
    return 1;
  }
  dos_file = labels::record_path(dos_file);
  std::string content;
  if (!read_whole(dos_file.c_str(), content)) {
    std::fprintf(stderr, "sorvik: --import: %s cannot be read\n", shown_path(dos_file.c_str()).c_str());
    return 1;
  }
  const SharedFiles files = shared_files_of(config);
  // Labels set now would be lost to a rebuild that read the label file
  // before: LABEL's journal would keep them, but an import is the
  // operator's, who can wait for the rebuild's end.
  {
    // The probe lives only within these braces: the test is made once, before the records are read
    // and the first label is set.
    dos::FileLock probe;
    if (!probe.acquire(files.lock, dos::LockSlot::Rebuild, 0)) {
      std::fprintf(stderr, "sorvik: --import: %s is being rebuilt; try again when the rebuild is done\n",
                   shown_path(files.label).c_str());
      return 1;
    }
  }

  // The paths that have a record, as the readers compare them.
  std::set<std::string> recorded;
  labels::for_each_record(files.label,
                          [&](const labels::LabelRecord& record) { recorded.insert(folded_path(record.path)); });

  // The backslash is kept, as folder and name are joined without adding one: "D:\FILES\FILES.BBS"
  // gives "D:\FILES\".
  const std::string own_folder = dos_file.substr(0, dos_file.rfind('\\') + 1);
  FolderNames names;
  long set = 0, kept = 0, unmatched = 0;
  for (const DescribedFile& file : parse_description_file(content, description_format(dos_file, content))) {
    const std::string& folder = file.folder.empty() ? own_folder : file.folder;
    std::string name = names.find(folder, file.name);
    std::string path = folder + name;
    // A path must stay shorter than kPathSize; a longer one is counted and reported like a missing
    // file.
    if (name.empty() || path.size() >= static_cast<size_t>(labels::kPathSize)) {
      ++unmatched;
      std::fprintf(stderr, "sorvik: --import: no file %s\n", shown_path((folder + file.name).c_str()).c_str());
      continue;
    }
    if (!replace && recorded.count(folded_path(path.c_str()))) {
      ++kept;
      continue;
    }
    labels::LabelRecord stored;
    // A failed write ends the import. Labels stored in earlier turns are not undone, so the
    // message gives their number.
    if (labels::set_label(files.label, path.c_str(), file.label.c_str(), stored) != labels::SetLabelResult::Stored) {
      std::fprintf(stderr, "sorvik: --import: Unable to write %s; %ld set before\n", shown_path(files.label).c_str(),
                   set);
      return 1;
    }
    // Makes a file listed twice keep its first label when not replacing, the second line counting
    // as kept; with replace the last line wins.
    recorded.insert(folded_path(path.c_str()));
    ++set;
  }
  std::fprintf(stderr, "sorvik: %s imported: %ld set, %ld kept, %ld unmatched\n", shown_path(dos_file.c_str()).c_str(),
               set, kept, unmatched);
  return 0;
}

}  // namespace sorvik
