#pragma once
// One image, buffer or cube-map pass of an effect: its programs, its channel bindings,
// its parameters and its "//! INPUT" declarations.
#include <array>
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "src/asset/manager.hpp"
#include "src/platform/gl/program.hpp"
#include "src/platform/gl/sampler.hpp"
#include "src/util/error.hpp"
#include "src/vfx/channels.hpp"
#include "src/vfx/input_decl.hpp"
#include "src/vfx/params.hpp"
#include "src/vfx/ping_pong.hpp"
#include "src/vfx/render_inputs.hpp"
#include "vitrine/model.hpp"

namespace lum::vfx {

struct EffectPass {
  vitrine::RenderPass pass;  // its name names the pass in messages
  gl::Program m_main_program;
  std::optional<gl::Program> m_main_equi_program;  // the output chain's final view
  std::optional<gl::Program> m_main_vr_program;    // mainVR into cube faces
  ChannelBindings channels;
  std::array<gl::Sampler, 4> samplers;  // one per bound channel
  std::vector<PassParam> params;        // current values, written by the layer bindings
  vitrine::PassType type = vitrine::PassType::Image;
  InputDeclarations input_declarations;
  bool spirv_vr = false;      // draw cube faces with m_main_program
  bool spirv_output = false;  // draw the output view with m_main_program

  // A pass that can be drawn into the faces of a cube map.
  bool renders_cubemap() const { return spirv_vr || m_main_vr_program.has_value(); }
};

struct EffectPassOptions {
  std::optional<bool> output_cubemap;  // image pass of the output chain's last layer only
  bool alpha = false;
  bool flag_vr = false;  // the shader's mFlagVR
  std::FILE* diagnostics = stderr;
};

// Programs first (their errors unchanged), then the declarations and the bindings.
Result<EffectPass> new_effect_pass(std::string_view effect_name, vitrine::RenderPass pass, std::string_view common,
                                   PassIds buffer_ids, PassIds cubemap_ids, const asset::AssetManager& assets,
                                   const EffectPassOptions& options);

// Samplers of the live textures, which ignore the binding's settings.
struct FixedSamplers {
  gl::Sampler audio;    // clamp, linear
  gl::Sampler nearest;  // clamp, nearest (MIDI and keyboard)
  static FixedSamplers create();
};

struct ResolvedChannel {
  uint8_t channel = 0;
  const gl::Texture* texture = nullptr;
  const gl::Sampler* sampler = nullptr;
  gl::Vec3 size{};  // width, height, depth (1 but for volumes); a cube's face size twice
};

// The effect's render targets, which Buffer and CubemapBuffer bindings read.
struct PassTargets {
  std::span<const PingPongTexture> textures;
  std::span<const std::optional<PingPongTexture>> cubemap_textures;
};

// Bound channels in channel order; a declared input whose source is present wins over
// the binding.
std::vector<ResolvedChannel> resolve_channels(const EffectPass& pass, const InputSources& sources,
                                              const PassTargets& targets, const RenderInputs& inputs,
                                              const FixedSamplers& fixed);

// iChannelN (and the struct member iChN.sampler) and iChannelResolutionN per resolved
// channel, then every parameter by name.
std::vector<gl::NamedUniform> channel_uniforms(std::span<const ResolvedChannel> channels,
                                               std::span<const PassParam> params);

}  // namespace lum::vfx
