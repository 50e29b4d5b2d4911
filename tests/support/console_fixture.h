// The in-memory screen with a scripted keyboard, fresh for every test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/console.h"
#include "tests/support/console_script.h"

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto backend = std::make_unique<console::ScriptBackend>();
    script = backend.get();
    console::set_backend(std::move(backend));
    console::reset_screen();
  }
  void TearDown() override { console::close_console(); }

  // Characters of screen row y (from 0), columns x0 to x1 inclusive.
  static std::string row_text(int y, int x0 = 0, int x1 = console::kColumns - 1) {
    std::string s;
    for (int x = x0; x <= x1; ++x) s += static_cast<char>(console::peek_cell(x, y).character);
    return s;
  }

  console::ScriptBackend* script = nullptr;
};
