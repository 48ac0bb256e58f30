#pragma once
// The description of a shader folder (shader.ron): metadata, and per pass its
// parameters and channel inputs; the code lives in .frag files beside it.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vitrine/model.hpp"

namespace lum::vitrine {

enum class PassKind : std::uint8_t { Common, BufferA, BufferB, BufferC, BufferD, CubemapA, Image, Sound };

enum class MiscAsset : std::uint8_t { Keyboard, Webcam, Mic, Soundcloud, BufferA, BufferB, BufferC, BufferD, CubemapA };
enum class TextureAsset : std::uint8_t {
  Abstract1,
  Abstract2,
  Abstract3,
  Bayer,
  BlueNoise,
  Font1,
  GrayNoiseMedium,
  GrayNoiseSmall,
  Lichen,
  London,
  NyanCat,
  Organic1,
  Organic2,
  Organic3,
  Organic4,
  Pebbles,
  RgbaNoiseMedium,
  RgbaNoiseSmall,
  RockTiles,
  RustyMetal,
  Stars,
  Wood,
};
enum class CubemapAsset : std::uint8_t {
  Forest,
  ForestBlurred,
  StPetersBasilica,
  StPetersBasilicaBlurred,
  UffiziGallery,
  UffiziGalleryBlurred,
};
enum class VolumeAsset : std::uint8_t { GreyNoise3D, RGBANoise3D };
enum class VideoAsset : std::uint8_t { Commercial, Velloria, Korvendal, GoogleLogo };
enum class MusicAsset : std::uint8_t {
  EightBitMentality,
  Electronebulae,
  Experiment,
  MostGeometricPerson,
  TropicalBeeper,
  XTrackTure,
  Ourpithyator,
};

enum class AssetCategory : std::uint8_t { Misc, Texture, Cubemap, Volume, Video, Music };

// One of the service's built-in media: a category and one preset of it.
// The alternative's index is the category.
using BuiltinAsset = std::variant<MiscAsset, TextureAsset, CubemapAsset, VolumeAsset, VideoAsset, MusicAsset>;

AssetCategory category_of(const BuiltinAsset& asset);
// The preset's position in its category (its row in the media tables).
std::size_t preset_index(const BuiltinAsset& asset);
// The preset of `category` at `index`, if there is one.
std::optional<BuiltinAsset> make_asset(AssetCategory category, std::size_t index);

// Identifiers as written in shader.ron, in declaration order.
std::span<const std::string_view> names_of(PassKind);
std::span<const std::string_view> names_of(AssetCategory);
std::span<const std::string_view> preset_names(AssetCategory category);

struct CfgSampler {
  Filter filter = Filter::Linear;
  Wrap wrap = Wrap::Repeat;
  bool vflip = false;
  bool operator==(const CfgSampler&) const = default;
};

// Default: the sampler of the asset's category; otherwise its own.
struct SamplerSetting {
  std::optional<CfgSampler> custom;
  bool operator==(const SamplerSetting&) const = default;
};

struct PassInput {
  BuiltinAsset asset;
  SamplerSetting sampler;
  bool operator==(const PassInput&) const = default;
};

struct Pass {
  std::string code;  // always empty in a folder's description
  ShaderParams params;
  std::vector<std::optional<PassInput>> inputs;  // the position is the channel
  bool operator==(const Pass&) const = default;
};

struct Metadata {
  std::string id = "-1";
  std::string name;
  std::string description;
  std::vector<std::string> tags;
  bool operator==(const Metadata&) const = default;
};

struct ShaderCfg {
  Metadata meta;
  std::map<PassKind, Pass> passes;
  bool operator==(const ShaderCfg&) const = default;
};

}  // namespace lum::vitrine
