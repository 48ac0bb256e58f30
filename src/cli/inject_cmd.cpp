#include "src/cli/commands.hpp"

namespace lum::cli {

Status run_inject(const InjectArgs&) {
  return fail("inj is not available yet");
}

}  // namespace lum::cli
