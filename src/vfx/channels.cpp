/*
 * Resolves each input of a pass into a channel binding. check_supported refuses inputs the
 * renderer cannot honour, and the input type selects the binding kind. The index comes from the
 * pass id lists or from an asset-store lookup, and channel_sampler maps the sampler settings.
 * Buffer and cube-map buffer inputs that no pass produces leave their channel empty, while media
 * inputs missing from the store go to panic.
 */
#include "src/vfx/channels.hpp"

#include <algorithm>

namespace lum::vfx {
namespace {

using Kind = PassInputKind::Kind;
using vitrine::InputType;

// Returns the position of the first pass producing the id, so when two passes produce the same id
// the earlier one is bound.
std::optional<size_t> first_position(PassIds ids, uint8_t id) {
  for (size_t j = 0; j < ids.size(); ++j)
    if (ids[j] == id) return j;
  return std::nullopt;
}

// Asset lookups are required to succeed here, so an empty result goes to panic instead of becoming
// an error.
size_t fetched(std::optional<size_t> position) {
  if (!position) panic("fetched");
  return *position;
}

// Inputs this renderer cannot honour stop the construction instead of rendering wrongly.
Status check_supported(const vitrine::Input& in) {
  // The channel later indexes the four-entry binding array, so out-of-range values have to stop
  // here.
  if (in.channel < 0 || in.channel > 3)
    return failf("channel {} of input `{}` out of range (0..3)", in.channel, in.id);
  if (in.sampler.srgb) return failf("input `{}` asks for an sRGB sampler, which is not supported", in.id);
  if (!in.sampler.internal.empty() && in.sampler.internal != "byte")
    return failf("input `{}` asks for internal format `{}`, only `byte` is supported", in.id, in.sampler.internal);
  return {};
}

}  // namespace

std::optional<uint8_t> buffer_number(std::string_view output_id) {
  static constexpr std::string_view ids[] = {"4dXGR8", "XsXGR8", "4sXGR8", "XdfGR8"};
  for (uint8_t i = 0; i < 4; ++i)
    if (ids[i] == output_id) return i;
  return std::nullopt;
}

ChannelSampler channel_sampler(const vitrine::Sampler& s) {
  ChannelSampler out;
  switch (s.filter) {
    case vitrine::Filter::Linear: out.minify = gl::MinFilter::Linear, out.magnify = gl::MagFilter::Linear; break;
    case vitrine::Filter::Nearest:
      out.minify = gl::MinFilter::NearestMipmapLinear, out.magnify = gl::MagFilter::Nearest;
      break;
    case vitrine::Filter::Mipmap:
      out.minify = gl::MinFilter::LinearMipmapLinear, out.magnify = gl::MagFilter::Linear;
      break;
  }
  out.wrap = s.wrap == vitrine::Wrap::Clamp ? gl::Wrap::ClampToEdge : gl::Wrap::Repeat;
  out.vflip = s.vflip;
  return out;
}

std::string_view kind_name(Kind k) {
  static constexpr std::string_view names[] = {"Buffer", "CubemapBuffer", "CubemapPreset", "Texture",
                                               "Volume", "Audio",         "Midi",          "Kbd"};
  // The array is indexed by the enum's value, so the names must follow the order of the Kind
  // enumerators.
  return names[static_cast<size_t>(k)];
}

Result<ChannelBindings> bind_channels(const vitrine::RenderPass& pass, PassIds buffer_ids, PassIds cubemap_ids,
                                      const asset::AssetManager& assets) {
  ChannelBindings channels;
  for (const vitrine::Input& in : pass.inputs) {
    LUM_TRY(check_supported(in));
    std::optional<PassInputKind> kind;
    switch (in.type) {
      case InputType::Buffer: {
        const auto number = buffer_number(in.id);
        if (!number) return failf("asset id for buffer (name: `{}`, id `{}`) not found", in.filepath, in.id);
        // A known buffer id that no pass of this effect produces leaves kind empty, and the
        // channel is then cleared below.
        if (const auto j = first_position(buffer_ids, *number)) kind = PassInputKind{Kind::Buffer, *j};
        break;
      }
      case InputType::Texture:
        kind = PassInputKind{Kind::Texture, fetched(assets.find_texture(in.filepath, in.sampler.vflip))};
        break;
      case InputType::Video:
      case InputType::Webcam:
        kind = PassInputKind{Kind::Texture, fetched(assets.find_texture(london_media_path, in.sampler.vflip))};
        break;
      case InputType::Music:
      case InputType::Musicstream:
      // Music, stream and microphone inputs share the audio texture unless the path is the MIDI
      // one; these kinds carry index 0.
      case InputType::Mic: kind = PassInputKind{in.filepath == midi_music_path ? Kind::Midi : Kind::Audio, 0}; break;
      case InputType::Keyboard: kind = PassInputKind{Kind::Kbd, 0}; break;
      case InputType::Cubemap:
        // Only the cube-map pass's output id binds to a pass; any other cubemap input is a preset
        // texture from the asset store.
        if (in.id == cubemap_output_id) {
          if (const auto j = first_position(cubemap_ids, 0)) kind = PassInputKind{Kind::CubemapBuffer, *j};
        } else {
          kind = PassInputKind{Kind::CubemapPreset, fetched(assets.find_cubemap(in.filepath))};
        }
        break;
      case InputType::Volume: kind = PassInputKind{Kind::Volume, fetched(assets.find_volume(in.filepath))}; break;
    }
    // Each input overwrites its channel, so with two inputs on channel 1 the later one decides,
    // and an unresolved later input clears an earlier binding.
    auto& slot = channels[static_cast<size_t>(in.channel)];
    if (kind) slot = ChannelBinding{*kind, channel_sampler(in.sampler)};
    else slot.reset();
  }
  return channels;
}

}  // namespace lum::vfx
