// Passes compiled and drawn on Mesa: uniforms, parameters, the view programs, cube
// faces, diagnostics, version fallback and the reserved-word retry.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "src/platform/gl/framebuffer.hpp"
#include "src/util/log.hpp"
#include "src/vfx/compile.hpp"
#include "src/vfx/pass_program.hpp"
#include "tests/vfx/pass_gl.hpp"

namespace lum::vfx {
namespace {

using gl::NamedUniform;
using gl::Vec3;
using gl::Vec4;
using test::Rgba;
using testing::CapturedStream;
using testing::draw;

// Builds one pass of a shader named Sea through pass_code_to_program. The pass name is chosen from
// its type, so errors read "Sea Image", "Sea Buffer A" or "Sea Cube A", and compiler diagnostics
// go to this test's own captured stream.
class PassProgram : public test::GlTest {
 protected:
  Result<PassPrograms> build(PassType type, std::string code, std::string common = "",
                             std::optional<bool> output_cubemap = std::nullopt, bool alpha = true,
                             std::vector<ChannelInput> inputs = {}) {
    PassRecord pass{type == PassType::Image ? "Image" : type == PassType::Buffer ? "Buffer A" : "Cube A", type,
                    std::move(code), std::move(inputs), {}};
    // The options are passed by position: whether the output is a cube map, whether the layer
    // keeps alpha, a flag left false here, and the diagnostics stream.
    return pass_code_to_program("Sea", pass, common, {output_cubemap, alpha, false, diagnostics.get()});
  }
  CapturedStream diagnostics;
};

// The service's uniforms of one draw, with distinct values.
std::vector<NamedUniform> frame_uniforms(float w, float h) {
  // No two values are equal, so a uniform that lands in the wrong column shows up. The four
  // iChannelResolution entries are set one by one, and the shader below reads them both as an
  // array and under these names.
  return {{"iResolution", Vec3{w, h, 1.f}},
          {"iTime", 2.5f},
          {"iChannelTime", gl::FloatArray{{2.5f, 2.5f, 2.5f, 2.5f}}},
          {"iMouse", Vec4{10.f, 20.f, -3.f, -4.f}},
          {"iDate", Vec4{2020.f, 6.f, 1.f, 0.f}},
          {"iSampleRate", 44100.f},
          {"iFrame", 7},
          {"iTimeDelta", 0.125f},
          {"iFrameRate", 60.f},
          {"iChannelResolution0", Vec3{1.f, 2.f, 3.f}},
          {"iChannelResolution1", Vec3{4.f, 5.f, 6.f}},
          {"iChannelResolution2", Vec3{7.f, 8.f, 9.f}},
          {"iChannelResolution3", Vec3{10.f, 11.f, 12.f}},
          {"internal_vflip", false},
          {"uRenderMode", -1}};
}

// Each column of an 8 x 1 target packs a different group of uniforms into its colour, chosen by
// the pixel's integer x. Column 7 samples a one-texel texture (0.25, 0.5, 0.75, 1) and adds
// iChannelResolution0.x = 1 to alpha, giving 2.
TEST_F(PassProgram, ImagePassSeesEveryUniformOfThePrelude) {
  auto p = build(PassType::Image, R"(
void mainImage(out vec4 c, in vec2 f) {
  int col = int(f.x);
  if (col == 0) c = vec4(iResolution, iTime);
  else if (col == 1) c = iMouse;
  else if (col == 2) c = iDate;
  else if (col == 3) c = vec4(iSampleRate, float(iFrame), iTimeDelta, iFrameRate);
  else if (col == 4) c = vec4(iChannelTime[0], iChannelTime[1], iChannelTime[2], iChannelTime[3]);
  else if (col == 5) c = vec4(iChannelResolution[0], iChannelResolution[1].x);
  else if (col == 6) c = vec4(iChannelResolution[2].xy, iChannelResolution[3].yz);
  else c = texture(iChannel0, vec2(0.5)) + vec4(0., 0., 0., iChannelResolution0.x);
}
)");
  ASSERT_TRUE(p) << p.error().joined();
  // The code defines no mainVR, and neither view program exists.
  EXPECT_FALSE(p->m_main_equi_program);
  EXPECT_FALSE(p->m_main_vr_program);
  const std::vector<float> texel = {0.25f, 0.5f, 0.75f, 1.f};
  // A float texture, so the sampled texel comes back exactly and EXPECT_EQ can compare it.
  auto tex = LUM_ASSERT_OK(gl::Texture2D::create(1, 1, gl::TextureFormat::Rgba32F, gl::Mipmaps::One));
  ASSERT_TRUE(tex.upload(0, gl::PixelFormat::Rgba, gl::PixelType::F32, std::as_bytes(std::span(texel))));

  auto target = test::RenderTarget::create(8, 1);
  target.bind();
  auto uniforms = frame_uniforms(8, 1);
  uniforms.push_back({"iChannel0", gl::TextureRef{&tex, nullptr}});
  draw(p->m_main_program, uniforms);
  const auto img = target.read();
  // Column 6 takes xy of entry 2 and yz of entry 3, hence (7, 8, 11, 12).
  const Rgba want[] = {{8, 1, 1, 2.5f},         {10, 20, -3, -4},   {2020, 6, 1, 0},   {44100, 7, 0.125f, 60},
                       {2.5f, 2.5f, 2.5f, 2.5f}, {1, 2, 3, 4},      {7, 8, 11, 12},    {0.25f, 0.5f, 0.75f, 2}};
  for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(img.at(x, 0), want[x]) << "column " << x;
}

// The defaults land in params in declaration order, while the drawn values come from the uniforms
// set by name. That is why 0.75 and 0.5 appear instead of 0.25 and -1.
TEST_F(PassProgram, ParamsAreUniformsSetByName) {
  auto p = build(PassType::Image,
                 "float gain = 0.25; //! PARAM\n"
                 "float bias = -1.0; //! PARAM\n"
                 "void mainImage(out vec4 c, in vec2 f) { c = vec4(gain, bias, 0., 1.); }\n",
                 "", std::nullopt, false);
  ASSERT_TRUE(p) << p.error().joined();
  ASSERT_EQ(p->params, (std::vector<PassParam>{{"gain", 0.25f}, {"bias", -1.f}}));
  auto target = test::RenderTarget::create(2, 2);
  target.bind();
  draw(p->m_main_program, {{"gain", 0.75f}, {"bias", 0.5f}});
  EXPECT_EQ(target.read().at(1, 1), (Rgba{0.75f, 0.5f, 0.f, 1.f}));
}

TEST_F(PassProgram, ImageOfALayerWithoutAlphaIsOpaque) {
  for (bool alpha : {false, true}) {
    auto p = build(PassType::Image, "void mainImage(out vec4 c, in vec2 f) { c = vec4(0.5); }\n", "", std::nullopt,
                   alpha);
    ASSERT_TRUE(p) << p.error().joined();
    auto target = test::RenderTarget::create(1, 1);
    target.bind();
    draw(p->m_main_program, {});
    EXPECT_EQ(target.read().at(0, 0)[3], alpha ? 0.5f : 1.f);
  }
}

using Dir = std::array<double, 3>;

Dir normalized(Dir v) {
  const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return {v[0] / n, v[1] / n, v[2] / n};
}

// The views of the VR block, worked out on the CPU with an identity view matrix.
Rgba expected_view(int render_mode, int stereo, double fx, double fy, double w, double h, double fov, double half_ipd) {
  // Mode 1 is equirectangular: x spans a full turn of longitude, negated, and y spans latitude
  // from -pi/2 to pi/2. Otherwise the perspective ray keeps pixels square by dividing both axes by
  // h. For w = 8 and h = 4, the first pixel centre x = 0.5 gives (1 - 8) / 4 = -1.75.
  const auto ray = [&](double x, double y) -> Dir {
    if (render_mode == 1) {
      const double theta = (x / w) * -std::numbers::pi * 2., phi = (y / h * 2. - 1.) * 0.5 * std::numbers::pi;
      return {std::cos(phi) * std::sin(theta), std::sin(phi), std::cos(phi) * std::cos(theta)};
    }
    return normalized({(2. * x - w) / h, (2. * y - h) / h, -1. / std::tan(fov * 0.5)});
  };
  // The eye offset is perpendicular to the ray in the horizontal plane and half_ipd long. The two
  // eyes use it with opposite signs.
  const auto eye = [&](const Dir& d) -> Dir {
    const Dir c = normalized({d[2], 0., -d[0]});  // cross((0, 1, 0), d)
    return {c[0] * half_ipd, c[1] * half_ipd, c[2] * half_ipd};
  };
  // mainVR below writes rd + 10 * ro.
  const auto shade = [](const Dir& ro, const Dir& rd) -> Rgba {
    return {float(rd[0] + 10 * ro[0]), float(rd[1] + 10 * ro[1]), float(rd[2] + 10 * ro[2]), 1.f};
  };
  // Stereo 0 has no eye offset. Mode 1 splits the target into lower and upper halves, modes 2 and
  // 3 into left and right halves with 3 swapping the eyes, and mode 4 draws both eyes over the
  // whole target.
  double sign = 1.;
  switch (stereo) {
    case 0: return shade({0, 0, 0}, ray(fx, fy));
    case 1: {
      const bool first = fy < h / 2.;
      // Each half is stretched back to full height: with h = 4, fy = 2.5 lies in the upper half
      // and becomes (2.5 - 2) * 2 = 1.
      fy = (fy - (first ? 0. : h / 2.)) * 2.;
      sign = first ? -1. : 1.;
      break;
    }
    case 2:
    case 3: {
      const bool first = fx < w / 2.;
      fx = (fx - (first ? 0. : w / 2.)) * 2.;
      sign = (first ? 1. : -1.) * (stereo == 3 ? -1. : 1.);
      break;
    }
    case 4: {
      const Dir d = ray(fx, fy), e = eye(d);
      const Rgba left = shade(e, d), right = shade({-e[0], -e[1], -e[2]}, d);
      // Red comes from the eye at +e, and green, blue and alpha from the eye at -e.
      return {left[0], right[1], right[2], right[3]};
    }
  }
  const Dir d = ray(fx, fy), e = eye(d);
  return shade({e[0] * sign, e[1] * sign, e[2] * sign}, d);
}

// mainImage writes 9 everywhere, so a pixel from the plain path cannot pass for a view. mainVR's
// colour carries the ray direction plus the eye offset scaled by 10.
constexpr std::string_view vr_code = R"(
void mainImage(out vec4 c, in vec2 f) { c = vec4(9.); }
void mainVR(out vec4 c, in vec2 f, in vec3 ro, in vec3 rd) { c = vec4(rd + 10. * ro, 1.); }
)";

// One equirectangular program serves both render modes and all five stereo modes through uniforms.
// uView0..2 form the identity matrix the CPU model assumes, and every pixel is compared at its
// centre, x + 0.5, y + 0.5.
TEST_F(PassProgram, MainVrDrawsThePerspectiveEquirectangularAndStereoViews) {
  auto p = build(PassType::Image, std::string(vr_code), "", true);
  ASSERT_TRUE(p) << p.error().joined();
  ASSERT_TRUE(p->m_main_equi_program);
  ASSERT_TRUE(p->m_main_vr_program);
  const float w = 8, h = 4, fov = 1.5f, half_ipd = 0.25f;
  auto target = test::RenderTarget::create(8, 4);
  for (int mode : {0, 1})
    for (int stereo : {0, 1, 2, 3, 4}) {
      target.bind();
      draw(*p->m_main_equi_program,
           {{"iResolution", Vec3{w, h, 1.f}}, {"uRenderMode", mode}, {"uStereoMode", stereo},
            {"uFovRad", fov}, {"uHalfIpd", half_ipd}, {"uView0", Vec3{1, 0, 0}}, {"uView1", Vec3{0, 1, 0}},
            {"uView2", Vec3{0, 0, 1}}});
      const auto img = target.read();
      for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
          const Rgba want = expected_view(mode, stereo, x + 0.5, y + 0.5, w, h, fov, half_ipd);
          ASSERT_TRUE(test::near(img.at(x, y), want, 1e-4f))
              << "mode " << mode << " stereo " << stereo << " at " << x << "," << y << ": "
              << test::to_string(img.at(x, y)) << " want " << test::to_string(want);
        }
    }
  // Without a cube-map output the equi program is the plain one.
  auto flat = build(PassType::Image, std::string(vr_code), "", false);
  ASSERT_TRUE(flat) << flat.error().joined();
  target.bind();
  // Drawn with no uniforms, it still gives mainImage's 9 in every channel.
  draw(*flat->m_main_equi_program, {});
  EXPECT_EQ(target.read().at(3, 2), (Rgba{9, 9, 9, 9}));
}

// Draws a ray-footer program into one face and checks the ray through each pixel.
void expect_face_rays(const gl::Program& program, gl::CubeFace face, std::array<Vec3, 4> corners) {
  constexpr uint32_t s = 4;
  auto cube = LUM_ASSERT_OK(gl::TextureCube::create(s, gl::TextureFormat::Rgba32F, gl::Mipmaps::One));
  auto fb = gl::Framebuffer::create();
  ASSERT_TRUE(fb.attach(cube, face, 0));
  fb.bind();
  fb.clear(0, 0, 0, 1);
  // The uniforms describe the face: render mode -2, its viewport and the four corner directions.
  draw(program, {{"iResolution", Vec3{s, s, 1}}, {"uRenderMode", -2}, {"unViewport", Vec4{0, 0, s, s}},
                 {"unCorners0", corners[0]}, {"unCorners1", corners[1]}, {"unCorners2", corners[2]},
                 {"unCorners3", corners[3]}});
  const auto img = test::read_cube_face(cube, face);
  for (uint32_t y = 0; y < s; ++y)
    for (uint32_t x = 0; x < s; ++x) {
      // Expected ray: interpolate corners 0 to 1 along u on one edge and 3 to 2 on the other,
      // blend the two by v, then normalise, with corner 0 at u = v = 0. For s = 4 the first pixel
      // uses u = v = 0.125.
      const double u = (x + 0.5) / s, v = (y + 0.5) / s;
      Dir d;
      for (int i = 0; i < 3; ++i) {
        const double a = corners[0][i] + (corners[1][i] - corners[0][i]) * u;
        const double b = corners[3][i] + (corners[2][i] - corners[3][i]) * u;
        d[i] = a + (b - a) * v;
      }
      d = normalized(d);
      const Rgba want{float(d[0]), float(d[1]), float(d[2]), 1.f};
      ASSERT_TRUE(test::near(img.at(x, y), want, 1e-5f)) << x << "," << y << ": " << test::to_string(img.at(x, y));
    }
}

// One helper checks both programs, the cube pass on +X and mainVR's program on -Z. Each expects
// the colour to equal the normalised direction, which holds only if the ray origin drawn is zero.
TEST_F(PassProgram, CubemapPassAndVrProgramDrawCubeFaces) {
  auto cubemap = build(PassType::Cubemap,
                       "void mainCubemap(out vec4 c, in vec2 f, in vec3 ro, in vec3 rd) { c = vec4(rd + ro, 1.); }\n");
  ASSERT_TRUE(cubemap) << cubemap.error().joined();
  expect_face_rays(cubemap->m_main_program, gl::CubeFace::PositiveX,
                   {Vec3{1, -1, 1}, Vec3{1, -1, -1}, Vec3{1, 1, -1}, Vec3{1, 1, 1}});

  // The cube-map output flag is left unset, and the VR program is still built.
  auto vr = build(PassType::Image, std::string(vr_code));
  ASSERT_TRUE(vr) << vr.error().joined();
  ASSERT_TRUE(vr->m_main_vr_program);
  expect_face_rays(*vr->m_main_vr_program, gl::CubeFace::NegativeZ,
                   {Vec3{-1, -1, -1}, Vec3{1, -1, -1}, Vec3{1, 1, -1}, Vec3{-1, 1, -1}});
}

TEST_F(PassProgram, BrokenPassesPointIntoTheirSegment) {
  struct Case {
    const char* what;
    PassType type;
    std::string common, code;
    std::string location;  // " --> <file>:<line>:1" and the line shown
    std::string shown;
    std::string pass;
  };
  const Case cases[] = {
      {"pass code", PassType::Image, "", "float gain = 1.0; //! PARAM\nvoid mainImage(out vec4 c, in vec2 f) {\n  c = nope;\n}\n",
       " --> Sea Image:3:1", "3 |   c = nope;", "Image"},
      {"common code", PassType::Image, "float ok() { return 1.; }\nfloat bad() { return missing_fn(); }\n",
       "void mainImage(out vec4 c, in vec2 f) { c = vec4(ok()); }\n", " --> Sea Common:2:1",
       "2 | float bad() { return missing_fn(); }", "Image"},
      {"footer", PassType::Cubemap, "", "void notMainCubemap() {}\n", " --> Sea Footer:", "mainCubemap(color, rel_coord, ro, rd);",
       "Cube A"},
  };
  for (const Case& c : cases) {
    CapturedStream out;
    PassRecord pass{c.pass, c.type, c.code, {}, {}};
    auto p = pass_code_to_program("Sea", pass, c.common, {std::nullopt, true, false, out.get()});
    ASSERT_FALSE(p) << c.what;
    EXPECT_EQ(p.error().text(), "pass_code_to_program: Sea " + c.pass) << c.what;
    EXPECT_EQ(p.error().causes(),
              std::vector<std::string>{"fragment shader compilation failed for pass `" + c.pass + "` of shader `Sea`"})
        << c.what;
    const std::string text = out.text();
    EXPECT_NE(text.find("error: "), std::string::npos) << c.what << "\n" << text;
    EXPECT_NE(text.find(c.location), std::string::npos) << c.what << "\n" << text;
    EXPECT_NE(text.find(c.shown), std::string::npos) << c.what << "\n" << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << "no colour off a terminal";
  }
}

// Errors raised while assembling the source are wrapped in the same pass context. A bad PARAM adds
// the expected form as a middle step, and a channel input numbered 4 is refused. Neither reaches
// the driver, so the shared diagnostics stay empty.
TEST_F(PassProgram, AssemblyErrorsCarryThePassContext) {
  auto bad_param = build(PassType::Image, "float x = 1.0f; //! PARAM\nvoid mainImage(out vec4 c, in vec2 f) {}\n");
  ASSERT_FALSE(bad_param);
  EXPECT_EQ(bad_param.error().chain(),
            (std::vector<std::string>{"pass_code_to_program: Sea Image", "float <param_name> = <default_value>; //! PARAM",
                                      "invalid param decl: float x = 1.0f; //! PARAM"}));
  auto bad_channel = build(PassType::Buffer, "void mainImage(out vec4 c, in vec2 f) {}\n", "", std::nullopt, true,
                           {{4, ChannelType::Texture2D}});
  ASSERT_FALSE(bad_channel);
  EXPECT_EQ(bad_channel.error().text(), "pass_code_to_program: Sea Buffer A");
  EXPECT_EQ(diagnostics.text(), "");
}

TEST_F(PassProgram, HeaderErrorsPointAtTheHeaderLine) {
  // The header's driver lines count from its "#line 1 0", two lines into its text.
  const std::string header = "\n#line 1 0\nfloat a = 1.0;\nfloat b = undefined_y;\n";
  CapturedStream out;
  const CompileContext ctx{"Sea", "Image", header, "", "", out.get()};
  // A header is compiled on its own here, with empty common and pass code.
  auto r = compile_pass_program(ctx, assemble_source(header, "", ""), plain_footer("", "mainImage", ""));
  ASSERT_FALSE(r);
  const std::string text = out.text();
  EXPECT_NE(text.find(" --> Sea Header:4:1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("4 | float b = undefined_y;"), std::string::npos) << text;
}

// Red carries __VERSION__, so it shows the version the compile settled on: 430 by default, 420
// when buffer is a variable name, and 330 when sample is. The failed attempts at higher versions
// print nothing.
TEST_F(PassProgram, OlderGlslVersionsAreTriedInTurn) {
  struct Case {
    const char* code;
    float version;
  };
  // `buffer` became a keyword in 4.30, `sample` in 4.00.
  for (const Case& c : {Case{"float v = float(__VERSION__);", 430.f}, Case{"float buffer = float(__VERSION__);", 420.f},
                        Case{"float sample = float(__VERSION__);", 330.f}}) {
    // Takes the variable name between "float " and the next space: v, buffer or sample.
    const std::string var = std::string(c.code).substr(6, std::string(c.code).find(' ', 6) - 6);
    auto p = build(PassType::Buffer, std::string(c.code) + "\nvoid mainImage(out vec4 o, in vec2 f) { o = vec4(" + var +
                                         "); }\n");
    ASSERT_TRUE(p) << c.code << ": " << p.error().joined();
    auto target = test::RenderTarget::create(1, 1);
    target.bind();
    draw(p->m_main_program, {});
    EXPECT_EQ(target.read().at(0, 0)[0], c.version) << c.code;
  }
  EXPECT_EQ(diagnostics.text(), "");
}

// Routes log output into text while alive and detaches on destruction, so the capture never
// outlives the string it writes to.
class CapturedLog {
 public:
  CapturedLog() { log::set_capture(&text); }
  ~CapturedLog() { log::set_capture(nullptr); }
  std::string text;
};

// input is renamed to not_input, while inputs, which only contains it, is left alone. The retry is
// logged, and the first attempt's driver error still reaches the diagnostics.
TEST_F(PassProgram, ReservedWordsAreRenamedOnce) {
  CapturedLog log;
  const std::string code =
      "float input = 0.25;\n"
      "float inputs = 0.5;\n"
      "void mainImage(out vec4 c, in vec2 f) { c = vec4(input, inputs, 0., 1.); }\n"
      "void mainVR(out vec4 c, in vec2 f, in vec3 ro, in vec3 rd) { c = vec4(input); }\n";
  auto p = build(PassType::Image, code, "", true);
  ASSERT_TRUE(p) << p.error().joined();
  // The view programs are built from the renamed source too.
  EXPECT_TRUE(p->m_main_equi_program);
  EXPECT_TRUE(p->m_main_vr_program);
  EXPECT_NE(log.text.find("shader source contains invalid identifier `input` which is a reserved word. retrying with "
                          "automatic replacement `not_input`:"),
            std::string::npos)
      << log.text;
  EXPECT_NE(log.text.find("automatic replacement worked, shader was compiled successfully. but it's better to not "
                          "use reserved words for identifiers in shaders!"),
            std::string::npos)
      << log.text;
  // The renamed program draws the values the source meant: 0.25 and 0.5.
  auto target = test::RenderTarget::create(1, 1);
  target.bind();
  draw(p->m_main_program, {});
  EXPECT_EQ(target.read().at(0, 0), (Rgba{0.25f, 0.5f, 0.f, 1.f}));
  // The diagnostic of the first attempt was printed.
  EXPECT_NE(diagnostics.text().find("illegal use of reserved word `input'"), std::string::npos) << diagnostics.text();

  // A second reserved word is not renamed.
  auto twice = build(PassType::Image,
                     "float input = 1.;\nfloat output = 2.;\nvoid mainImage(out vec4 c, in vec2 f) { c = vec4(input + output); }\n");
  // With output as a second reserved word, the single retry still fails, and the error says so.
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().causes(), std::vector<std::string>{"automatic replacement failed. try replacing it manually!"});
}

// The retry returns the source it finally compiled: the header unchanged, and the pass code with
// input replaced by not_input.
TEST_F(PassProgram, SourceWithReservedWordRetryComesBack) {
  const std::string header = LUM_ASSERT_OK(assemble_header(PassType::Buffer, {}));
  const std::string code = "float input = 1.;\nvoid mainImage(out vec4 c, in vec2 f) { c = vec4(input); }\n";
  const CompileContext ctx{"Sea", "Buffer A", header, "", code, diagnostics.get()};
  auto r = compile_with_reserved_word_retry(ctx, assemble_source(header, "", code), plain_footer("", "mainImage", ""));
  ASSERT_TRUE(r) << r.error().joined();
  EXPECT_EQ(r->source, assemble_source(header, "", "float not_input = 1.;\nvoid mainImage(out vec4 c, in vec2 f) { c = vec4(not_input); }\n"));
}

}  // namespace
}  // namespace lum::vfx
