/*
 * Builds one EffectPass and, at draw time, turns its channels into textures and uniforms.
 * new_effect_pass compiles the pass's programs, reads its input declarations, binds its four
 * channels and makes a sampler for each bound one. resolve_channels maps each bound channel to a
 * texture and sampler, preferring a present declared input source over the binding.
 * channel_uniforms then names those as channel uniforms, followed by the pass parameters. Resolved
 * channels hold pointers into the pass, the targets, the assets and the live inputs, so all of
 * these must outlive them.
 */
#include "src/vfx/effect_pass.hpp"

#include "src/vfx/pass_program.hpp"

namespace lum::vfx {
namespace {

using Kind = PassInputKind::Kind;

// Indexed by channel number 0..3 in channel_uniforms.
constexpr std::string_view channel_names[] = {"iChannel0", "iChannel1", "iChannel2", "iChannel3"};
constexpr std::string_view struct_sampler_names[] = {"iCh0.sampler", "iCh1.sampler", "iCh2.sampler", "iCh3.sampler"};
constexpr std::string_view resolution_names[] = {"iChannelResolution0", "iChannelResolution1", "iChannelResolution2",
                                                  "iChannelResolution3"};

// Sound and common types also map to Image here.
PassType program_pass_type(vitrine::PassType t) {
  switch (t) {
    case vitrine::PassType::Buffer: return PassType::Buffer;
    case vitrine::PassType::Cubemap: return PassType::Cubemap;
    default: return PassType::Image;
  }
}

// Input types other than cube map and volume go to the program builder as 2D textures.
PassRecord program_record(const vitrine::RenderPass& pass) {
  PassRecord r{pass.name, program_pass_type(pass.type), pass.code, {}, pass.params};
  for (const vitrine::Input& in : pass.inputs) {
    ChannelType t = ChannelType::Texture2D;
    if (in.type == vitrine::InputType::Cubemap) t = ChannelType::Cubemap;
    if (in.type == vitrine::InputType::Volume) t = ChannelType::Volume;
    r.inputs.push_back({in.channel, t});
  }
  return r;
}

// Depth is 1 for anything but a 3D texture, so a cube map gives its face size twice.
gl::Vec3 size_of(const gl::Texture& t) {
  return {static_cast<float>(t.width()), static_cast<float>(t.height()),
          t.kind() == gl::TextureKind::Tex3D ? static_cast<float>(t.depth()) : 1.f};
}

ResolvedChannel resolved(uint8_t channel, const gl::Texture& t, const gl::Sampler& s) {
  return {channel, &t, &s, size_of(t)};
}

}  // namespace

Result<EffectPass> new_effect_pass(std::string_view effect_name, vitrine::RenderPass pass, std::string_view common,
                                   PassIds buffer_ids, PassIds cubemap_ids, const asset::AssetManager& assets,
                                   const EffectPassOptions& options) {
  PassProgramOptions program_options;
  // Only the image pass receives output_cubemap; every other pass leaves it empty.
  if (pass.type == vitrine::PassType::Image) program_options.output_cubemap = options.output_cubemap;
  program_options.alpha = options.alpha;
  program_options.flag_vr = options.flag_vr;
  program_options.diagnostics = options.diagnostics;
  PassPrograms programs = LUM_TRY(pass_code_to_program(effect_name, program_record(pass), common, program_options));

  EffectPass out;
  out.input_declarations = LUM_TRY(input_declarations(pass.code, pass.inputs));
  out.channels = LUM_TRY(bind_channels(pass, buffer_ids, cubemap_ids, assets));
  // Unbound channels keep a default sampler.
  for (size_t i = 0; i < 4; ++i)
    if (out.channels[i]) out.samplers[i] = gl::Sampler::create(out.channels[i]->sampler.settings());
  out.m_main_program = std::move(programs.m_main_program);
  out.m_main_equi_program = std::move(programs.m_main_equi_program);
  out.m_main_vr_program = std::move(programs.m_main_vr_program);
  out.params = std::move(programs.params);
  out.spirv_vr = programs.spirv_vr;
  out.spirv_output = programs.spirv_output;
  out.type = pass.type;
  // Moved last because pass.code and pass.inputs are still read above.
  out.pass = std::move(pass);
  return out;
}

FixedSamplers FixedSamplers::create() {
  return {gl::Sampler::create({gl::MinFilter::Linear, gl::MagFilter::Linear, gl::Wrap::ClampToEdge}),
          gl::Sampler::create({gl::MinFilter::Nearest, gl::MagFilter::Nearest, gl::Wrap::ClampToEdge})};
}

std::vector<ResolvedChannel> resolve_channels(const EffectPass& pass, const InputSources& sources,
                                              const PassTargets& targets, const RenderInputs& inputs,
                                              const FixedSamplers& fixed) {
  std::vector<ResolvedChannel> out;
  for (uint8_t i = 0; i < 4; ++i) {
    if (!pass.channels[i]) continue;
    const ChannelBinding& binding = *pass.channels[i];
    const gl::Sampler& sampler = pass.samplers[i];

    // Takes the first of the four declaration slots that names channel i; that slot's index
    // selects the source.
    std::optional<size_t> declared;
    for (size_t l = 0; l < 4 && !declared; ++l)
      if (pass.input_declarations[l] && pass.input_declarations[l]->channel == i) declared = l;
    // A present source supplies its 2D texture when one is set, else its cube, still with the
    // binding's sampler. An absent source falls back to the binding.
    if (declared && sources[*declared].present()) {
      const InputSource& src = sources[*declared];
      const gl::Texture& t = src.texture_2d != nullptr ? static_cast<const gl::Texture&>(*src.texture_2d)
                                                       : static_cast<const gl::Texture&>(*src.cube);
      out.push_back(resolved(i, t, sampler));
      continue;
    }

    const size_t index = binding.input.index;
    switch (binding.input.kind) {
      case Kind::Buffer:
        // An out-of-range target index stops the program through panic instead of returning an
        // error.
        if (index >= targets.textures.size()) panic("Buffer");
        out.push_back(resolved(i, targets.textures[index].current_texture(), sampler));
        break;
      case Kind::CubemapBuffer:
        // A CubemapBuffer binding also panics when the pass it names has no cube-map pair.
        if (index >= targets.cubemap_textures.size() || !targets.cubemap_textures[index]) panic("CubemapOutput");
        out.push_back(resolved(i, targets.cubemap_textures[index]->current_texture(), sampler));
        break;
      case Kind::CubemapPreset: out.push_back(resolved(i, inputs.assets.cubemap(index).texture, sampler)); break;
      case Kind::Texture: out.push_back(resolved(i, inputs.assets.texture(index).texture, sampler)); break;
      case Kind::Volume: out.push_back(resolved(i, inputs.assets.volume(index).texture, sampler)); break;
      case Kind::Audio:
        // A null live input is skipped, so the result can be shorter than the number of bound
        // channels. Live inputs use the fixed samplers, not the pass's own.
        if (inputs.live.audio != nullptr) out.push_back(resolved(i, *inputs.live.audio, fixed.audio));
        break;
      case Kind::Midi:
        if (inputs.live.midi != nullptr) out.push_back(resolved(i, *inputs.live.midi, fixed.nearest));
        break;
      case Kind::Kbd:
        if (inputs.live.keyboard != nullptr) out.push_back(resolved(i, *inputs.live.keyboard, fixed.nearest));
        break;
    }
  }
  return out;
}

std::vector<gl::NamedUniform> channel_uniforms(std::span<const ResolvedChannel> channels,
                                               std::span<const PassParam> params) {
  std::vector<gl::NamedUniform> out;
  for (const ResolvedChannel& c : channels) {
    const gl::TextureRef ref{c.texture, c.sampler};
    // Three uniforms per channel, then one per parameter: two resolved channels and one parameter
    // give seven entries.
    out.push_back({channel_names[c.channel], ref});
    // Image passes also declare the channel as a struct; its sampler reads the same texture.
    out.push_back({struct_sampler_names[c.channel], ref});
    out.push_back({resolution_names[c.channel], c.size});
  }
  for (const PassParam& p : params) out.push_back({p.name, p.value});
  return out;
}

}  // namespace lum::vfx
