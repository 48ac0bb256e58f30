#pragma once
// Expected help texts, kept as files beside the tests.
#include <string>
#include <string_view>

#include "tests/support/temp_dir.hpp"

namespace lum::test {

// The text of tests/cli/golden/<name>.txt.
inline std::string golden(std::string_view name) {
  return read_file(std::string(LUM_SOURCE_DIR) + "/tests/cli/golden/" + std::string(name) + ".txt");
}

}  // namespace lum::test
