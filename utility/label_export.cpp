/*
 * Turns the records of the label file into one text in the chosen format and writes it out in one
 * piece. run_export reads all records first, export_records picks the writer by the format's name
 * and appends to a string, and only a complete text reaches the stream, so an unknown format or a
 * failed read leaves the output empty. The two folder formats regroup the records under headings,
 * while csv and json keep the file's order.
 */
#include "utility/label_export.h"

#include <cstring>
#include <ctime>
#include <map>

#include "labels/record_blocks.h"
#include "platform/ascii.h"
#include "platform/cp437_text.h"
#include "utility/shared_files.h"
#include "utility/shown_paths.h"

namespace sorvik {

namespace {

std::string path_of(const labels::LabelRecord& record) {
  return std::string(record.path, strnlen(record.path, sizeof record.path));
}

// The field need not hold a zero byte; strnlen then takes its full size.
std::string label_of(const labels::LabelRecord& record) {
  std::string label(record.label, strnlen(record.label, sizeof record.label));
  // Cuts behind the last character that is not a blank: in "ABC  " that is index 2, so erasing
  // starts at 3. A label of blanks alone finds none and is erased from 0.
  label.erase(label.find_last_not_of(' ') == std::string::npos ? 0 : label.find_last_not_of(' ') + 1);
  return label;
}

// Gives an empty string when gmtime cannot convert the stamp; a stamp of 0 gives
// 1970-01-01T00:00:00Z.
std::string iso_stamp(int32_t stamp) {
  std::time_t t = stamp;
  const std::tm* utc = std::gmtime(&t);
  char text[32] = "";
  if (utc) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", utc);
  return text;
}

// Folder parts in the order their folders first appear (the walk's order).
void write_by_folder(const std::vector<labels::LabelRecord>& records, bool padded_names, std::string& out) {
  // The map sorts its keys, so the order of first appearance has to be kept beside it.
  std::vector<std::string> order;
  std::map<std::string, std::vector<const labels::LabelRecord*>> parts;
  for (const labels::LabelRecord& record : records) {
    std::string path = path_of(record);
    size_t cut = path.rfind('\\');
    if (cut == std::string::npos) continue;  // no folder to head it
    // Upper case makes spellings of one folder share a part: C:\Pub\A.TXT and C:\PUB\B.TXT both
    // come under C:\PUB\.
    std::string folder = ascii::upper_case(path.substr(0, cut + 1));
    auto [it, fresh] = parts.try_emplace(folder);
    if (fresh) order.push_back(folder);
    // Only pointers are kept; they hold because records is not changed while the parts are in use.
    it->second.push_back(&record);
  }
  for (const std::string& folder : order) {
    out += folder + "\r\n";
    for (const labels::LabelRecord* record : parts[folder]) {
      std::string path = path_of(*record);
      std::string name = path.substr(path.rfind('\\') + 1);
      // A blank ends an unquoted name, so a name containing one is quoted to keep its tail out of
      // the description.
      if (name.find(' ') != std::string::npos) name = "\"" + name + "\"";
      // 12 is the length of a full 8.3 name. README.TXT, 10 characters, gets two blanks, so its
      // label lines up with the others; longer names are not cut. Added quotes count towards the
      // width.
      if (padded_names && name.size() < 12) name.append(12 - name.size(), ' ');
      out += name + " " + label_of(*record) + "\r\n";
    }
  }
}

// A quote inside a quoted field is doubled: 5" disk, old becomes "5"" disk, old". Text without a
// comma, quote or line break stays bare.
std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

std::string json_string(const std::string& bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    unsigned char b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
      out += escaped;
    } else if (b < 0x7F) {
      out += c;
    } else {
      // JSON text is UTF-8, in which a lone code page byte from 0x80 up would be invalid.
      out += cp437_text::cp437_glyph(b);
    }
  }
  return out + "\"";
}

}  // namespace

// Appends to out without clearing it; when the format is unknown, out is left untouched. The
// format's name may be in any letter case.
bool export_records(const std::vector<labels::LabelRecord>& records, const std::string& format, std::string& out) {
  if (ascii::equal_ignoring_case(format, "descript.ion")) {
    write_by_folder(records, false, out);
  } else if (ascii::equal_ignoring_case(format, "files.bbs")) {
    write_by_folder(records, true, out);
  } else if (ascii::equal_ignoring_case(format, "csv")) {
    out += "path,label,stamp\r\n";
    for (const labels::LabelRecord& record : records)
      out += csv_field(path_of(record)) + "," + csv_field(label_of(record)) + "," +
             iso_stamp(labels::record_stamp(record)) + "\r\n";
  } else if (ascii::equal_ignoring_case(format, "json")) {
    out += "[";
    // The first separator has no comma, so no comma trails the last object; without records the
    // result is still a valid empty array.
    const char* separator = "\n";
    for (const labels::LabelRecord& record : records) {
      out += separator;
      out += "{\"path\":" + json_string(path_of(record)) + ",\"label\":" + json_string(label_of(record)) +
             ",\"stamp\":\"" + iso_stamp(labels::record_stamp(record)) + "\"}";
      separator = ",\n";
    }
    out += "\n]\n";
  } else {
    return false;
  }
  return true;
}

int run_export(const SorvikConfig& config, const std::string& format, std::FILE* out) {
  const SharedFiles files = shared_files_of(config);
  std::vector<labels::LabelRecord> records;
  const labels::WholeRead read =
      labels::for_each_record(files.label, [&](const labels::LabelRecord& record) { records.push_back(record); });
  if (read == labels::WholeRead::NotOpened) {
    std::fprintf(stderr, "sorvik: --export: Unable to open %s\n", shown_path(files.label).c_str());
    return 1;
  }
  if (read == labels::WholeRead::ReadError) {
    std::fprintf(stderr, "sorvik: --export: Error while reading %s\n", shown_path(files.label).c_str());
    return 1;
  }
  std::string text;
  if (!export_records(records, format, text)) {
    std::fprintf(stderr, "sorvik: --export: no format %s (descript.ion, files.bbs, csv or json)\n", format.c_str());
    return 1;
  }
  // A full disk or closed pipe may show only when the buffer is flushed, so the flush is checked
  // as well as the write.
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
    std::fprintf(stderr, "sorvik: --export: standard output cannot be written\n");
    return 1;
  }
  return 0;
}

}  // namespace sorvik
