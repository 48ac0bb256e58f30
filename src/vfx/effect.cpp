/*
 * Builds an Effect from a shader record. The passes are sorted into drawing order first. The
 * buffer id table, the cube-map id table and the EffectPass list are all built from that sorted
 * list, so one index names the same pass in each of them and in the bindings' input indexes. A 2D
 * target pair is then made for each non-image pass and a cube-map pair for each cube-map pass,
 * shaped by how readers sample them. Finally the passes must agree on each custom input's kind,
 * and the shared quad, samplers and framebuffer are created.
 */
#include "src/vfx/effect.hpp"

#include <algorithm>

#include <fmt/ranges.h>

#include "src/util/log.hpp"

namespace lum::vfx {
namespace {
constexpr std::string_view log_target = "lumatrope::vfx::effect";

using vitrine::PassType;
using vitrine::RenderPass;
using Kind = PassInputKind::Kind;

// Gives the order used by sort_passes; a value outside the enum sorts with the common passes.
int rank(PassType t) {
  switch (t) {
    case PassType::Sound: return 0;
    case PassType::Buffer: return 1;
    case PassType::Cubemap: return 2;
    case PassType::Image: return 3;
    case PassType::Common: return 4;
  }
  return 4;
}

// Sound and common passes get no EffectPass, and the id tables skip these same two types.
bool has_effect_pass(const RenderPass& p) { return p.type != PassType::Sound && p.type != PassType::Common; }

// The first output's id of a buffer or cube-map pass.
Result<std::string_view> output_id(const RenderPass& p) {
  if (p.outputs.empty()) return failf("expected output id for pass `{}`", p.name);
  return std::string_view(p.outputs.front().id);
}

// One entry per pass that gets an EffectPass, empty for passes of another type, so entry k matches
// effect.passes[k]. Example: sorted buffers A and B, one cube map and the image pass give buffer
// ids [a, b, None, None] and cube-map ids [None, None, 0, None]. A pass of the wanted type with no
// outputs, or with an id that parse rejects, fails the whole table.
template <class Parse>
Result<std::vector<std::optional<uint8_t>>> parse_ids(const std::vector<RenderPass>& sorted, PassType type,
                                                      Parse parse) {
  std::vector<std::optional<uint8_t>> ids;
  for (const RenderPass& p : sorted) {
    if (!has_effect_pass(p)) continue;
    if (p.type != type) {
      ids.emplace_back();
      continue;
    }
    const std::string_view id = LUM_TRY(output_id(p));
    const std::optional<uint8_t> number = parse(id);
    if (!number) return failf("asset id for pass (name: `{}`, id `{}`) not found", p.name, id);
    ids.push_back(number);
  }
  return ids;
}

// Audio, MIDI and keyboard bindings print without an index.
std::string describe_binding(const std::optional<ChannelBinding>& b) {
  if (!b) return "None";
  const Kind k = b->input.kind;
  if (k == Kind::Audio || k == Kind::Midi || k == Kind::Kbd) return std::string(kind_name(k));
  return fmt::format("{}({})", kind_name(k), b->input.index);
}

std::string describe_passes(const std::vector<EffectPass>& passes) {
  std::vector<std::string> items;
  for (const EffectPass& p : passes) {
    std::vector<std::string> bindings;
    for (const auto& b : p.channels) bindings.push_back(describe_binding(b));
    items.push_back(fmt::format("{}: [{}]", p.pass.name, fmt::join(bindings, ", ")));
  }
  return fmt::format("[{}]", fmt::join(items, ", "));
}

// Renders ids as, for example, [Some(0), None] for the unread-buffer warning.
std::string describe_ids(const std::vector<std::optional<uint8_t>>& ids) {
  std::vector<std::string> items;
  for (const auto& id : ids) items.push_back(id ? fmt::format("Some({})", *id) : "None");
  return fmt::format("[{}]", fmt::join(items, ", "));
}

struct TargetChoice {
  bool read = false;
  bool mipmaps = false;
  bool vflip = false;
};

// How the readers of pass j sample it: mipmaps when any reader filters with them, and
// the single vflip all readers must agree on.
Result<TargetChoice> target_choice(const std::vector<EffectPass>& passes, size_t j) {
  const Kind produced = passes[j].type == PassType::Cubemap ? Kind::CubemapBuffer : Kind::Buffer;
  TargetChoice choice;
  for (const EffectPass& reader : passes) {
    for (const auto& b : reader.channels) {
      // Only bindings of the kind this pass produces and whose index is j read it; a cube-map pass
      // is read through CubemapBuffer bindings.
      if (!b || b->input.kind != produced || b->input.index != j) continue;
      // The first reader sets vflip, and any later reader with the other value is an error,
      // because the pass's target pair is created with a single vflip.
      if (choice.read && choice.vflip != b->sampler.vflip)
        return failf("pass `{}` is read both flipped and not flipped; its readers must agree on vflip",
                     passes[j].pass.name);
      choice.read = true;
      choice.vflip = b->sampler.vflip;
      // Mipmaps are enabled as soon as any one reader needs them.
      choice.mipmaps = choice.mipmaps || b->sampler.uses_mipmaps();
    }
  }
  return choice;
}

}  // namespace

void sort_passes(std::vector<RenderPass>& passes) {
  // Buffers and cube maps sort by name within their rank. Other types compare equal among
  // themselves, so the stable sort keeps their record order; several common passes therefore keep
  // their given order, which decides the order of the concatenated common code.
  std::stable_sort(passes.begin(), passes.end(), [](const RenderPass& a, const RenderPass& b) {
    const auto key = [](const RenderPass& p) {
      const bool named = p.type == PassType::Buffer || p.type == PassType::Cubemap;
      return std::pair<int, std::string_view>(rank(p.type), named ? std::string_view(p.name) : std::string_view());
    };
    return key(a) < key(b);
  });
}

Result<std::vector<std::optional<uint8_t>>> parse_buffer_ids(const std::vector<RenderPass>& sorted) {
  return with_context(parse_ids(sorted, PassType::Buffer, buffer_number), "parsing buffer id");
}

Result<std::vector<std::optional<uint8_t>>> parse_cubemap_buffer_ids(const std::vector<RenderPass>& sorted) {
  const auto parse = [](std::string_view id) -> std::optional<uint8_t> {
    if (id == cubemap_output_id) return uint8_t{0};
    return std::nullopt;
  };
  return with_context(parse_ids(sorted, PassType::Cubemap, parse), "parsing cubemap buffer id");
}

Result<Effect> instantiate_effect(std::string_view name, uint32_t width, uint32_t height, vitrine::Shader shader,
                                  const asset::AssetManager& assets, const EffectOptions& options) {
  // Sorting must come first, because the id tables and the pass list below are all built from this
  // order.
  sort_passes(shader.renderpass);
  std::string common;
  for (const RenderPass& p : shader.renderpass)
    if (p.type == PassType::Common) common += p.code + "\n";
  const auto buffer_ids = LUM_TRY(parse_buffer_ids(shader.renderpass));
  const auto cubemap_ids = LUM_TRY(parse_cubemap_buffer_ids(shader.renderpass));
  const auto vr = shader.flags.find(vitrine::ShaderFlag::Vr);
  const bool flag_vr = vr != shader.flags.end() && vr->second;

  const auto image_count = std::count_if(shader.renderpass.begin(), shader.renderpass.end(),
                                         [](const RenderPass& p) { return p.type == PassType::Image; });
  // Zero or several image passes are rejected before any pass is compiled.
  if (image_count != 1) return failf("a shader needs exactly one image pass, this one has {}", image_count);

  Effect effect;
  const EffectPassOptions pass_options{options.output_cubemap, options.alpha, flag_vr, options.diagnostics};
  for (RenderPass& p : shader.renderpass) {
    if (!has_effect_pass(p)) continue;
    // Recorded before the push, so it holds the image pass's index in effect.passes.
    if (p.type == PassType::Image) effect.output_pass = effect.passes.size();
    effect.passes.push_back(
        LUM_TRY(new_effect_pass(name, std::move(p), common, buffer_ids, cubemap_ids, assets, pass_options)));
  }

  // Cube faces are square and take the larger side: 1280 by 720 gives 1280.
  const uint32_t face_size = std::max(width, height);
  for (size_t j = 0; j < effect.passes.size(); ++j) {
    const EffectPass& pass = effect.passes[j];
    TargetChoice choice;
    if (pass.type != PassType::Image) {
      choice = LUM_TRY(target_choice(effect.passes, j));
      // A buffer or cube map that no pass reads only logs a warning with the pass list and buffer
      // ids; its targets are still made.
      if (!choice.read)
        LUM_WARN("expect buffer used as input: {}:{}\n{}\n{}", j, pass.pass.name, describe_passes(effect.passes),
                 describe_ids(buffer_ids));
    }
    const auto mipmaps = choice.mipmaps ? gl::Mipmaps::Full : gl::Mipmaps::One;
    // The image pass draws into a target of its caller's and no pass reads it, so its
    // entry holds no textures (two float pictures of the output size).
    if (pass.type == PassType::Image)
      effect.textures.emplace_back();
    else
      effect.textures.push_back(LUM_TRY(PingPongTexture::new_2d(width, height, mipmaps, choice.vflip)));
    // Keeps cubemap_textures the same length as passes, empty for all but cube-map passes, so
    // resolve_channels can index it by pass.
    if (pass.type == PassType::Cubemap)
      effect.cubemap_textures.emplace_back(LUM_TRY(new_ping_pong_texture(face_size, mipmaps, choice.vflip)));
    else
      effect.cubemap_textures.emplace_back();
  }

  // For each of the four custom inputs, all passes that declare it must agree on cube map versus
  // 2D texture. The first declaring pass sets the kind, and an input that no pass declares stays
  // empty.
  for (size_t i = 0; i < 4; ++i) {
    for (const EffectPass& pass : effect.passes) {
      const auto& decl = pass.input_declarations[i];
      if (!decl) continue;
      const InputKind kind = decl->is_cubemap ? InputKind::Cubemap : InputKind::Texture2D;
      if (effect.input_kinds[i] && *effect.input_kinds[i] != kind)
        return failf(
            "pass `{}` doesn't agree with others if the shader input should be a cubemap. check input types "
            "assigned to `//! INPUT` iChannels.",
            pass.pass.name);
      effect.input_kinds[i] = kind;
    }
  }

  // Created last, only after every pass and target has succeeded.
  effect.quad = LUM_TRY(make_quad());
  effect.fixed_samplers = FixedSamplers::create();
  effect.framebuffer = gl::Framebuffer::create();
  return effect;
}

}  // namespace lum::vfx
