// Assembled fragment sources, compared with reviewed golden files.
// LUM_UPDATE_GOLDEN=1 rewrites the files from the current output (review the diff).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "src/vfx/params.hpp"
#include "src/vfx/source_assembly.hpp"
#include "tests/support/temp_dir.hpp"

namespace lum::vfx {
namespace {

// Built from the LUM_SOURCE_DIR macro, so the golden files are found in the source tree whatever
// the working directory of the test run is.
const std::filesystem::path golden_dir = std::filesystem::path(LUM_SOURCE_DIR) / "tests/vfx/golden";

// Compares `text` with the golden file `name`. When LUM_UPDATE_GOLDEN is exactly "1", it writes
// `text` to the file and skips the comparison, so that run cannot fail on a difference. Any other
// value, including "true", compares.
void expect_golden(const std::string& name, const std::string& text) {
  const auto path = golden_dir / name;
  if (const char* u = std::getenv("LUM_UPDATE_GOLDEN"); u && std::string_view(u) == "1") {
    test::write_file(path, text);
    return;
  }
  // ASSERT in a void helper returns from the helper only. The calling test keeps running, with
  // this failure recorded.
  ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing; run with LUM_UPDATE_GOLDEN=1 and review it";
  EXPECT_EQ(text, test::read_file(path)) << "differs from " << path;
}

// One assembled program text per pass output. `main` is always set. `equi` and `vr` are set only
// when pass_footers returned a footer for them.
struct Programs {
  std::string main;
  std::optional<std::string> equi, vr;
};

// The texts compilation would see at one version: version line, source, footer.
Programs assemble(PassType type, const std::vector<ChannelInput>& inputs, std::string_view common,
                  std::string_view code, std::optional<bool> output_cubemap, bool alpha) {
  // The parsed `lines->code` is what the source and the footer choice both see, so the CRLF and
  // `//! PARAM` handling in parse_param_lines is part of what the goldens lock down.
  const auto lines = parse_param_lines(code);
  EXPECT_TRUE(lines) << lines.error().joined();
  const auto header = assemble_header(type, inputs);
  EXPECT_TRUE(header) << header.error().joined();
  // The version line is prepended only here. Neither assemble_header nor assemble_source output is
  // expected to carry one.
  const std::string source = "#version 430\n" + assemble_source(*header, common, lines->code);
  const PassFooters f = pass_footers(type, lines->code, output_cubemap, alpha);
  // All three programs share the same header and source prefix and differ only in the appended
  // footer.
  Programs p{source + f.main, std::nullopt, std::nullopt};
  if (f.equi) p.equi = source + *f.equi;
  if (f.vr) p.vr = source + *f.vr;
  return p;
}

constexpr std::string_view common_code = "float sat(float x) { return clamp(x, 0., 1.); }\n";

TEST(SourceAssembly, ImagePassWithACubemapChannel) {
  // Exercises CRLF input, a PARAM line and a non-zero cubemap channel in one golden. Without an
  // output cubemap setting, no view programs are expected.
  const auto p = assemble(PassType::Image, {{2, ChannelType::Cubemap}}, common_code,
                          "float gain = 0.5; //! PARAM\r\n"
                          "void mainImage(out vec4 c, in vec2 f) {\r\n"
                          "  c = texture(iChannel2, vec3(f, 1.)) * gain;\r\n"
                          "}",
                          std::nullopt, false);
  expect_golden("image_cubemap_channel.main.glsl", p.main);
  EXPECT_FALSE(p.equi);
  EXPECT_FALSE(p.vr);
}

TEST(SourceAssembly, BufferPass) {
  // The mainVR text sits in a comment and the output is a cubemap. The buffer pass still gets no
  // VR program, so pass type wins over both.
  const auto p = assemble(PassType::Buffer, {{1, ChannelType::Volume}, {0, ChannelType::Texture2D}}, "",
                          "void mainImage(out vec4 c, in vec2 f) { c = vec4(f, 0., 1.); }\n"
                          "// void mainVR(out vec4 c, vec2 f, vec3 ro, vec3 rd) {}\n",
                          true, false);
  expect_golden("buffer.main.glsl", p.main);
  // Buffers never get the view programs, nor forced alpha.
  EXPECT_FALSE(p.vr);
}

TEST(SourceAssembly, CubemapPass) {
  const auto p = assemble(PassType::Cubemap, {}, common_code,
                          "void mainCubemap(out vec4 c, in vec2 f, in vec3 ro, in vec3 rd) { c = vec4(rd, 1.); }\n",
                          std::nullopt, false);
  expect_golden("cubemap.main.glsl", p.main);
}

TEST(SourceAssembly, VrImagePassForACubemapOutput) {
  // A cube output, a real mainVR and alpha kept together yield all three programs. Each one is
  // pinned by its own golden file.
  const auto p = assemble(PassType::Image, {{0, ChannelType::Texture2D}}, "",
                          "void mainImage(out vec4 c, in vec2 f) { c = vec4(1.); }\n"
                          "void mainVR(out vec4 c, in vec2 f, in vec3 ro, in vec3 rd) { c = vec4(rd, 0.5); }\n",
                          true, true);
  expect_golden("vr_image.main.glsl", p.main);
  ASSERT_TRUE(p.equi);
  expect_golden("vr_image.equi.glsl", *p.equi);
  ASSERT_TRUE(p.vr);
  expect_golden("vr_image.vr.glsl", *p.vr);
}

TEST(SourceAssembly, WhichProgramsAPassGets) {
  struct Case {
    const char* what;
    PassType type;
    std::string_view code;
    std::optional<bool> output_cubemap;
    bool equi, equi_is_vr, vr;
  };
  // The mainVR detection is textual: up to two blanks before "(" count, three do not, and a
  // comment mention counts. Equi appears whenever an Image pass has an output setting, and is
  // driven by mainVR only for a cube output with a mention. VR follows the mention for Image
  // passes only.
  const Case cases[] = {
      {"no output", PassType::Image, "void mainVR(", std::nullopt, false, false, true},
      {"2D output", PassType::Image, "void mainVR (", false, true, false, true},
      {"cube output with mainVR", PassType::Image, "void mainVR  (", true, true, true, true},
      {"cube output without mainVR", PassType::Image, "void mainImage(", true, true, false, false},
      {"mainVR only in a comment", PassType::Image, "// mainVR(", std::nullopt, false, false, true},
      {"three blanks are not a mention", PassType::Image, "mainVR   (", true, true, false, false},
      {"buffer with mainVR", PassType::Buffer, "void mainVR(", std::nullopt, false, false, false},
      {"cubemap pass", PassType::Cubemap, "void mainVR(", std::nullopt, false, false, false},
  };
  for (const Case& c : cases) {
    const PassFooters f = pass_footers(c.type, c.code, c.output_cubemap, true);
    EXPECT_EQ(f.equi.has_value(), c.equi) << c.what;
    if (f.equi) {
      // The equi footer calls `_mainImageEqui(color` exactly in the cases marked equi_is_vr. Here
      // that is the single cube-output case that also mentions mainVR.
      EXPECT_EQ(f.equi->find("_mainImageEqui(color") != std::string::npos, c.equi_is_vr) << c.what;
    }
    EXPECT_EQ(f.vr.has_value(), c.vr) << c.what;
    if (f.vr) {
      // The VR footer must pass the colour, the relative coordinate and the ray origin and
      // direction to mainVR, in that order.
      EXPECT_NE(f.vr->find("    mainVR(color, rel_coord, ro, rd);\n"), std::string::npos) << c.what;
    }
  }
}

TEST(SourceAssembly, OnlyImagePassesOfLayersWithoutAlphaAreMadeOpaque) {
  for (PassType type : {PassType::Image, PassType::Buffer, PassType::Cubemap})
    for (bool alpha : {false, true}) {
      // A cube output plus a mainVR mention gives an Image pass every footer, so all three are
      // checked for the forced alpha line.
      const PassFooters f = pass_footers(type, "mainVR(", true, alpha);
      // Of the six combinations only Image with alpha false expects `color.w = 1.0`. Buffer and
      // Cubemap never get it, whatever alpha is.
      const bool opaque = type == PassType::Image && !alpha;
      EXPECT_EQ(f.main.find("    color.w = 1.0;\n") != std::string::npos, opaque);
      if (f.equi) {
        EXPECT_EQ(f.equi->find("    color.w = 1.0;\n") != std::string::npos, opaque);
      }
      if (f.vr) {
        EXPECT_EQ(f.vr->find("    color.w = 1.0;\n") != std::string::npos, opaque);
      }
    }
}

TEST(SourceAssembly, ChannelDeclarations) {
  const std::string struct2 =
      "uniform samplerCube iChannel2;\nuniform struct {\n  samplerCube sampler;\n  vec3 size;\n  float time;\n"
      "  int loaded;\n}iCh2;\n";
  const auto image = assemble_header(PassType::Image, {{2, ChannelType::Cubemap}});
  ASSERT_TRUE(image);
  // Image passes declare each channel as a sampler plus a struct named iChN. Explicit inputs come
  // first, then the undeclared channels 0, 1 and 3 as sampler2D in ascending order. This gives at2
  // < at0 < at3.
  const size_t at2 = image->find(struct2), at0 = image->find("uniform sampler2D iChannel0;\nuniform struct {"),
               at3 = image->find("uniform sampler2D iChannel3;\nuniform struct {");
  EXPECT_NE(at2, std::string::npos);
  EXPECT_LT(at2, at0);
  EXPECT_LT(at0, at3);

  const auto buffer = assemble_header(PassType::Buffer, {{2, ChannelType::Cubemap}});
  ASSERT_TRUE(buffer);
  // Buffer passes get bare sampler uniforms with no struct at all.
  EXPECT_EQ(buffer->find("struct"), std::string::npos);
  // The exact buffer header: channel 2 from the input, then 0, 1 and 3, then the mainImage
  // prototype and three blank lines.
  EXPECT_NE(buffer->find("uniform samplerCube iChannel2;\nuniform sampler2D iChannel0;\nuniform sampler2D "
                         "iChannel1;\nuniform sampler2D iChannel3;\nvoid mainImage(out vec4 c, in vec2 f);\n\n\n\n"),
            std::string::npos);

  // Two inputs on one channel: declared once, as the last one (whose binding is used).
  const auto twice = assemble_header(PassType::Buffer, {{1, ChannelType::Texture2D}, {1, ChannelType::Volume}});
  ASSERT_TRUE(twice);
  // With two inputs on channel 1, the later Volume input decides the sampler type, and the earlier
  // Texture2D leaves no declaration.
  EXPECT_NE(twice->find("uniform sampler3D iChannel1;\nuniform sampler2D iChannel0;"), std::string::npos);
  EXPECT_EQ(twice->find("sampler2D iChannel1"), std::string::npos);

  // Channel numbers outside 0..3 make assemble_header fail instead of producing a header.
  for (int bad : {-1, 4})
    EXPECT_FALSE(assemble_header(PassType::Image, {{bad, ChannelType::Texture2D}})) << bad;
}

}  // namespace
}  // namespace lum::vfx
