#include "vitrine/shader_cfg.hpp"

#include <array>

namespace lum::vitrine {

namespace {
constexpr std::array<std::string_view, 8> pass_kind_names{"Common",   "BufferA",  "BufferB", "BufferC",
                                                          "BufferD",  "CubemapA", "Image",   "Sound"};
constexpr std::array<std::string_view, 6> category_names{"Misc", "Texture", "Cubemap", "Volume", "Video", "Music"};
constexpr std::array<std::string_view, 9> misc_names{"Keyboard", "Webcam",  "Mic",     "Soundcloud", "BufferA",
                                                     "BufferB",  "BufferC", "BufferD", "CubemapA"};
constexpr std::array<std::string_view, 22> texture_names{
    "Abstract1", "Abstract2", "Abstract3",       "Bayer",          "BlueNoise", "Font1",      "GrayNoiseMedium",
    "GrayNoiseSmall", "Lichen", "London",        "NyanCat",        "Organic1",  "Organic2",   "Organic3",
    "Organic4",  "Pebbles",   "RgbaNoiseMedium", "RgbaNoiseSmall", "RockTiles", "RustyMetal", "Stars",
    "Wood"};
constexpr std::array<std::string_view, 6> cubemap_names{"Forest",        "ForestBlurred",       "StPetersBasilica",
                                                        "StPetersBasilicaBlurred", "UffiziGallery",
                                                        "UffiziGalleryBlurred"};
constexpr std::array<std::string_view, 2> volume_names{"GreyNoise3D", "RGBANoise3D"};
constexpr std::array<std::string_view, 4> video_names{"Commercial", "Velloria", "Korvendal", "GoogleLogo"};
constexpr std::array<std::string_view, 7> music_names{"EightBitMentality",   "Electronebulae", "Experiment",
                                                      "MostGeometricPerson", "TropicalBeeper", "XTrackTure",
                                                      "Ourpithyator"};

template <std::size_t I>
std::optional<BuiltinAsset> make_at(std::size_t index) {
  using E = std::variant_alternative_t<I, BuiltinAsset>;
  if (index >= preset_names(static_cast<AssetCategory>(I)).size()) return std::nullopt;
  return BuiltinAsset(std::in_place_index<I>, static_cast<E>(index));
}
}  // namespace

AssetCategory category_of(const BuiltinAsset& asset) { return static_cast<AssetCategory>(asset.index()); }

std::size_t preset_index(const BuiltinAsset& asset) {
  return std::visit([](auto e) { return static_cast<std::size_t>(e); }, asset);
}

std::optional<BuiltinAsset> make_asset(AssetCategory category, std::size_t index) {
  switch (category) {
    case AssetCategory::Misc: return make_at<0>(index);
    case AssetCategory::Texture: return make_at<1>(index);
    case AssetCategory::Cubemap: return make_at<2>(index);
    case AssetCategory::Volume: return make_at<3>(index);
    case AssetCategory::Video: return make_at<4>(index);
    case AssetCategory::Music: return make_at<5>(index);
  }
  return std::nullopt;
}

std::span<const std::string_view> names_of(PassKind) { return pass_kind_names; }
std::span<const std::string_view> names_of(AssetCategory) { return category_names; }

std::span<const std::string_view> preset_names(AssetCategory category) {
  switch (category) {
    case AssetCategory::Misc: return misc_names;
    case AssetCategory::Texture: return texture_names;
    case AssetCategory::Cubemap: return cubemap_names;
    case AssetCategory::Volume: return volume_names;
    case AssetCategory::Video: return video_names;
    case AssetCategory::Music: return music_names;
  }
  return {};
}

}  // namespace lum::vitrine
