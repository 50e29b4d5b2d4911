// A fresh working directory per test that holds YAPPLBL.SYS by its bare
// name, as brimlo and sorvik find it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "labels/label_file.h"
#include "platform/dos_files.h"

class LabelDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::string base = (std::filesystem::temp_directory_path() / "labels.XXXXXX").string();
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    dir_ = base;
    std::filesystem::current_path(dir_);
    dos::init_platform();
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  // Replaces the label file with these bytes.
  void write(const std::string& bytes) {
    std::ofstream out(dir_ / labels::kLabelFileName, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // The bytes of a file in the directory; empty when it does not exist.
  std::string read_bytes(const char* name = labels::kLabelFileName) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  std::filesystem::path previous_, dir_;
};
