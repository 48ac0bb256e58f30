#include "src/cli/commands.hpp"

namespace lum::cli {

Status run_pkg(const PackageArgs&) {
  return fail("pkg is not available yet");
}

}  // namespace lum::cli
