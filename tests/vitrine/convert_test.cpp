/*
 * Tests the conversion between the service's shader records (Shader, RenderPass, Input) and the
 * local configuration (ShaderCfg, whose Pass entries hold PassInput slots keyed by PassKind),
 * together with the media preset tables that connect the two. A render pass's kind comes from its
 * type and output id, or from a file stem, and its inputs resolve by id and type to built-in
 * assets placed by channel. render_pass_from_cfg and shader_from_cfg rebuild records with preset
 * ids and paths, default samplers, a fixed pass order and derived flags. The helpers below build
 * minimal records so each case spells out only the fields that matter.
 */
#include <gtest/gtest.h>

#include <set>

#include "tests/vitrine/records_fixture.hpp"
#include "vitrine/convert.hpp"
#include "vitrine/media_tables.hpp"

namespace lum::vitrine {
namespace {

using test::sampler;

// Each output gets the given id with 0 as its second field, and the pass name follows the type.
RenderPass pass(PassType type, std::vector<std::string> outputs, std::vector<Input> inputs = {}) {
  RenderPass p;
  p.type = type;
  p.name = std::string(name_of(type));
  for (auto& o : outputs) p.outputs.push_back(Output{o, 0});
  p.inputs = std::move(inputs);
  return p;
}

// The path is "/ignored" because inputs resolve by id and type; the way back writes the preset's
// own path instead.
Input input(std::string id, InputType type, int channel, Sampler s = sampler(Filter::Nearest, Wrap::Clamp, false)) {
  return Input{std::move(id), "/ignored", type, channel, s};
}

Shader with_passes(std::vector<RenderPass> passes) {
  Shader s;
  s.info.id = "abc";
  s.renderpass = std::move(passes);
  return s;
}

TEST(MediaTables, RowsAndShape) {
  // Row counts for each category; preset_names must list the same number of entries.
  const std::pair<AssetCategory, std::size_t> sizes[] = {{AssetCategory::Misc, 9},   {AssetCategory::Texture, 22},
                                                         {AssetCategory::Cubemap, 6}, {AssetCategory::Volume, 2},
                                                         {AssetCategory::Video, 4},   {AssetCategory::Music, 7}};
  for (auto [cat, n] : sizes) {
    auto table = media_table(cat);
    ASSERT_EQ(table.size(), n);
    ASSERT_EQ(preset_names(cat).size(), n);
    std::set<std::string_view> ids;
    for (const auto& p : table) {
      EXPECT_TRUE(ids.insert(p.id).second) << p.id;
      // Every path is either empty or lies under one of the two media folders.
      EXPECT_TRUE(p.path.empty() || p.path.starts_with("/media/a/") || p.path.starts_with("/media/previz/")) << p.path;
      if (p.path.starts_with("/media/a/")) {
        // "/media/a/" is 9 characters long, so a first dot at 73 means a 64-character name before
        // the extension.
        EXPECT_EQ(p.path.find('.'), 9u + 64u) << p.path;
      }
    }
  }
  struct Row {
    BuiltinAsset asset;
    MediaPreset want;
  };
  // One sample row per category, checked field by field; "Blue Noise " keeps its trailing space,
  // and Soundcloud has id "new" and no path.
  const Row rows[] = {
      {MiscAsset::Keyboard, {"4dXGRr", "Keyboard", ""}},
      {MiscAsset::Soundcloud, {"new", "Soundcloud", ""}},
      {MiscAsset::CubemapA, {"4dX3Rr", "Cubemap A", "/media/previz/cubemap00.png"}},
      {TextureAsset::BlueNoise,
       {"XsBSR3", "Blue Noise ", "/media/a/cb49c003b454385aa9975733aff4571c62182ccdda480aaba9a8d250014f00ec.png"}},
      {TextureAsset::Wood,
       {"XsfGRn", "Wood", "/media/a/1f7dca9c22f324751f2a5a59c9b181dfe3b5564a04b724c657732d0bf09c99db.jpg"}},
      {CubemapAsset::StPetersBasilica,
       {"XdX3zn", "St. Peter's Basilica",
        "/media/a/488bd40303a2e2b9a71987e48c66ef41f5e937174bf316d3ed0e86410784b919.jpg"}},
      {VolumeAsset::RGBANoise3D,
       {"XdX3Rr", "RGBA Noise3D", "/media/a/aea6b99da1d53055107966b59ac5444fc8bc7b3ce2d0bbb6a4a3cbae1d97f3aa.bin"}},
      {VideoAsset::GoogleLogo,
       {"4sX3Rn", "Google Logo", "/media/a/c3a071ecf273428bc72fc72b2dd972671de8da420a2d4f917b75d20e1c24b34c.ogv"}},
      {MusicAsset::XTrackTure,
       {"XdfGzn", "X'TrackTure", "/media/a/894a09f482fb9b2822c093630fc37f0ce6cfec02b652e4e341323e4b6e4a4543.mp3"}},
  };
  for (const auto& r : rows) {
    const MediaPreset& p = media_preset(r.asset);
    EXPECT_EQ(p.id, r.want.id);
    EXPECT_EQ(p.name, r.want.name);
    EXPECT_EQ(p.path, r.want.path);
  }
}

TEST(Convert, PassKindsFromTypeAndOutput) {
  struct Case {
    RenderPass pass;
    std::string want;  // kind name or error text
  };
  // Common ignores its outputs, and Sound may have none. Image needs its own output id. Buffers
  // and cubemaps need an output with an id of their own kind, and the error names that kind.
  const Case cases[] = {
      {pass(PassType::Image, {"4dfGRr"}), "Image"},
      {pass(PassType::Buffer, {"4sXGR8"}), "BufferC"},
      {pass(PassType::Buffer, {"XdfGR8", "4dXGR8"}), "BufferD"},
      {pass(PassType::Cubemap, {"4dX3Rr"}), "CubemapA"},
      {pass(PassType::Sound, {"XsfGRr"}), "Sound"},
      {pass(PassType::Common, {}), "Common"},
      {pass(PassType::Common, {"junk"}), "Common"},
      {pass(PassType::Image, {"4dXGR8"}), "invalid pass output id"},
      {pass(PassType::Image, {}), "invalid pass output id"},
      {pass(PassType::Sound, {}), "Sound"},  // as the service sends them
      {pass(PassType::Sound, {"4dXGR8"}), "invalid pass output id"},
      {pass(PassType::Buffer, {}), "missing pass output"},
      {pass(PassType::Buffer, {"4dfGRr"}), "invalid buffer output id"},
      {pass(PassType::Cubemap, {}), "missing pass output"},
      {pass(PassType::Cubemap, {"4dXGR8"}), "invalid cubemap output id"},
  };
  for (const auto& c : cases) {
    auto k = pass_kind_of_render_pass(c.pass);
    // A kind is compared by its name and an error by its text, so one expected string covers both
    // outcomes.
    EXPECT_EQ(k ? std::string(name_of(*k)) : k.error().text(), c.want);
  }
}

TEST(Convert, FileStems) {
  struct Case {
    std::string_view stem, want;
  };
  // Buffer and Buf, with or without a space, pass with A and D, while E and a missing letter are
  // refused. Cubemap or Cube passes only with A. Other stems must match exactly, so "image" and
  // "main" fail.
  const Case cases[] = {
      {"Buffer A", "BufferA"},
      {"BufferA", "BufferA"},
      {"BufA", "BufferA"},
      {"Buf D", "BufferD"},
      {"Cubemap A", "CubemapA"},
      {"CubeA", "CubemapA"},
      {"Image", "Image"},
      {"Sound", "Sound"},
      {"Common", "Common"},
      {"Buffer E", "unexpected buffer pass name: Buffer E"},
      {"Buf", "unexpected buffer pass name: Buf"},
      {"Cube B", "unexpected cubemap pass name: Cube B"},
      {"image", "pass name parsing failed: image"},
      {"main", "pass name parsing failed: main"},
      {"", "pass name parsing failed: "},
  };
  for (const auto& c : cases) {
    auto k = pass_kind_from_file_stem(c.stem);
    EXPECT_EQ(k ? std::string(name_of(*k)) : k.error().text(), c.want) << c.stem;
  }
}

TEST(Convert, InputsToSlotsAndBack) {
  // The Image pass gets six inputs: two on channel 0, one each on 1, 2 and 3, and an out-of-range
  // 4. A BufferC pass is added with no inputs.
  Shader s = with_passes(
      {pass(PassType::Image, {"4dfGRr"},
            {input("XdX3Rn", InputType::Texture, 1, sampler(Filter::Nearest, Wrap::Clamp, false)),
             input("whatever", InputType::Keyboard, 0), input("4dX3Rr", InputType::Buffer, 0),
             input("XdX3Rn", InputType::Texture, 4), input("x", InputType::Musicstream, 2),
             input("4dX3Rr", InputType::Cubemap, 3)}),
       pass(PassType::Buffer, {"4sXGR8"})});
  testing::internal::CaptureStderr();
  auto cfg = shader_cfg_from_shader(s);
  // The channel-4 texture is dropped with a warning on stderr, and the conversion still succeeds.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "channel 4 out of range (0..4)\n");
  ASSERT_TRUE(cfg) << cfg.error().joined();
  ASSERT_EQ(cfg->passes.size(), 2u);
  const Pass& image = cfg->passes.at(PassKind::Image);
  // Four slots, one for each of channels 0 to 3.
  ASSERT_EQ(image.inputs.size(), 4u);
  // A pass without inputs still gets four slots.
  EXPECT_EQ(cfg->passes.at(PassKind::BufferC).inputs.size(), 4u);
  const CfgSampler custom{Filter::Nearest, Wrap::Clamp, false};
  // The later input on channel 0 wins.
  EXPECT_EQ(image.inputs[0], (PassInput{MiscAsset::CubemapA, {custom}}));
  // Each resolved input keeps its sampler. The buffer-typed and cubemap-typed inputs sharing one
  // id both resolve to MiscAsset::CubemapA, and the music stream with id x resolves to Soundcloud.
  EXPECT_EQ(image.inputs[1], (PassInput{TextureAsset::Abstract1, {custom}}));
  EXPECT_EQ(image.inputs[2], (PassInput{MiscAsset::Soundcloud, {custom}}));
  EXPECT_EQ(image.inputs[3], (PassInput{MiscAsset::CubemapA, {custom}}));

  // Going back, each filled slot gives the preset's id and path, the slot index as channel, and a
  // type matching the asset.
  RenderPass back = render_pass_from_cfg(PassKind::Image, image);
  ASSERT_EQ(back.inputs.size(), 4u);
  const Sampler js = sampler(Filter::Nearest, Wrap::Clamp, false);
  EXPECT_EQ(back.inputs[0], (Input{"4dX3Rr", "/media/previz/cubemap00.png", InputType::Cubemap, 0, js}));
  EXPECT_EQ(back.inputs[1],
            (Input{"XdX3Rn", "/media/a/52d2a8f514c4fd2d9866587f4d7b2a5bfa1a11a0e772077d7682deb8b3b517e5.jpg",
                   InputType::Texture, 1, js}));
  // Soundcloud comes back with id "new" and an empty path.
  EXPECT_EQ(back.inputs[2], (Input{"new", "", InputType::Musicstream, 2, js}));

  // Keyboard with any id; default samplers by category.
  Pass p;
  // Slot 1 is empty, and no slot names a sampler.
  p.inputs = {PassInput{MiscAsset::Keyboard, {}}, std::nullopt, PassInput{TextureAsset::Abstract1, {}},
              PassInput{CubemapAsset::Forest, {}}};
  RenderPass rp = render_pass_from_cfg(PassKind::BufferB, p);
  EXPECT_EQ(rp.name, "Buffer B");
  // The name and the output id both come from the kind.
  EXPECT_EQ(rp.outputs, std::vector<Output>{(Output{"XsXGR8", 0})});
  // The empty slot is skipped, so the texture is the second input yet keeps channel 2.
  ASSERT_EQ(rp.inputs.size(), 3u);
  // Without a sampler in the slot, each category gets its own default, as this check and the next
  // two show.
  EXPECT_EQ(rp.inputs[0], (Input{"4dXGRr", "", InputType::Keyboard, 0, sampler(Filter::Linear, Wrap::Clamp, true)}));
  EXPECT_EQ(rp.inputs[1].channel, 2);
  EXPECT_EQ(rp.inputs[1].sampler, sampler(Filter::Mipmap, Wrap::Repeat, true));
  EXPECT_EQ(rp.inputs[2].sampler, sampler(Filter::Mipmap, Wrap::Clamp, false));
}

TEST(Convert, RefusedRecordsAreErrors) {
  struct Case {
    Shader shader;
    std::string error;
  };
  const Case cases[] = {
      {with_passes({pass(PassType::Image, {"4dfGRr"}, {input("nope", InputType::Texture, 0)})}), "asset not found"},
      {with_passes({pass(PassType::Image, {"4dfGRr"}, {input("XdX3Rn", InputType::Cubemap, 0)})}), "asset not found"},
      {with_passes({pass(PassType::Image, {"4dfGRr"}, {input("257", InputType::Buffer, 0)})}), "asset not found"},
      {with_passes({pass(PassType::Image, {"4dfGRr"}), pass(PassType::Buffer, {})}), "missing pass output"},
      {with_passes({pass(PassType::Sound, {"junk"})}), "invalid pass output id"},
  };
  for (const auto& c : cases) {
    auto cfg = shader_cfg_from_shader(c.shader);
    ASSERT_FALSE(cfg);
    EXPECT_EQ(cfg.error().text(), c.error);
  }
}

TEST(Convert, LoadedRecordOrderAndDefaults) {
  ShaderCfg cfg;
  cfg.meta = Metadata{"id1", "Name", "Desc", {"t"}};
  add_pass_code(cfg, PassKind::Image, "void mainVR(");
  add_pass_code(cfg, PassKind::BufferB, "b");
  // operator[] inserts an empty Common pass with no code.
  cfg.passes[PassKind::Common];
  Shader s = shader_from_cfg(cfg);
  EXPECT_EQ(s.ver, "0.1");
  // Info fields that the config does not hold get fixed defaults.
  EXPECT_EQ(s.info, (Info{"id1", "1358124981", 0, "Name", "None", "Desc", 0, 2, 0, {"t"}}));
  // Three passes, ordered Common, Buffer B, Image rather than in the order they were added.
  ASSERT_EQ(s.renderpass.size(), 3u);
  EXPECT_EQ(s.renderpass[0].name, "Common");
  EXPECT_TRUE(s.renderpass[0].outputs.empty());
  EXPECT_EQ(s.renderpass[1].name, "Buffer B");
  EXPECT_EQ(s.renderpass[1].type, PassType::Buffer);
  EXPECT_EQ(s.renderpass[1].code, "b");
  EXPECT_TRUE(s.renderpass[1].inputs.empty());
  EXPECT_EQ(s.renderpass[2].name, "Image");
  // shader_from_cfg fills in all seven flags; Vr holds because the Image code contains "void
  // mainVR(".
  EXPECT_EQ(s.flags.size(), 7u);
  EXPECT_TRUE(s.flags.at(ShaderFlag::Multipass));
  EXPECT_TRUE(s.flags.at(ShaderFlag::Vr));

  // Sorting is stable and orders buffers by name, a prefix first.
  std::vector<RenderPass> passes;
  for (auto [t, n] : std::initializer_list<std::pair<PassType, std::string>>{
           {PassType::Sound, "Sound"}, {PassType::Image, "Image"}, {PassType::Buffer, "Buffer B"},
           {PassType::Cubemap, "Cubemap A"}, {PassType::Buffer, "Buffer"}, {PassType::Common, "Common"},
           {PassType::Image, "Image 2"}, {PassType::Buffer, "Buffer A"}}) {
    RenderPass p;
    p.type = t;
    p.name = n;
    passes.push_back(p);
  }
  // Passes come out as Common, then buffers, cubemaps, images and sound, whatever order they
  // arrive in.
  sort_cfg_passes(passes);
  std::vector<std::string> names;
  for (auto& p : passes) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Common", "Buffer", "Buffer A", "Buffer B", "Cubemap A", "Image",
                                             "Image 2", "Sound"}));
}

TEST(Convert, MultipassRecordSurvivesBothWays) {
  Shader s = test::multipass_shader();
  Shader emptied = s;
  // The code is stripped before conversion, so in the round trip code reaches the config only
  // through add_pass_code, under each pass's resolved kind.
  for (auto& p : emptied.renderpass) p.code.clear();
  auto cfg = shader_cfg_from_shader(emptied);
  ASSERT_TRUE(cfg) << cfg.error().joined();
  for (const auto& p : s.renderpass) add_pass_code(*cfg, *pass_kind_of_render_pass(p), p.code);
  Shader back = shader_from_cfg(*cfg);
  ASSERT_EQ(back.renderpass.size(), s.renderpass.size());
  for (std::size_t i = 0; i < s.renderpass.size(); ++i) {
    // The fixture uses preset ids and paths, the kinds' own names and samplers that carry over.
    EXPECT_EQ(back.renderpass[i], s.renderpass[i]) << s.renderpass[i].name;
  }
  // The flags that shader_from_cfg derives match those stored in the fixture.
  EXPECT_EQ(back.flags, s.flags);
}

}  // namespace
}  // namespace lum::vitrine
