// Builds the benchmark station: a large file tree with a label file in the
// order a rebuild writes it, a directory of many entries for LIST, and a
// second working directory whose label file holds a million records for the
// full scans (NEWS, FIND) and for LABEL, a very wide directory for LIST's
// memory, and a small tree of new files against the million old records for
// the rebuild that merges them.
//
//   gen_station ROOT [--files N] [--dirs N] [--list-entries N] [--records N]
//                    [--wide-entries N] [--new-files N]
//
// Layout below ROOT (drive letters as bench/run maps them):
//   files/   C:  the tree: top directories Annn, each with subdirectories
//                Bnnn; the files Fnnnnnnn.ZIP are spread evenly over all of
//                them
//   list/    D:  one directory of --list-entries files Lnnnnnnn.TXT
//   pg/      E:  working directory: USRINFO.DAT, SORVIK.INI and the
//                YAPPLBL.SYS of files/ and list/ in walk order
//   pg-big/  F:  working directory: USRINFO.DAT and a YAPPLBL.SYS of
//                --records records: the tree's records first, then records
//                of files that no longer exist (Gnnnnnnn.ZIP), and last the
//                record of the last file of list/
//   new/     G:  --new-files files Nnnnnnnn.ZIP that no label file knows
//   wide/    H:  one directory of --wide-entries files Wnnnnnnn.TXT
//   pg-new/  I:  working directory: SORVIK.INI walking G:\ with
//                YAPPLBL.KEEP, a second name of pg-big's label file, linked
//                to YAPPLBL.SYS before each rebuild
//   pg-tree/ J:  working directory: USRINFO.DAT and the YAPPLBL.SYS of
//                files/ alone, so that the entries of list/ and wide/ have
//                no records
//   twenty/  K:  twenty files Tnnnnnnn.TXT for a LABEL by wildcard: pg-big's
//                label file holds the records of all but the first, spread
//                evenly over it among those of the deleted files
//
// Every stamp is old (2001), so NEWS 1 finds nothing; the names are chosen
// so that FIND F001234 has ten hits.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "labels/label_file.h"

namespace {

constexpr int32_t kOldStamp = 1000000000;  // 2001-09-09
// Room for any long the formats below can print.
constexpr size_t kNameSize = 32;

struct Options {
  std::string root;
  long files = 100000;
  long dirs = 2000;
  long list_entries = 10000;
  long records = 1000000;
  long wide_entries = 100000;
  long new_files = 2000;
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "gen_station: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

void make_dir(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) fail("mkdir " + path);
}

void touch(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) fail("create " + path);
  close(fd);
}

void write_text(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0)
    fail("write " + path);
}

// Writes the label file record by record through one large buffer.
class LabelWriter {
 public:
  explicit LabelWriter(const std::string& path) : file_(std::fopen(path.c_str(), "wb")), path_(path) {
    if (!file_) fail("create " + path);
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
  }
  ~LabelWriter() {
    if (std::fclose(file_) != 0) fail("close " + path_);
  }
  void add(const std::string& dos_path, const char* label) {
    labels::LabelRecord record{};
    std::snprintf(record.path, sizeof record.path, "%s", dos_path.c_str());
    std::snprintf(record.label, sizeof record.label, "%s", label);
    uint32_t stamp = static_cast<uint32_t>(kOldStamp);
    for (int i = 0; i < 4; ++i) record.stamp[i] = static_cast<unsigned char>(stamp >> (8 * i));
    if (std::fwrite(&record, sizeof record, 1, file_) != 1) fail("write " + path_);
    ++count_;
  }
  long count() const { return count_; }

 private:
  FILE* file_;
  std::string path_;
  long count_ = 0;
};

char* name(char* buffer, char letter, long number, const char* extension) {
  std::snprintf(buffer, kNameSize, "%c%07ld%s", letter, number, extension);
  return buffer;
}

long parse_count(const char* text, const char* option) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (!*text || *end || value < 0) {
    std::fprintf(stderr, "gen_station: bad value for %s: %s\n", option, text);
    std::exit(2);
  }
  return value;
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](long& field) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "gen_station: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      field = parse_count(argv[++i], a.c_str());
    };
    if (a == "--files") value(o.files);
    else if (a == "--dirs") value(o.dirs);
    else if (a == "--list-entries") value(o.list_entries);
    else if (a == "--records") value(o.records);
    else if (a == "--wide-entries") value(o.wide_entries);
    else if (a == "--new-files") value(o.new_files);
    else if (o.root.empty() && a[0] != '-') o.root = a;
    else {
      std::fprintf(stderr, "usage: gen_station ROOT [--files N] [--dirs N] [--list-entries N] [--records N]\n");
      std::exit(2);
    }
  }
  if (o.root.empty()) {
    std::fprintf(stderr, "usage: gen_station ROOT [--files N] [--dirs N] [--list-entries N] [--records N]\n");
    std::exit(2);
  }
  if (o.dirs < 1) o.dirs = 1;
  // Names have seven digits (8.3 names); the directory names three.
  if (o.files > 9999999 || o.list_entries > 9999999 || o.records > 9999999 || o.wide_entries > 9999999 ||
      o.new_files > 9999999 || o.dirs > 998000) {
    std::fprintf(stderr, "gen_station: at most 9999999 files, entries or records and 998000 directories\n");
    std::exit(2);
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parse(argc, argv);
  make_dir(o.root);
  const std::string files = o.root + "/files", list = o.root + "/list";
  const std::string pg = o.root + "/pg", pg_big = o.root + "/pg-big";
  const std::string fresh = o.root + "/new", wide = o.root + "/wide";
  const std::string pg_new = o.root + "/pg-new", pg_tree = o.root + "/pg-tree";
  const std::string twenty = o.root + "/twenty";
  for (const auto& d : {files, list, pg, pg_big, fresh, wide, pg_new, pg_tree, twenty}) make_dir(d);

  // Two levels: top directories, each with the same number of
  // subdirectories, so that both levels together make about --dirs.
  const long top = std::max(1L, std::lround(std::sqrt(static_cast<double>(o.dirs))));
  const long sub = std::max(0L, o.dirs / top - 1);
  const long dir_count = top * (sub + 1);
  const long per_dir = o.files / dir_count, extra = o.files % dir_count;

  // Directories in walk order (each top directory, then its subdirectories),
  // so that file numbers rise along the walk.
  struct Dir {
    std::string host, dos;
  };
  std::vector<Dir> walk;
  char a[kNameSize], b[kNameSize], f[kNameSize];
  for (long t = 0; t < top; ++t) {
    std::snprintf(a, sizeof a, "A%03ld", t);
    walk.push_back({files + "/" + a, std::string("C:\\") + a});
    for (long s = 0; s < sub; ++s) {
      std::snprintf(b, sizeof b, "B%03ld", s);
      walk.push_back({files + "/" + a + "/" + b, std::string("C:\\") + a + "\\" + b});
    }
  }

  // Which directory gets which files, by walk position.
  std::vector<long> first_file(walk.size() + 1);
  for (size_t i = 0, next = 0; i <= walk.size(); ++i) {
    first_file[i] = static_cast<long>(next);
    next += static_cast<size_t>(per_dir + (static_cast<long>(i) < extra ? 1 : 0));
  }
  for (size_t i = 0; i < walk.size(); ++i) {
    make_dir(walk[i].host);
    for (long n = first_file[i]; n < first_file[i + 1]; ++n) touch(walk[i].host + "/" + name(f, 'F', n, ".ZIP"));
  }
  for (long n = 0; n < o.list_entries; ++n) touch(list + "/" + name(f, 'L', n, ".TXT"));
  for (long n = 0; n < o.wide_entries; ++n) touch(wide + "/" + name(f, 'W', n, ".TXT"));
  for (long n = 0; n < o.new_files; ++n) touch(fresh + "/" + name(f, 'N', n, ".ZIP"));
  constexpr long kWildcardFiles = 20;
  for (long n = 0; n < kWildcardFiles; ++n) touch(twenty + "/" + name(f, 'T', n, ".TXT"));

  // The rebuild's order: a directory's files, then for each subdirectory
  // its own record and its whole tree.  Top directories hold no further
  // top directories, so this is one level of recursion.
  auto write_tree = [&](LabelWriter& out) {
    size_t i = 0;
    for (long t = 0; t < top; ++t) {
      const size_t top_index = i;
      out.add(walk[top_index].dos, "Top directory");
      for (long n = first_file[top_index]; n < first_file[top_index + 1]; ++n)
        out.add(walk[top_index].dos + "\\" + name(f, 'F', n, ".ZIP"), "A file of the benchmark tree");
      ++i;
      for (long s = 0; s < sub; ++s, ++i) {
        out.add(walk[i].dos, "Subdirectory");
        for (long n = first_file[i]; n < first_file[i + 1]; ++n)
          out.add(walk[i].dos + "\\" + name(f, 'F', n, ".ZIP"), "A file of the benchmark tree");
      }
    }
  };

  long tree_records = 0;
  {
    LabelWriter out(pg + "/YAPPLBL.SYS");
    write_tree(out);
    tree_records = out.count();
    for (long n = 0; n < o.list_entries; ++n)
      out.add(std::string("D:\\") + name(f, 'L', n, ".TXT"), "An entry of the large directory");
  }
  long big_records = 0;
  {
    LabelWriter out(pg_big + "/YAPPLBL.SYS");
    write_tree(out);
    // Records of deleted files, spread over the same directories so that
    // they pass the drive test and fail only on the disk.
    const long deleted_until = o.list_entries > 0 ? o.records - 1 : o.records;
    const long spacing = o.records / kWildcardFiles;
    long wildcard_file = 1;
    for (long n = 0; out.count() < deleted_until; ++n) {
      if (wildcard_file < kWildcardFiles && out.count() >= wildcard_file * spacing) {
        out.add(std::string("K:\\") + name(f, 'T', wildcard_file++, ".TXT"), "One of twenty");
        continue;
      }
      out.add(walk[static_cast<size_t>(n) % walk.size()].dos + "\\" + name(f, 'G', n, ".ZIP"),
              "A file deleted long ago");
    }
    // LABEL of a file whose record is the last one.
    if (o.list_entries > 0) out.add(std::string("D:\\") + name(f, 'L', o.list_entries - 1, ".TXT"), "The last record");
    big_records = out.count();
  }
  {
    LabelWriter out(pg_tree + "/YAPPLBL.SYS");
    write_tree(out);
  }
  {
    // A second name of pg-big's file: a rebuild moves its new file over
    // YAPPLBL.SYS and never writes into the old one.
    const std::string keep = pg_new + "/YAPPLBL.KEEP";
    unlink(keep.c_str());
    if (link((pg_big + "/YAPPLBL.SYS").c_str(), keep.c_str()) != 0) fail("link " + keep);
  }

  // A privileged user (LABEL) with the two drives; the tree's records name
  // real DOS paths on C: and D:, which the drive map takes as they are.
  const std::string settings = "WO=BENCH\r\nPR=E:\\\r\nUS=C:\\ D:\\\r\nSY=2\r\n";
  write_text(pg + "/USRINFO.DAT", settings);
  write_text(pg_big + "/USRINFO.DAT", settings);
  write_text(pg + "/BENCH", "C:\\\r\n");
  write_text(pg_big + "/BENCH", "C:\\\r\n");
  write_text(pg + "/SORVIK.INI", "# benchmark station\r\nE:\\\r\nC:\\ D:\\\r\nNo description\r\n");
  write_text(pg_new + "/SORVIK.INI", "# new files against many old records\r\nI:\\\r\nG:\\\r\nNo description\r\n");
  write_text(pg_tree + "/USRINFO.DAT", settings);
  write_text(pg_tree + "/BENCH", "C:\\\r\n");

  std::printf("directories %ld (top %ld, each with %ld)\nfiles %ld\nlist entries %ld\n"
              "label records in pg %ld\nlabel records in pg-big %ld\n",
              dir_count, top, sub, o.files, o.list_entries, tree_records + o.list_entries, big_records);
  return 0;
}
