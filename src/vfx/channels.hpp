#pragma once
// What each of a pass's four channels samples: another pass of the effect, a media
// texture of the asset store, or one of the run's live textures, with its sampler.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "src/asset/manager.hpp"
#include "src/platform/gl/sampler.hpp"
#include "src/util/error.hpp"
#include "vitrine/model.hpp"

namespace lum::vfx {

namespace gl = platform::gl;

using asset::london_media_path;
// A music input of this path samples the MIDI texture instead of the audio texture.
inline constexpr std::string_view midi_music_path =
    "/media/a/894a09f482fb9b2822c093630fc37f0ce6cfec02b652e4e341323e4b6e4a4543.mp3";
// The output id of the cube-map pass.
inline constexpr std::string_view cubemap_output_id = "4dX3Rr";

// Buffer number 0-3 of a buffer output id ("4dXGR8", "XsXGR8", "4sXGR8", "XdfGR8").
std::optional<uint8_t> buffer_number(std::string_view output_id);

struct ChannelSampler {
  gl::MinFilter minify = gl::MinFilter::Linear;
  gl::MagFilter magnify = gl::MagFilter::Linear;
  gl::Wrap wrap = gl::Wrap::Repeat;
  bool vflip = false;
  bool operator==(const ChannelSampler&) const = default;
  gl::SamplerSettings settings() const { return {minify, magnify, wrap}; }
  bool uses_mipmaps() const {
    return minify != gl::MinFilter::Nearest && minify != gl::MinFilter::Linear;
  }
};
// linear: linear/linear; nearest: nearest-mipmap-linear/nearest; mipmap:
// linear-mipmap-linear/linear. clamp is clamp to edge.
ChannelSampler channel_sampler(const vitrine::Sampler& s);

struct PassInputKind {
  enum class Kind : uint8_t { Buffer, CubemapBuffer, CubemapPreset, Texture, Volume, Audio, Midi, Kbd };
  Kind kind = Kind::Audio;
  size_t index = 0;  // pass position or asset-store position, where the kind has one
  bool operator==(const PassInputKind&) const = default;
};
std::string_view kind_name(PassInputKind::Kind k);

struct ChannelBinding {
  PassInputKind input;
  ChannelSampler sampler;
  bool operator==(const ChannelBinding&) const = default;
};
using ChannelBindings = std::array<std::optional<ChannelBinding>, 4>;

// Per pass position: the buffer number (or cube-map buffer number) the pass produces.
using PassIds = std::span<const std::optional<uint8_t>>;

// The bindings of one pass; the last input on a channel wins. Every media input must
// have its entry in `assets` already (a missing one is a broken invariant).
Result<ChannelBindings> bind_channels(const vitrine::RenderPass& pass, PassIds buffer_ids, PassIds cubemap_ids,
                                      const asset::AssetManager& assets);

}  // namespace lum::vfx
