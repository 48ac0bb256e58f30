#include "vitrine/media_tables.hpp"

#include <array>

namespace lum::vitrine {

namespace {

constexpr std::array<MediaPreset, 9> misc_presets{{
    {"4dXGRr", "Keyboard", ""},  // Keyboard
    {"4sf3zn", "Webcam", "/media/a/32405eb234ec607dc883db7f5f354822fd453a79aca95107c01cfb140b4c9a2a.png"},  // Webcam
    {"XdXGRr", "Microphone", "/media/a/b0654e03c81a0764366c8370c57d2b7ef88f79c8fd7c15c5389bbbba750c94c5.png"},  // Mic
    {"new", "Soundcloud", ""},  // Soundcloud
    {"4dXGR8", "Buffer A", "/media/previz/buffer00.png"},  // BufferA
    {"XsXGR8", "Buffer B", "/media/previz/buffer01.png"},  // BufferB
    {"4sXGR8", "Buffer C", "/media/previz/buffer02.png"},  // BufferC
    {"XdfGR8", "Buffer D", "/media/previz/buffer03.png"},  // BufferD
    {"4dX3Rr", "Cubemap A", "/media/previz/cubemap00.png"},  // CubemapA
}};
constexpr std::array<MediaPreset, 22> texture_presets{{
    {"XdX3Rn", "Abstract 1", "/media/a/52d2a8f514c4fd2d9866587f4d7b2a5bfa1a11a0e772077d7682deb8b3b517e5.jpg"},  // Abstract1
    {"4dX3Rn", "Abstract 2", "/media/a/bd6464771e47eed832c5eb2cd85cdc0bfc697786b903bfd30f890f9d4fc36657.jpg"},  // Abstract2
    {"XdXGzr", "Abstract 3", "/media/a/8979352a182bde7c3c651ba2b2f4e0615de819585cc37b7175bcefbca15a6683.jpg"},  // Abstract3
    {"Xdf3zn", "Bayer", "/media/a/85a6d68622b36995ccb98a89bbb119edf167c914660e4450d313de049320005c.png"},  // Bayer
    {"XsBSR3", "Blue Noise ", "/media/a/cb49c003b454385aa9975733aff4571c62182ccdda480aaba9a8d250014f00ec.png"},  // BlueNoise
    {"4dXGzr", "Font 1", "/media/a/08b42b43ae9d3c0605da11d0eac86618ea888e62cdd9518ee8b9097488b31560.png"},  // Font1
    {"4dXGzn", "Gray Noise Medium", "/media/a/0c7bf5fe9462d5bffbd11126e82908e39be3ce56220d900f633d58fb432e56f5.png"},  // GrayNoiseMedium
    {"4sf3Rn", "Gray Noise Small", "/media/a/0a40562379b63dfb89227e6d172f39fdce9022cba76623f1054a2c83d6c0ba5d.png"},  // GrayNoiseSmall
    {"4sfGRn", "Lichen", "/media/a/fb918796edc3d2221218db0811e240e72e340350008338b0c07a52bd353666a6.jpg"},  // Lichen
    {"4dfGRn", "London", "/media/a/8de3a3924cb95bd0e95a443fff0326c869f9d4979cd1d5b6e94e2a01f5be53e9.jpg"},  // London
    {"Xsf3Rn", "Nyancat", "/media/a/cbcbb5a6cfb55c36f8f021fbb0e3f69ac96339a39fa85cd96f2017a2192821b5.png"},  // NyanCat
    {"XsXGRn", "Organic 1", "/media/a/cd4c518bc6ef165c39d4405b347b51ba40f8d7a065ab0e8d2e4f422cbc1e8a43.jpg"},  // Organic1
    {"XsX3Rn", "Organic 2", "/media/a/92d7758c402f0927011ca8d0a7e40251439fba3a1dac26f5b8b62026323501aa.jpg"},  // Organic2
    {"Xsf3Rr", "Organic 3", "/media/a/79520a3d3a0f4d3caa440802ef4362e99d54e12b1392973e4ea321840970a88a.jpg"},  // Organic3
    {"4df3Rr", "Organic 4", "/media/a/3871e838723dd6b166e490664eead8ec60aedd6b8d95bc8e2fe3f882f0fd90f0.jpg"},  // Organic4
    {"4sf3Rr", "Pebbles", "/media/a/ad56fba948dfba9ae698198c109e71f118a54d209c0ea50d77ea546abad89c57.png"},  // Pebbles
    {"Xsf3zn", "RGBA Noise Medium", "/media/a/f735bee5b64ef98879dc618b016ecf7939a5756040c2cde21ccb15e69a6e1cfb.png"},  // RgbaNoiseMedium
    {"XdXGzn", "RGBA Noise Small", "/media/a/3083c722c0c738cad0f468383167a0d246f91af2bfa373e9c5c094fb8c8413e0.png"},  // RgbaNoiseSmall
    {"4dXGRn", "Rock Tiles", "/media/a/10eb4fe0ac8a7dc348a2cc282ca5df1759ab8bf680117e4047728100969e7b43.jpg"},  // RockTiles
    {"4sXGRn", "Rusty Metal", "/media/a/95b90082f799f48677b4f206d856ad572f1d178c676269eac6347631d4447258.jpg"},  // RustyMetal
    {"XdfGRn", "Stars", "/media/a/e6e5631ce1237ae4c05b3563eda686400a401df4548d0f9fad40ecac1659c46c.jpg"},  // Stars
    {"XsfGRn", "Wood", "/media/a/1f7dca9c22f324751f2a5a59c9b181dfe3b5564a04b724c657732d0bf09c99db.jpg"},  // Wood
}};
constexpr std::array<MediaPreset, 6> cubemap_presets{{
    {"XsX3zn", "Forest", "/media/a/94284d43be78f00eb6b298e6d78656a1b34e2b91b34940d02f1ca8b22310e8a0.png"},  // Forest
    {"4sX3zn", "Forest Blurred", "/media/a/0681c014f6c88c356cf9c0394ffe015acc94ec1474924855f45d22c3e70b5785.png"},  // ForestBlurred
    {"XdX3zn", "St. Peter's Basilica", "/media/a/488bd40303a2e2b9a71987e48c66ef41f5e937174bf316d3ed0e86410784b919.jpg"},  // StPetersBasilica
    {"4dX3zn", "St. Peter's Basilica Blurred", "/media/a/550a8cce1bf403869fde66dddf6028dd171f1852f4a704a465e1b80d23955663.png"},  // StPetersBasilicaBlurred
    {"XsfGzn", "Uffizi Gallery", "/media/a/585f9546c092f53ded45332b343144396c0b2d70d9965f585ebc172080d8aa58.jpg"},  // UffiziGallery
    {"4sfGzn", "Uffizi Gallery Blurred", "/media/a/793a105653fbdadabdc1325ca08675e1ce48ae5f12e37973829c87bea4be3232.png"},  // UffiziGalleryBlurred
}};
constexpr std::array<MediaPreset, 2> volume_presets{{
    {"4sfGRr", "Grey Noise3D", "/media/a/27012b4eadd0c3ce12498b867058e4f717ce79e10a99568cca461682d84a4b04.bin"},  // GreyNoise3D
    {"XdX3Rr", "RGBA Noise3D", "/media/a/aea6b99da1d53055107966b59ac5444fc8bc7b3ce2d0bbb6a4a3cbae1d97f3aa.bin"},  // RGBANoise3D
}};
constexpr std::array<MediaPreset, 4> video_presets{{
    {"4df3zn", "1961 Commercial", "/media/a/3405e48f74815c7baa49133bdc835142948381fbe003ad2f12f5087715731153.ogv"},  // Commercial
    {"Xdf3Rn", "Velloria", "/media/a/e81e818ac76a8983d746784b423178ee9f6cdcdf7f8e8d719341a6fe2d2ab303.webm"},  // Velloria
    {"XdfGRr", "Korvendal", "/media/a/35c87bcb8d7af24c54d41122dadb619dd920646a0bd0e477e7bdc6d12876df17.webm"},  // Korvendal
    {"4sX3Rn", "Google Logo", "/media/a/c3a071ecf273428bc72fc72b2dd972671de8da420a2d4f917b75d20e1c24b34c.ogv"},  // GoogleLogo
}};
constexpr std::array<MediaPreset, 7> music_presets{{
    {"4sXGzn", "8 bit mentality", "/media/a/a6a1cf7a09adfed8c362492c88c30d74fb3d2f4f7ba180ba34b98556660fada1.mp3"},  // EightBitMentality
    {"4df3Rn", "Electronebulae", "/media/a/3c33c415862bb7964d256f4749408247da6596f2167dca2c86cc38f83c244aa6.mp3"},  // Electronebulae
    {"XsXGzn", "Experiment", "/media/a/29de534ed5e4a6a224d2dfffab240f2e19a9d95f5e39de8898e850efdb2a99de.mp3"},  // Experiment
    {"4sXGRr", "Most Geometric Person", "/media/a/48e2d9ef22ca6673330b8c38a260c87694d2bbc94c19fec9dfa4a1222c364a99.mp3"},  // MostGeometricPerson
    {"XsXGRr", "Tropical Beeper", "/media/a/d96b229eeb7a08d53adfcf1ff89e54c9ffeebed193d317d1a01cc8125c0f5cca.mp3"},  // TropicalBeeper
    {"XdfGzn", "X'TrackTure", "/media/a/894a09f482fb9b2822c093630fc37f0ce6cfec02b652e4e341323e4b6e4a4543.mp3"},  // XTrackTure
    {"4dfGzn", "ourpithyator", "/media/a/ec8a6ea755d34600547a5353f21f0a453f9f55ff95514383b2d80b8d71283eda.mp3"},  // Ourpithyator
}};

constexpr std::array<PassKindInfo, 8> pass_kinds{{
    {PassType::Common, "Common", ""},
    {PassType::Buffer, "Buffer A", "4dXGR8"},
    {PassType::Buffer, "Buffer B", "XsXGR8"},
    {PassType::Buffer, "Buffer C", "4sXGR8"},
    {PassType::Buffer, "Buffer D", "XdfGR8"},
    {PassType::Cubemap, "Cubemap A", "4dX3Rr"},
    {PassType::Image, "Image", "4dfGRr"},
    {PassType::Sound, "Sound", "XsfGRr"},
}};

}  // namespace

std::span<const MediaPreset> media_table(AssetCategory category) {
  switch (category) {
    case AssetCategory::Misc: return misc_presets;
    case AssetCategory::Texture: return texture_presets;
    case AssetCategory::Cubemap: return cubemap_presets;
    case AssetCategory::Volume: return volume_presets;
    case AssetCategory::Video: return video_presets;
    case AssetCategory::Music: return music_presets;
  }
  return {};
}

const MediaPreset& media_preset(const BuiltinAsset& asset) {
  return media_table(category_of(asset))[preset_index(asset)];
}

std::optional<BuiltinAsset> find_preset(AssetCategory category, std::string_view id) {
  auto table = media_table(category);
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i].id == id) return make_asset(category, i);
  return std::nullopt;
}

InputType input_type_of(const BuiltinAsset& asset) {
  switch (category_of(asset)) {
    case AssetCategory::Misc:
      switch (std::get<MiscAsset>(asset)) {
        case MiscAsset::Keyboard: return InputType::Keyboard;
        case MiscAsset::Webcam: return InputType::Webcam;
        case MiscAsset::Mic: return InputType::Mic;
        case MiscAsset::Soundcloud: return InputType::Musicstream;
        case MiscAsset::CubemapA: return InputType::Cubemap;
        default: return InputType::Buffer;
      }
    case AssetCategory::Texture: return InputType::Texture;
    case AssetCategory::Cubemap: return InputType::Cubemap;
    case AssetCategory::Volume: return InputType::Volume;
    case AssetCategory::Video: return InputType::Video;
    case AssetCategory::Music: return InputType::Music;
  }
  return InputType::Texture;
}

CfgSampler default_sampler(AssetCategory category) {
  switch (category) {
    case AssetCategory::Misc: return {Filter::Linear, Wrap::Clamp, true};
    case AssetCategory::Texture: return {Filter::Mipmap, Wrap::Repeat, true};
    case AssetCategory::Cubemap: return {Filter::Mipmap, Wrap::Clamp, false};
    case AssetCategory::Volume: return {Filter::Mipmap, Wrap::Repeat, false};
    case AssetCategory::Video: return {Filter::Linear, Wrap::Clamp, true};
    case AssetCategory::Music: return {Filter::Linear, Wrap::Clamp, true};
  }
  return {};
}

const PassKindInfo& pass_kind_info(PassKind kind) { return pass_kinds[static_cast<std::size_t>(kind)]; }

}  // namespace lum::vitrine
