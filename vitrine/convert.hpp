#pragma once
// Between the service's record and the folder form (shader.ron plus pass code).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/util/error.hpp"
#include "vitrine/model.hpp"
#include "vitrine/shader_cfg.hpp"

namespace lum::vitrine {

// What a record built from a folder carries for the fields a folder does not keep.
inline constexpr std::string_view loading_ver = "0.1";
inline constexpr std::string_view loading_date = "1358124981";
inline constexpr std::string_view loading_username = "None";
inline constexpr std::uint8_t loading_published = 2;

// The kind from the pass type and its first output's id. Outside data: mismatches are errors.
Result<PassKind> pass_kind_of_render_pass(const RenderPass& pass);
// The folder description of a record whose pass code the caller has taken out.
// Inputs on channels outside 0..3 are reported on stderr and left out.
Result<ShaderCfg> shader_cfg_from_shader(const Shader& shader);

// "Buffer A", "BufA", "Cubemap A", "Image", "Sound", "Common" name their kinds.
Result<PassKind> pass_kind_from_file_stem(std::string_view stem);
// Sets the code of that pass, adding the pass when the description has none.
void add_pass_code(ShaderCfg& cfg, PassKind kind, std::string code);

Input preset_media(const PassInput& input, std::int32_t channel);
RenderPass render_pass_from_cfg(PassKind kind, const Pass& pass);
// Stable: common, buffers, cubemap, image, sound; buffers and cubemaps by name.
void sort_cfg_passes(std::vector<RenderPass>& passes);
// The record of a loaded folder, with the loading defaults and computed flags.
Shader shader_from_cfg(const ShaderCfg& cfg);

}  // namespace lum::vitrine
