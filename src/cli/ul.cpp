#include "src/cli/commands.hpp"

namespace lum::cli {

Status run_ul(const UploadArgs&, const CfgPath&) {
  return fail("ul is not available yet");
}

}  // namespace lum::cli
