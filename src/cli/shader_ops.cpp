#include "src/cli/shader_ops.hpp"

namespace lum::cli {

Result<ShaderFolderOps> shader_folder_ops() {
  // Wired to the extraction and folder reading once those are in src/asset.
  return fail("shader folders are not available yet");
}

}  // namespace lum::cli
