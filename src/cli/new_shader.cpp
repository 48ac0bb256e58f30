#include "src/cli/commands.hpp"

namespace lum::cli {

Status run_new(const NewShaderArgs&, const CfgPath&) {
  return fail("new is not available yet");
}

}  // namespace lum::cli
