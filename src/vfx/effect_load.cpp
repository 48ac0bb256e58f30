/*
 * Resolves a layer's shader record, loads its media into the asset manager, then builds the
 * effect, in that order.
 */
#include "src/vfx/effect_load.hpp"

namespace lum::vfx {

Result<Effect> instantiate_shader(const asset::ShaderLoadContext& ctx, asset::AssetManager& assets,
                                  std::string_view name, bool alpha, uint32_t width, uint32_t height,
                                  std::optional<bool> output_cubemap) {
  vitrine::Shader shader = LUM_TRY(asset::resolve_shader_record(ctx, name));
  LUM_TRY(asset::load_shader_media(assets, ctx, shader));
  const std::string effect_name = asset::effect_name(ctx, name, shader);
  EffectOptions options;
  options.output_cubemap = output_cubemap;
  options.alpha = alpha;
  // Compile diagnostics go to the load context's message stream.
  options.diagnostics = ctx.messages;
  return with_context(instantiate_effect(effect_name, width, height, std::move(shader), assets, options),
                      fmt::format("instantiating shader failed: {}", name));
}

}  // namespace lum::vfx
