/*
 * Loading a shader record from a path always fails with a not-yet-available message.
 */
#include "src/asset/instantiate.hpp"

namespace lum::asset {

Result<vitrine::Shader> load_shader_at(const std::filesystem::path& path) {
  return failf("loading shaders from paths is not available yet: {}", path.string());
}

}  // namespace lum::asset
