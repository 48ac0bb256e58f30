#pragma once
// A layer's shader name to a ready Effect: the record and its media through the asset
// layer, then the effect construction.
#include <cstdint>
#include <optional>
#include <string_view>

#include "src/asset/instantiate.hpp"
#include "src/asset/manager.hpp"
#include "src/util/error.hpp"
#include "src/vfx/effect.hpp"

namespace lum::vfx {

// `alpha`, the size and `output_cubemap` go to instantiate_effect unchanged. Errors of
// the construction carry "instantiating shader failed: <name>"; the others come as
// the resolution and the media loading give them.
Result<Effect> instantiate_shader(const asset::ShaderLoadContext& ctx, asset::AssetManager& assets,
                                  std::string_view name, bool alpha, uint32_t width, uint32_t height,
                                  std::optional<bool> output_cubemap);

}  // namespace lum::vfx
