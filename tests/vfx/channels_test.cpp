// Channel bindings of a pass: what each input type samples, samplers, the last input
// on a channel, and the pass order with its buffer ids.
#include <gtest/gtest.h>

#include "src/vfx/channels.hpp"
#include "src/vfx/effect.hpp"

namespace lum::vfx {
namespace {

using vitrine::Filter;
using vitrine::Input;
using vitrine::InputType;
using vitrine::PassType;
using vitrine::RenderPass;
using Kind = PassInputKind::Kind;

// Builds a sampler with the given filter, wrap and vflip, the sRGB flag off and format "byte".
// That makes the channel-0 defaults Linear, no flip and Repeat.
vitrine::Sampler smp(Filter f = Filter::Linear, bool vflip = false, vitrine::Wrap w = vitrine::Wrap::Repeat) {
  return {f, w, vflip, false, "byte"};
}

// Nearest maps to a mipmapped min filter, so uses_mipmaps is true for it and false for Linear.
// Clamp becomes ClampToEdge, and vflip carries through.
TEST(ChannelSampler, FilterTable) {
  EXPECT_EQ(channel_sampler(smp(Filter::Linear)),
            (ChannelSampler{gl::MinFilter::Linear, gl::MagFilter::Linear, gl::Wrap::Repeat, false}));
  EXPECT_EQ(channel_sampler(smp(Filter::Nearest, true, vitrine::Wrap::Clamp)),
            (ChannelSampler{gl::MinFilter::NearestMipmapLinear, gl::MagFilter::Nearest, gl::Wrap::ClampToEdge, true}));
  EXPECT_EQ(channel_sampler(smp(Filter::Mipmap)),
            (ChannelSampler{gl::MinFilter::LinearMipmapLinear, gl::MagFilter::Linear, gl::Wrap::Repeat, false}));
  EXPECT_FALSE(channel_sampler(smp(Filter::Linear)).uses_mipmaps());
  EXPECT_TRUE(channel_sampler(smp(Filter::Nearest)).uses_mipmaps());
}

class Bindings : public ::testing::Test {
 protected:
  // The same texture path is added twice, once without and once with vflip, so lookups by path and
  // vflip give entries 0 and 1. london_media_path, flipped, is entry 2, which is where the flipped
  // Video and Webcam inputs bind.
  Bindings() {
    assets.add_texture("/media/a/t.png", false, {});
    assets.add_texture("/media/a/t.png", true, {});
    assets.add_texture(std::string(london_media_path), true, {});
    assets.add_cubemap("/media/a/c.jpg", false, {});
    assets.add_volume("/media/a/v.bin", {});
    assets.add_volume("/media/a/v.bin", {});
  }
  Result<ChannelBindings> bind(std::vector<Input> inputs) {
    // The inputs are wrapped in an Image pass with output "4dfGRr" and bound against the fixture's
    // id tables and assets.
    RenderPass pass{PassType::Image, "Image", "", std::move(inputs), {{"4dfGRr", 0}}, "", {}};
    return bind_channels(pass, buffer_ids, cubemap_ids, assets);
  }
  asset::AssetManager assets;
  // Positions: Buffer B, Buffer B (a second one), Cubemap A, Image.
  std::vector<std::optional<uint8_t>> buffer_ids{1, 1, std::nullopt, std::nullopt};
  std::vector<std::optional<uint8_t>> cubemap_ids{std::nullopt, std::nullopt, 0, std::nullopt};
};

// A Texture's index depends on its vflip. A Music input bound to midi_music_path becomes Midi, and
// any other Music path becomes Audio. A buffer id with no matching pass leaves the channel empty
// without failing.
TEST_F(Bindings, EachInputTypeBindsItsSource) {
  struct Case {
    Input input;
    std::optional<PassInputKind> bound;
  };
  const Case cases[] = {
      {{"XsXGR8", "", InputType::Buffer, 0, smp()}, PassInputKind{Kind::Buffer, 0}},
      {{"4sXGR8", "", InputType::Buffer, 0, smp()}, std::nullopt},  // no Buffer C
      {{"x", "/media/a/t.png", InputType::Texture, 0, smp(Filter::Linear, true)}, PassInputKind{Kind::Texture, 1}},
      {{"x", "/media/a/t.png", InputType::Texture, 0, smp()}, PassInputKind{Kind::Texture, 0}},
      {{"x", "/anything.webm", InputType::Video, 0, smp(Filter::Linear, true)}, PassInputKind{Kind::Texture, 2}},
      {{"x", "", InputType::Webcam, 0, smp(Filter::Linear, true)}, PassInputKind{Kind::Texture, 2}},
      {{"x", std::string(midi_music_path), InputType::Music, 0, smp()}, PassInputKind{Kind::Midi, 0}},
      {{"x", "/media/a/other.mp3", InputType::Music, 0, smp()}, PassInputKind{Kind::Audio, 0}},
      {{"x", "", InputType::Mic, 0, smp()}, PassInputKind{Kind::Audio, 0}},
      {{"x", "https://x/y", InputType::Musicstream, 0, smp()}, PassInputKind{Kind::Audio, 0}},
      {{"x", "", InputType::Keyboard, 0, smp()}, PassInputKind{Kind::Kbd, 0}},
      {{"4dX3Rr", "", InputType::Cubemap, 0, smp()}, PassInputKind{Kind::CubemapBuffer, 2}},
      // A cube map is found whatever its vflip.
      {{"x", "/media/a/c.jpg", InputType::Cubemap, 0, smp(Filter::Linear, true)}, PassInputKind{Kind::CubemapPreset, 0}},
      {{"x", "/media/a/v.bin", InputType::Volume, 0, smp()}, PassInputKind{Kind::Volume, 0}},
  };
  for (const Case& c : cases) {
    // Failures are labelled with the input type and path.
    SCOPED_TRACE(fmt::format("{} {}", vitrine::name_of(c.input.type), c.input.filepath));
    const auto b = bind({c.input});
    ASSERT_TRUE(b) << b.error().joined();
    // A nullopt expectation means binding succeeds but channel 0 stays empty.
    if (!c.bound) {
      EXPECT_FALSE((*b)[0]);
      continue;
    }
    ASSERT_TRUE((*b)[0]);
    EXPECT_EQ((*b)[0]->input, *c.bound);
    // The bound sampler is derived from the input's sampler by channel_sampler.
    EXPECT_EQ((*b)[0]->sampler, channel_sampler(c.input.sampler));
  }
}

TEST_F(Bindings, TheLastInputOnAChannelWinsAndAnEmptyOneClearsIt) {
  // On channel 1, Mic replaces Keyboard and brings its Nearest sampler. On channel 3, Keyboard is
  // followed by a buffer id that has no pass here, which leaves the channel empty.
  const auto b = bind({{"x", "", InputType::Keyboard, 1, smp()},
                       {"x", "", InputType::Mic, 1, smp(Filter::Nearest)},
                       {"x", "", InputType::Keyboard, 3, smp()},
                       {"XdfGR8", "", InputType::Buffer, 3, smp()}});
  ASSERT_TRUE(b);
  EXPECT_FALSE((*b)[0]);
  EXPECT_EQ((*b)[1], (ChannelBinding{{Kind::Audio, 0}, channel_sampler(smp(Filter::Nearest))}));
  EXPECT_FALSE((*b)[3]);
}

// Refused: an unknown buffer id, channels outside 0..3 (negative ones included), an sRGB sampler,
// and any internal format other than "byte".
TEST_F(Bindings, Refusals) {
  struct Case {
    Input input;
    const char* error;
  };
  const Case cases[] = {
      {{"4dX3Rr", "/media/previz/cubemap00.png", InputType::Buffer, 0, smp()},
       "asset id for buffer (name: `/media/previz/cubemap00.png`, id `4dX3Rr`) not found"},
      {{"x", "", InputType::Keyboard, 4, smp()}, "channel 4 of input `x` out of range (0..3)"},
      {{"x", "", InputType::Keyboard, -1, smp()}, "channel -1 of input `x` out of range (0..3)"},
      {{"x", "", InputType::Keyboard, 0, {Filter::Linear, vitrine::Wrap::Clamp, false, true, "byte"}},
       "input `x` asks for an sRGB sampler, which is not supported"},
      {{"x", "", InputType::Keyboard, 0, {Filter::Linear, vitrine::Wrap::Clamp, false, false, "float"}},
       "input `x` asks for internal format `float`, only `byte` is supported"},
  };
  for (const Case& c : cases) {
    const auto b = bind({c.input});
    ASSERT_FALSE(b) << c.error;
    EXPECT_EQ(b.error().joined(), c.error);
  }
}

TEST_F(Bindings, MissingMediaIsABrokenInvariant) {
  // A texture that was never added to the assets ends the process with a message containing
  // "fetched".
  EXPECT_DEATH((void)bind({{"x", "/media/a/missing.png", InputType::Texture, 0, smp()}}), "fetched");
  // Textures are found by path and vflip together.
  EXPECT_DEATH((void)bind({{"x", "", InputType::Video, 0, smp()}}), "fetched");
}

// Builds a pass with no inputs, and adds an output only when out_id is non-empty.
RenderPass pass(PassType t, std::string name, std::string out_id = "") {
  RenderPass p{t, std::move(name), "", {}, {}, "", {}};
  if (!out_id.empty()) p.outputs.push_back({out_id, 0});
  return p;
}

// Sorts by kind in the order Sound, Buffer, Cubemap, Image, Common. Buffers are ordered by name,
// so "Buffer" comes before "Buffer A".
TEST(PassOrder, SortsByKindThenNameStably) {
  std::vector<RenderPass> passes = {pass(PassType::Image, "Image"),     pass(PassType::Buffer, "Buffer B"),
                                    pass(PassType::Common, "Common 1"), pass(PassType::Cubemap, "Cubemap A"),
                                    pass(PassType::Buffer, "Buffer A"), pass(PassType::Sound, "Sound"),
                                    pass(PassType::Common, "Common 0"), pass(PassType::Buffer, "Buffer")};
  sort_passes(passes);
  std::vector<std::string> names;
  for (const auto& p : passes) names.push_back(p.name);
  // Common passes keep their record order whatever their names.
  EXPECT_EQ(names, (std::vector<std::string>{"Sound", "Buffer", "Buffer A", "Buffer B", "Cubemap A", "Image",
                                             "Common 1", "Common 0"}));
}

TEST(PassOrder, BufferAndCubemapIds) {
  const std::vector<RenderPass> sorted = {pass(PassType::Sound, "Sound"), pass(PassType::Buffer, "Buffer A", "XdfGR8"),
                                          pass(PassType::Cubemap, "Cubemap A", "4dX3Rr"),
                                          pass(PassType::Image, "Image", "4dfGRr"), pass(PassType::Common, "Common")};
  // Takes the sorted list, with the passes' output ids determining the entries.
  const auto buffers = parse_buffer_ids(sorted);
  ASSERT_TRUE(buffers);
  EXPECT_EQ(*buffers, (std::vector<std::optional<uint8_t>>{3, std::nullopt, std::nullopt}));
  const auto cubes = parse_cubemap_buffer_ids(sorted);
  ASSERT_TRUE(cubes);
  EXPECT_EQ(*cubes, (std::vector<std::optional<uint8_t>>{std::nullopt, 0, std::nullopt}));

  struct Case {
    std::vector<RenderPass> passes;
    std::vector<std::string> chain;
  };
  // Each error chain lists the outer context first and then the cause. A pass with no output
  // fails, and so does an output id its kind does not know.
  const Case cases[] = {
      {{pass(PassType::Buffer, "Buffer A")}, {"parsing buffer id", "expected output id for pass `Buffer A`"}},
      {{pass(PassType::Buffer, "Buffer A", "4dX3Rr")},
       {"parsing buffer id", "asset id for pass (name: `Buffer A`, id `4dX3Rr`) not found"}},
      {{pass(PassType::Cubemap, "Cubemap A")}, {"parsing cubemap buffer id", "expected output id for pass `Cubemap A`"}},
      {{pass(PassType::Cubemap, "Cubemap A", "4dXGR8")},
       {"parsing cubemap buffer id", "asset id for pass (name: `Cubemap A`, id `4dXGR8`) not found"}},
  };
  for (const Case& c : cases) {
    const auto b = parse_buffer_ids(c.passes);
    const auto cm = parse_cubemap_buffer_ids(c.passes);
    // Only the parse that matches the pass's kind is checked; the other result is not looked at.
    const Error& e = c.passes[0].type == PassType::Buffer ? b.error() : cm.error();
    EXPECT_EQ(e.chain(), c.chain);
  }
}

}  // namespace
}  // namespace lum::vfx
