// build_scene with the program's own shader resolution: paths, local shader folders,
// the download cache and the service.
#include <memory>

#include "src/asset/instantiate.hpp"
#include "src/asset/overrides.hpp"
#include "src/rendering/scene.hpp"
#include "src/vfx/effect_load.hpp"

namespace lum::rendering {

Result<Scene> build_scene(Config config, Project project, const SceneOptions& options, asset::AssetManager& assets,
                          std::span<const ruvo::MidiChannelState, ruvo::midi_channel_count> midi_states) {
  const SceneShaderLoader loader = [&assets](const Config& cfg, ShaderMap shader_map,
                                             const SceneOptions& opts) -> Result<LayerLoader> {
    // Shared by every layer of this build, and dropped with it.
    auto context = std::make_shared<asset::ShaderLoadContext>();
    // Every build reads the local shader folders anew; a broken one fails the build.
    context->local_shaders = LUM_TRY(asset::collect_local_shaders());
    context->first_build = opts.first_build;
    context->cache_folder = cfg.cache_folder;
    context->refetch = opts.refetch;
    context->shaders = std::move(shader_map);
    return LayerLoader([context, &assets](const LayerConfig& layer, uint32_t width, uint32_t height,
                                          std::optional<bool> output_cubemap) {
      return vfx::instantiate_shader(*context, assets, layer.fx, layer.alpha, width, height, output_cubemap);
    });
  };
  return build_scene_with(std::move(config), std::move(project), options, midi_states, loader);
}

}  // namespace lum::rendering
