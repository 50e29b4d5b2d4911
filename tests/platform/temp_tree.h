// A temporary folder that a test lays out as host files, with the process
// moved into one of its subfolders and the drive table set, as a program
// finds them at start.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/dos_files.h"

namespace platform_test {

namespace fs = std::filesystem;

class TempTree : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string base = (fs::temp_directory_path() / "platform.XXXXXX").string();
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    root_ = base;
    old_cwd_ = fs::current_path();
  }

  void TearDown() override {
    fs::current_path(old_cwd_);
    unsetenv("DOS_DRIVES");
    std::error_code ignored;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }

  std::string path(const std::string& relative) const { return relative.empty() ? root_ : root_ + "/" + relative; }

  void make_dir(const std::string& relative) { fs::create_directories(path(relative)); }

  void write(const std::string& relative, const std::string& bytes = "") {
    fs::path full = path(relative);
    fs::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  std::string read(const std::string& relative) const {
    std::ifstream in(path(relative), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }

  bool exists(const std::string& relative) const { return fs::exists(fs::symlink_status(path(relative))); }

  // Moves the process into `cwd` below the folder, sets DOS_DRIVES (entries
  // "X=rel" are made absolute below the folder unless absolute_drives) and
  // starts the platform.
  void start(const std::string& drives, const std::string& cwd = "work", bool absolute_drives = false) {
    make_dir(cwd);
    fs::current_path(path(cwd));
    std::string table;
    if (absolute_drives) {
      table = drives;
    } else {
      std::stringstream entries(drives);
      std::string entry;
      while (std::getline(entries, entry, ';')) {
        if (!table.empty()) table += ';';
        table += entry.substr(0, 2) + path(entry.substr(2));
      }
    }
    setenv("DOS_DRIVES", table.c_str(), 1);
    dos::init_platform();
  }

  std::string root_;
  fs::path old_cwd_;
};

}  // namespace platform_test
