#include "src/main/entry.hpp"

#include <cstdio>

#include "src/util/error.hpp"
#include "src/util/log.hpp"

namespace lum {

int main_entry(int argc, char** argv) {
  (void)argc;
  (void)argv;
  log::init_logging();
  std::puts("1.0.1-wip");
  return 0;
}

}  // namespace lum
