// From a shader name to an Effect against the fake service on 127.0.0.1: the order of
// resolution, the retry, media loading and reuse in the store, unsafe media names.
#include <gtest/gtest.h>

#include <algorithm>

#include "src/asset/cache.hpp"
#include "src/asset/extract.hpp"
#include "src/util/log.hpp"
#include "src/vfx/effect_load.hpp"
#include "tests/asset/media_files.hpp"
#include "tests/support/service/fake_service.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/vfx/effect_fixture.hpp"
#include "tests/vfx/pass_gl.hpp"
#include "vitrine/json_writer.hpp"

namespace lum::vfx {
namespace {

using namespace testing;
namespace fs = std::filesystem;

test::FakeService& service = test::process_service();

constexpr const char* plain = "void mainImage(out vec4 c, in vec2 f) { c = vec4(0.5); }\n";

std::string as_string(const std::vector<std::byte>& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

class EffectLoad : public test::GlTest {
 protected:
  void SetUp() override {
    test::GlTest::SetUp();
    service.reset();
    ctx.cache_folder = dir / "cache";
    ctx.messages = messages.get();
  }
  void TearDown() override {
    log::set_capture(nullptr);
    test::GlTest::TearDown();
  }
  // Requests for a path, or for the download form.
  size_t requests(std::string_view path = "/shadertoy") const {
    const auto all = service.requests();
    return static_cast<size_t>(std::count_if(all.begin(), all.end(), [&](const auto& r) { return r.path == path; }));
  }
  Result<Effect> load(std::string_view name) { return instantiate_shader(ctx, assets, name, false, 2, 2, std::nullopt); }

  test::TempDir dir;
  asset::ShaderLoadContext ctx;
  asset::AssetManager assets;
  CapturedStream messages;
};

Shader named(std::string id, std::string name, std::vector<RenderPass> passes) {
  Shader s = shader_of(std::move(passes));
  s.info.id = std::move(id);
  s.info.name = std::move(name);
  return s;
}

TEST_F(EffectLoad, LocalOverrideThenCacheThenServiceWithOneRetry) {
  service.add_shader("abc123", vitrine::shader_to_json_pretty(named("abc123", "Served", {image_pass(plain)})));

  // A local shader folder overrides the id: no cache, no service.
  ctx.local_shaders["abc123"] = {named("abc123", "Local", {image_pass(plain)}), "extracted_shaders/abc123-local"};
  std::string log;
  log::set_capture(&log);
  ASSERT_TRUE(load("abc123"));
  EXPECT_NE(log.find("shader `abc123` overridden by local shader: extracted_shaders/abc123-local"), std::string::npos);
  EXPECT_EQ(requests(), 0u);
  EXPECT_FALSE(fs::exists(ctx.cache_folder / "abc123.json"));
  ctx.local_shaders.clear();

  // Not cached: downloaded once and stored; then read from the cache alone.
  ASSERT_TRUE(load("https://www.shadertoy.com/view/abc123/"));
  EXPECT_EQ(requests(), 1u);
  ASSERT_TRUE(fs::exists(ctx.cache_folder / "abc123.json"));
  ASSERT_TRUE(load("abc123"));
  EXPECT_EQ(requests(), 1u);
  EXPECT_EQ(messages.text(), "");

  // A broken cache file: the retry notice, then a download that rewrites it.
  test::write_file(ctx.cache_folder / "abc123.json", "[{\"ver\": ");
  ASSERT_TRUE(load("abc123"));
  EXPECT_EQ(requests(), 2u);
  EXPECT_EQ(messages.text(), "error: parse_json_shader: abc123. this was the 1. try. retrying...\n");
  EXPECT_NE(test::read_file(ctx.cache_folder / "abc123.json").find("Served"), std::string::npos);

  // A rebuild downloads again.
  ctx.first_build = false;
  ASSERT_TRUE(load("abc123"));
  EXPECT_EQ(requests(), 3u);
}

// An image pass that paints `value`.
RenderPass paint(float value) {
  return image_pass(fmt::format("void mainImage(out vec4 c, in vec2 f) {{ c = vec4({}); }}\n", value));
}

TEST_F(EffectLoad, AnExistingPathWinsOverOverrideAndCache) {
  // A shader folder named like the id, in the working folder.
  ASSERT_TRUE(asset::extract_shader(named("abc123", "On disk", {paint(0.25f)}), dir / "out", false));
  ASSERT_FALSE(fs::is_empty(dir / "out"));
  fs::rename(fs::directory_iterator(dir / "out")->path(), dir / "abc123");
  struct InFolder {
    fs::path before = fs::current_path();
    explicit InFolder(const fs::path& p) { fs::current_path(p); }
    ~InFolder() { fs::current_path(before); }
  } in_folder(dir.path());
  ctx.local_shaders["abc123"] = {named("abc123", "Local", {paint(0.5f)}), "elsewhere"};
  ASSERT_TRUE(asset::store_shader_entry(ctx.cache_folder, "abc123", named("abc123", "Cached", {paint(0.75f)})));

  RenderWorld world;
  const auto target = rgba32f_target(2, 2);
  const auto shown = [&](std::string_view name) {
    auto effect = load(name);
    EXPECT_TRUE(effect) << effect.error().joined();
    return effect ? render_frame(*effect, world, target).at(0, 0)[0] : -1.f;
  };
  EXPECT_EQ(shown("abc123"), 0.25f);
  fs::remove_all(dir / "abc123");
  EXPECT_EQ(shown("abc123"), 0.5f);
  ctx.local_shaders.clear();
  EXPECT_EQ(shown("abc123"), 0.75f);
  EXPECT_EQ(requests(), 0u);
}

TEST_F(EffectLoad, FailedDownloads) {
  // First build during an outage: both attempts fail and the second error is the result.
  service.answer("POST", "/shadertoy", test::Answer{503, {}, "down"});
  const auto missing = load("zzz999");
  ASSERT_FALSE(missing);
  EXPECT_EQ(requests(), 2u);
  EXPECT_TRUE(messages.text().starts_with("error: fetch_json_shader(zzz999). this was the 1. try. retrying...\n"))
      << messages.text();
  EXPECT_EQ(missing.error().text(), "fetch_json_shader(zzz999)");

  // A rebuild that cannot download keeps the session on the cached record.
  test::write_file(ctx.cache_folder / "zzz999.json",
                   vitrine::shader_list_to_json_pretty(named("zzz999", "Cached", {image_pass(plain)})));
  ctx.first_build = false;
  std::string log;
  log::set_capture(&log);
  ASSERT_TRUE(load("zzz999"));
  EXPECT_NE(log.find("using the cached copy"), std::string::npos) << log;

  // Names that are neither paths nor ids.
  const auto bad = load("abc-123");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().joined(), "invalid shader id/url or non-existent path: abc-123");
}

TEST_F(EffectLoad, ConstructionErrorsNameTheShaderAndItsLabel) {
  service.add_shader("Bad1", vitrine::shader_to_json_pretty(
                                 named("Bad1", "Broken", {image_pass("void mainImage(out vec4 c, in vec2 f) { x; }")})));
  for (const bool aliased : {false, true}) {
    ctx.shaders = {{"zeta", "Bad1"}, {"other", "x"}};
    if (!aliased) ctx.shaders.clear();
    const auto e = load("Bad1");
    ASSERT_FALSE(e);
    ASSERT_GE(e.error().chain().size(), 2u);
    EXPECT_EQ(e.error().chain()[0], "instantiating shader failed: Bad1");
    EXPECT_EQ(e.error().chain()[1], aliased ? "pass_code_to_program: zeta (Bad1) Image"
                                            : "pass_code_to_program: Broken (Bad1) Image");
  }
}

TEST_F(EffectLoad, MediaAreFetchedOnceAndReusedFromTheStore) {
  const std::string tex = "aaaa.png", cube = "cccc.png", vol = "vvvv.bin";
  service.add_media(tex, as_string(test::solid_png(2, 2, {255, 0, 0, 255})));
  service.add_media(std::string(asset::london_media_path.substr(9)), as_string(test::solid_png(2, 2, {0, 0, 255, 255})));
  service.add_media(cube, as_string(test::solid_png(2, 2, {0, 255, 0, 255})));
  for (int i = 1; i < 6; ++i)
    service.add_media(fmt::format("cccc_{}.png", i), as_string(test::solid_png(2, 2, {0, uint8_t(i * 40), 0, 255})));
  service.add_media(vol, as_string(test::volume_file(1, 1, 1, 1, 0, {std::byte{7}})));

  const auto in = [](InputType t, int ch, const std::string& name, bool vflip) {
    return media_input(t, ch, "/media/a/" + name, vflip);
  };
  service.add_shader(
      "Med1", vitrine::shader_to_json_pretty(named(
                  "Med1", "Media",
                  {image_pass(plain, {in(InputType::Texture, 0, tex, false), in(InputType::Texture, 1, tex, false),
                                      in(InputType::Cubemap, 2, cube, false), in(InputType::Volume, 3, vol, false)}),
                   buffer_pass(0, plain,
                               {in(InputType::Texture, 0, tex, true), in(InputType::Cubemap, 1, cube, true),
                                media_input(InputType::Video, 2, "/media/a/whatever.webm", false),
                                cubemap_pass_input(3)})})));
  std::string log;
  log::set_capture(&log);
  ASSERT_TRUE(load("Med1"));
  // The texture twice with one vflip and once with the other: two entries, one download.
  EXPECT_EQ(assets.texture_count(), 3u);  // tex, tex flipped, London
  EXPECT_EQ(requests("/media/a/" + tex), 1u);
  EXPECT_TRUE(assets.find_texture("/media/a/" + tex, true));
  EXPECT_TRUE(assets.find_texture(asset::london_media_path, false));
  EXPECT_EQ(requests("/media/a/whatever.webm"), 0u);
  // The cube map once, with the vflip of its first use, and a warning for the other.
  EXPECT_EQ(assets.cubemap_count(), 1u);
  EXPECT_FALSE(assets.cubemap(0).vflip);
  EXPECT_EQ(requests("/media/a/cccc_5.png"), 1u);
  EXPECT_NE(log.find("same cubemap `/media/a/cccc.png` occurs multiple times as input with different vflip setting! "
                     "setting of first instance (`vflip:false`) will be used for all instances!"),
            std::string::npos)
      << log;
  EXPECT_EQ(assets.volume_count(), 1u);

  // A rebuild reuses everything in the store; nothing is fetched or added again.
  ctx.first_build = false;
  service.clear_requests();
  ASSERT_TRUE(load("Med1"));
  EXPECT_EQ(assets.texture_count(), 3u);
  EXPECT_EQ(assets.cubemap_count(), 1u);
  EXPECT_EQ(assets.volume_count(), 1u);
  EXPECT_EQ(service.requests().size(), 1u);  // the record only
}

TEST_F(EffectLoad, UnsafeMediaNamesAreRefusedBeforeAnyRequest) {
  const char* paths[] = {"/media/a/../secret.png", "/media/a/sub/x.png", "/media/x.png", "/media/a/",
                         "/media/a/.hidden.png", "https://example.com/x.png", "/media/a/..png"};
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    service.clear_requests();
    ctx.local_shaders["Evil1"] = {named("Evil1", "Evil", {image_pass(plain, {media_input(InputType::Texture, 0, path)})}),
                                  "here"};
    const auto e = load("Evil1");
    ASSERT_FALSE(e);
    EXPECT_NE(e.error().joined().find(path), std::string::npos) << e.error().joined();
    EXPECT_EQ(service.requests().size(), 0u);
  }
  // A cube map whose name has no extension cannot name its faces.
  ctx.local_shaders["Evil1"] = {
      named("Evil1", "Evil", {image_pass(plain, {media_input(InputType::Cubemap, 0, "/media/a/noext")})}), "here"};
  const auto e = load("Evil1");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().joined(), "cubemap `/media/a/noext` has no file extension, so its faces cannot be named");
  EXPECT_EQ(assets.texture_count() + assets.cubemap_count(), 0u);
}

}  // namespace
}  // namespace lum::vfx
