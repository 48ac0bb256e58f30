/*
 * Converts in both directions between the service's Shader record and the folder description
 * ShaderCfg. Going from a record, pass_kind_of_render_pass maps each render pass to a PassKind and
 * asset_of maps each input to a built-in asset, filling four channel slots per pass. Going back,
 * render_pass_from_cfg rebuilds passes with preset media, shader_from_cfg adds the fixed loading
 * defaults and computed flags, and sort_cfg_passes puts them in a fixed order.
 * pass_kind_from_file_stem and add_pass_code let a caller attach code files to their kinds.
 */
#include "vitrine/convert.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "vitrine/media_tables.hpp"
#include "vitrine/shader_flags.hpp"

namespace lum::vitrine {

// Only the first output's id is examined; Common passes ignore outputs entirely.
Result<PassKind> pass_kind_of_render_pass(const RenderPass& pass) {
  const std::string* out = pass.outputs.empty() ? nullptr : &pass.outputs.front().id;
  switch (pass.type) {
    case PassType::Common:
      return PassKind::Common;
    case PassType::Image:
      if (!out || *out != pass_kind_info(PassKind::Image).output_id) return fail("invalid pass output id");
      return PassKind::Image;
    case PassType::Sound:
      // The service sends sound passes without outputs; they are carried, never rendered.
      if (out && *out != pass_kind_info(PassKind::Sound).output_id) return fail("invalid pass output id");
      return PassKind::Sound;
    case PassType::Buffer:
      if (!out) return fail("missing pass output");
      // Buffer output ids are tried against BufferA to BufferD in that order; the first match
      // wins.
      for (PassKind k : {PassKind::BufferA, PassKind::BufferB, PassKind::BufferC, PassKind::BufferD})
        if (*out == pass_kind_info(k).output_id) return k;
      return fail("invalid buffer output id");
    case PassType::Cubemap:
      if (!out) return fail("missing pass output");
      if (*out != pass_kind_info(PassKind::CubemapA).output_id) return fail("invalid cubemap output id");
      return PassKind::CubemapA;
  }
  // Reached only when pass.type holds a value outside the listed enumerators.
  return fail("invalid pass output id");
}

namespace {

// Returns nullopt when the id matches no preset, which the caller turns into "asset not found".
// Buffer inputs are looked up in the Misc category.
std::optional<BuiltinAsset> asset_of(const Input& in) {
  switch (in.type) {
    case InputType::Webcam: return MiscAsset::Webcam;
    case InputType::Mic: return MiscAsset::Mic;
    case InputType::Keyboard: return MiscAsset::Keyboard;
    case InputType::Musicstream: return MiscAsset::Soundcloud;
    case InputType::Buffer: return find_preset(AssetCategory::Misc, in.id);
    case InputType::Texture: return find_preset(AssetCategory::Texture, in.id);
    case InputType::Cubemap:
      // Loading writes the cubemap pass as a cubemap input with its output id; take it back.
      if (in.id == pass_kind_info(PassKind::CubemapA).output_id) return MiscAsset::CubemapA;
      return find_preset(AssetCategory::Cubemap, in.id);
    case InputType::Volume: return find_preset(AssetCategory::Volume, in.id);
    case InputType::Video: return find_preset(AssetCategory::Video, in.id);
    case InputType::Music: return find_preset(AssetCategory::Music, in.id);
  }
  return std::nullopt;
}

}  // namespace

Result<ShaderCfg> shader_cfg_from_shader(const Shader& shader) {
  ShaderCfg cfg;
  // Only id, name, description and tags are kept; the other info fields are dropped.
  cfg.meta = Metadata{shader.info.id, shader.info.name, shader.info.description, shader.info.tags};
  for (const RenderPass& rp : shader.renderpass) {
    PassKind kind = LUM_TRY(pass_kind_of_render_pass(rp));
    Pass pass;
    pass.code = rp.code;
    pass.params = rp.params;
    // Four slots, one per channel, stay empty unless an input fills them; a later input on the
    // same channel replaces an earlier one.
    pass.inputs.resize(4);
    for (const Input& in : rp.inputs) {
      // An out-of-range channel is reported and skipped rather than failing the conversion.
      if (in.channel < 0 || in.channel > 3) {
        fmt::print(stderr, "channel {} out of range (0..{})\n", in.channel, 4);
        continue;
      }
      auto asset = asset_of(in);
      // A single unknown asset fails the whole conversion.
      if (!asset) return fail("asset not found");
      pass.inputs[static_cast<std::size_t>(in.channel)] =
          PassInput{*asset, SamplerSetting{CfgSampler{in.sampler.filter, in.sampler.wrap, in.sampler.vflip}}};
    }
    // Two render passes of the same kind leave only the later one.
    cfg.passes[kind] = std::move(pass);
  }
  return cfg;
}

Result<PassKind> pass_kind_from_file_stem(std::string_view stem) {
  // Only the prefix and the last character are checked, so "BufA" and "Buffer A" both give BufferA
  // while "BufZ" fails. The prefix guarantees that back() has a character.
  if (stem.starts_with("Buf")) {
    switch (stem.back()) {
      case 'A': return PassKind::BufferA;
      case 'B': return PassKind::BufferB;
      case 'C': return PassKind::BufferC;
      case 'D': return PassKind::BufferD;
      default: return failf("unexpected buffer pass name: {}", stem);
    }
  }
  if (stem.starts_with("Cube")) {
    if (stem.back() == 'A') return PassKind::CubemapA;
    return failf("unexpected cubemap pass name: {}", stem);
  }
  if (stem == "Image") return PassKind::Image;
  if (stem == "Sound") return PassKind::Sound;
  if (stem == "Common") return PassKind::Common;
  return failf("pass name parsing failed: {}", stem);
}

// operator[] creates the pass when the description lacks it.
void add_pass_code(ShaderCfg& cfg, PassKind kind, std::string code) { cfg.passes[kind].code = std::move(code); }

Input preset_media(const PassInput& input, std::int32_t channel) {
  const MediaPreset& preset = media_preset(input.asset);
  // The pass's custom sampler wins; otherwise the default for the asset's category applies.
  CfgSampler s = input.sampler.custom.value_or(default_sampler(category_of(input.asset)));
  return Input{std::string(preset.id), std::string(preset.path), input_type_of(input.asset), channel,
               Sampler{s.filter, s.wrap, s.vflip, false, "byte"}};
}

RenderPass render_pass_from_cfg(PassKind kind, const Pass& pass) {
  const PassKindInfo& info = pass_kind_info(kind);
  RenderPass rp;
  rp.type = info.type;
  rp.name = info.name;
  // Kinds with an empty output id get no output entry.
  if (!info.output_id.empty()) rp.outputs.push_back(Output{std::string(info.output_id), 0});
  rp.code = pass.code;
  rp.params = pass.params;
  for (std::size_t slot = 0; slot < pass.inputs.size(); ++slot)
    if (pass.inputs[slot]) rp.inputs.push_back(preset_media(*pass.inputs[slot], static_cast<std::int32_t>(slot)));
  return rp;
}

// The stable sort keeps passes of equal rank in their incoming order, so common, image and sound
// passes never move among themselves.
void sort_cfg_passes(std::vector<RenderPass>& passes) {
  auto rank = [](PassType t) {
    switch (t) {
      case PassType::Common: return 0;
      case PassType::Buffer: return 1;
      case PassType::Cubemap: return 2;
      case PassType::Image: return 3;
      case PassType::Sound: return 4;
    }
    return 5;
  };
  std::stable_sort(passes.begin(), passes.end(), [&](const RenderPass& a, const RenderPass& b) {
    int ra = rank(a.type), rb = rank(b.type);
    if (ra != rb) return ra < rb;
    // Buffers and cubemaps compare by name in byte order, so "Buffer A" comes before "Buffer B".
    if (a.type == PassType::Buffer || a.type == PassType::Cubemap) return a.name < b.name;
    return false;
  });
}

Shader shader_from_cfg(const ShaderCfg& cfg) {
  Shader s;
  s.ver = loading_ver;
  s.info = Info{cfg.meta.id, std::string(loading_date), 0, cfg.meta.name, std::string(loading_username),
                cfg.meta.description, 0, loading_published, 0, cfg.meta.tags};
  for (const auto& [kind, pass] : cfg.passes) s.renderpass.push_back(render_pass_from_cfg(kind, pass));
  // Flags are computed from the passes in description order, before sorting.
  s.flags = compute_flags(s);
  sort_cfg_passes(s.renderpass);
  return s;
}

}  // namespace lum::vitrine
