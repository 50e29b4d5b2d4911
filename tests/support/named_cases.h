// Table cases that carry their own name, so that ctest lists each one as a
// person would call it: INSTANTIATE_TEST_SUITE_P(..., CaseName()) with a
// `const char* name` member in the case, and a PrintTo that prints the name:
// ctest reads gtest's list of tests, in which a raw byte or a line ending in
// a backslash would garble or join the names.
// Where the case's own text says it best, spelled_out turns that text into
// the letters and digits a test name may hold.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

struct CaseName {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& tested) const {
    return tested.param.name;
  }
};

// "label cut at 39, blanks kept" -> "LabelCutAt39BlanksKept": a case's own
// description as a test name.
inline std::string camel_case(std::string_view words) {
  std::string out;
  bool word_start = true;
  for (char c : words) {
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (letter || (c >= '0' && c <= '9')) {
      out += word_start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      word_start = false;
    } else {
      word_start = true;
    }
  }
  return out.empty() ? "Empty" : out;
}

// "*.ZIP" -> "StarDotZIP", "\x82" -> "x82": letters and digits stay, the
// few signs a DOS name or pattern holds get a word, other bytes their code.
inline std::string spelled_out(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += static_cast<char>(c);
      continue;
    }
    switch (c) {
      case '*': out += "Star"; break;
      case '?': out += "Query"; break;
      case '.': out += "Dot"; break;
      case '\\': out += "Backslash"; break;
      case '/': out += "Slash"; break;
      case ':': out += "Colon"; break;
      case ' ': out += "Blank"; break;
      default: {
        char code[4];
        std::snprintf(code, sizeof code, "x%02X", c);
        out += code;
      }
    }
  }
  return out.empty() ? "Empty" : out;
}
