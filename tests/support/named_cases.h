// Table cases that carry their own name, so that ctest lists each one as a
// person would call it: INSTANTIATE_TEST_SUITE_P(..., CaseName()) with a
// `const char* name` member in the case, and PrintTo for gtest's own output.
#pragma once

#include <gtest/gtest.h>

#include <string>

struct CaseName {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& tested) const {
    return tested.param.name;
  }
};
