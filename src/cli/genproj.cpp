#include "src/cli/commands.hpp"

namespace lum::cli {

Status run_genproj(const GenProjectArgs&) {
  return fail("genproj is not available yet");
}

}  // namespace lum::cli
