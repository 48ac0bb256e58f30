#pragma once
#include <gtest/gtest.h>

// Unwraps a lum::Result in a test, failing it with the error chain otherwise.
#define LUM_ASSERT_OK(expr)                                                            \
  ({                                                                                   \
    auto&& lum_assert_r_ = (expr);                                                     \
    if (!lum_assert_r_) {                                                              \
      GTEST_FAIL() << #expr << ": " << lum_assert_r_.error().joined();                 \
    }                                                                                  \
    std::move(lum_assert_r_).value();                                                  \
  })
