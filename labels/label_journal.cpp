/*
 * Adds records at the journal's end and empties it by truncation, opening and closing the file
 * within each call.
 */
#include "labels/label_journal.h"

#include "platform/dos_files.h"

namespace labels {

bool append_to_journal(const char* journal_path, const LabelRecord& record) {
  FILE* journal = dos::open_file(journal_path, "ab");
  if (!journal) return false;
  bool written = std::fwrite(&record, kRecordSize, 1, journal) == 1;
  bool on_disk = dos::flush_to_disk(journal);
  // fclose stands first in the chain so that a failed write or flush still closes the file.
  return std::fclose(journal) == 0 && written && on_disk;
}

bool empty_journal(const char* journal_path) {
  uint8_t attributes = 0;
  if (!dos::get_attributes(journal_path, &attributes)) return true;
  FILE* journal = dos::open_file(journal_path, "wb");
  return journal && std::fclose(journal) == 0;
}

}  // namespace labels
