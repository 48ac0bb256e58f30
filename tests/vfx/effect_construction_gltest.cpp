// Building effects: the error table, the kinds of the custom inputs, unread buffers.
#include <gtest/gtest.h>

#include "src/util/log.hpp"
#include "tests/vfx/effect_fixture.hpp"
#include "tests/vfx/pass_gl.hpp"

namespace lum::vfx {
namespace {

using namespace testing;

// Adds nothing to test::GlTest; each test builds its effects in the context that fixture provides.
class EffectConstruction : public test::GlTest {};

// Writes vec4(1) everywhere, so any pass made from it reads back as white with full alpha, which
// the unread-buffer test relies on.
constexpr const char* plain = "void mainImage(out vec4 c, in vec2 f) { c = vec4(1); }\n";

// Each case must fail to build; when `chain` is set the whole error chain is compared, otherwise
// only the outermost text.
TEST_F(EffectConstruction, ErrorTable) {
  // A buffer pass with no outputs at all, which fails while its buffer id is parsed.
  RenderPass no_outputs = buffer_pass(0, plain);
  no_outputs.outputs.clear();
  // Gives a buffer pass the output id that cubemap_pass uses, so the buffer id lookup finds no
  // buffer asset for it.
  RenderPass cube_id_on_buffer = buffer_pass(0, plain);
  cube_id_on_buffer.outputs[0].id = "4dX3Rr";
  // Gives the cube-map pass the output id that image_pass uses, so the cube-map buffer id lookup
  // fails.
  RenderPass wrong_cube_id = cubemap_pass(plain);
  wrong_cube_id.outputs[0].id = "4dfGRr";
  // Declares channel 0 in both passes of the kind-disagreement case, so both declarations cover
  // the same input while one pass binds a cube map there and the other a keyboard.
  const std::string declares_0 = std::string("//! INPUT 0\n") + plain;
  struct Case {
    const char* name;
    std::vector<RenderPass> passes;
    std::vector<std::string> chain;  // empty: only the first text is checked
    // Compared only when `chain` is empty.
    std::string first;
  };
  const Case cases[] = {
      {"no image pass", {buffer_pass(0, plain)}, {}, "a shader needs exactly one image pass, this one has 0"},
      {"two image passes", {image_pass(plain), image_pass(plain)}, {}, "a shader needs exactly one image pass, this one has 2"},
      {"buffer without outputs",
       {image_pass(plain), no_outputs},
       {"parsing buffer id", "expected output id for pass `Buffer A`"},
       ""},
      {"cube id on a buffer",
       {image_pass(plain), cube_id_on_buffer},
       {"parsing buffer id", "asset id for pass (name: `Buffer A`, id `4dX3Rr`) not found"},
       ""},
      {"image id on a cube-map pass",
       {image_pass(plain), wrong_cube_id},
       {"parsing cubemap buffer id", "asset id for pass (name: `Cubemap A`, id `4dfGRr`) not found"},
       ""},
      {"pass that does not compile",
       {image_pass(plain), buffer_pass(1, "void mainImage(out vec4 c, in vec2 f) { c = nope; }")},
       {},
       "pass_code_to_program: Test (t) Buffer B"},
      {"malformed declaration",
       {image_pass(std::string("//! INPUT 9\n") + plain, {media_input(InputType::Keyboard, 0, "")})},
       {"//! INPUT", "iChannel 9 for input 0 out of range"},
       ""},
      {"declared channel without an input",
       {image_pass(std::string("//! INPUT 3\n") + plain, {media_input(InputType::Keyboard, 0, "")})},
       {"invalid pass input declaration. maybe no source assigned to iChannel?"},
       ""},
      {"buffer input of another id",
       {image_pass(plain, {{"nope", "/media/previz/x.png", InputType::Buffer, 0, sampler()}})},
       {"asset id for buffer (name: `/media/previz/x.png`, id `nope`) not found"},
       ""},
      {"passes disagree on an input's kind",
       {image_pass(declares_0, {cubemap_pass_input(0)}),
        buffer_pass(0, declares_0, {media_input(InputType::Keyboard, 0, "")})},
       {"pass `Image` doesn't agree with others if the shader input should be a cubemap. check input types assigned "
        "to `//! INPUT` iChannels."},
       ""},
      {"readers disagree on vflip",
       {image_pass(plain, {buffer_input(0, 0, Filter::Linear, true), buffer_input(1, 0, Filter::Linear, false)}),
        buffer_pass(0, plain)},
       {"pass `Buffer A` is read both flipped and not flipped; its readers must agree on vflip"},
       ""},
  };
  // One world serves every case and no asset is ever added to it, so the buffer input with id
  // "nope" resolves to nothing.
  RenderWorld world;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh capture per case keeps one case's compiler diagnostics apart from the next.
    CapturedStream diagnostics;
    EffectOptions options;
    options.diagnostics = diagnostics.get();
    // The label "Test (t)" and the 2x2 size reappear in the expected compile error
    // "pass_code_to_program: Test (t) Buffer B".
    const auto e = instantiate_effect("Test (t)", 2, 2, shader_of(c.passes), world.assets, options);
    // ASSERT rather than EXPECT, because e.error() below is only valid on a failed result.
    ASSERT_FALSE(e);
    if (!c.chain.empty()) {
      EXPECT_EQ(e.error().chain(), c.chain);
    } else {
      EXPECT_EQ(e.error().text(), c.first);
    }
  }
}

// Kinds come from the passes that declare a channel: a keyboard counts as Texture2D and the
// cube-map file counts as Cubemap, and the other two slots stay empty.
TEST_F(EffectConstruction, InputKindsComeFromTheDeclaringPasses) {
  RenderWorld world;
  // Registers the cube-map file up front so the cube-map input resolves and construction succeeds.
  world.assets.add_cubemap("/media/a/c.jpg", false, {});
  auto effect = build(shader_of({image_pass(std::string("//! INPUT 0, 2\n") + plain,
                                            {media_input(InputType::Keyboard, 0, ""),
                                             media_input(InputType::Cubemap, 2, "/media/a/c.jpg")}),
                                 buffer_pass(0, std::string("//! INPUT 1:0\n") + plain,
                                             {media_input(InputType::Keyboard, 1, "")})}),
                      world, 2, 2);
  EXPECT_EQ(effect.input_kinds,
            (std::array<std::optional<InputKind>, 4>{InputKind::Texture2D, InputKind::Cubemap, std::nullopt,
                                                      std::nullopt}));
  EXPECT_EQ(effect.passes[1].input_declarations[1], (InputDeclaration{2, true}));
}

// A buffer that no pass reads produces a warning in the log, yet it is still built and drawn.
TEST_F(EffectConstruction, UnreadBufferIsWarnedAboutAndStillRendered) {
  RenderWorld world;
  std::string log;
  // Capture covers only the build, and it is switched off before the assertions so later logging
  // goes elsewhere.
  log::set_capture(&log);
  auto effect = build(shader_of({image_pass(plain), buffer_pass(0, plain)}), world, 2, 2);
  log::set_capture(nullptr);
  EXPECT_NE(log.find("expect buffer used as input: 0:Buffer A\n"
                     "    [Buffer A: [None, None, None, None], Image: [None, None, None, None]]\n"
                     "    [Some(0), None]"),
            std::string::npos)
      << log;
  // Renders with no sources and an empty target; the buffer's texture still holds the white that
  // `plain` writes.
  ASSERT_TRUE(render_effect(effect, world.inputs(), {}, {}, faces(), false));
  EXPECT_EQ(test::read_texture(*effect.textures[0].texture_2d(1)).at(0, 0), (test::Rgba{1, 1, 1, 1}));
}

}  // namespace
}  // namespace lum::vfx
