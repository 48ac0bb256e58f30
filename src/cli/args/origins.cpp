#include "src/cli/args/origins.hpp"

#include <cstdlib>

namespace lum::cli {

std::string page_origin() {
  const char* value = std::getenv("LUM_PAGE_ORIGIN");
  return value ? std::string(value) : std::string("https://www.shadertoy.com");
}

}  // namespace lum::cli
