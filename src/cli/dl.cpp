#include "src/cli/commands.hpp"

namespace lum::cli {

Status run_dl(const DownloadArgs&, const CfgPath&) {
  return fail("dl is not available yet");
}

}  // namespace lum::cli
