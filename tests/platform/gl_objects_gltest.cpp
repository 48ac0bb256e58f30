// The GL object layer on a real (software) context: storage, levels, ownership,
// uniforms and a real draw. CTest runs these a second time on a 4.3 context without
// direct state access, where objects are edited through bindings.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "src/platform/gl/buffer.hpp"
#include "src/platform/gl/framebuffer.hpp"
#include "src/platform/gl/program.hpp"
#include "src/platform/gl/sampler.hpp"
#include "src/platform/gl/texture_2d.hpp"
#include "src/platform/gl/texture_3d.hpp"
#include "src/platform/gl/texture_cube.hpp"
#include "src/platform/gl/vertex_array.hpp"
#include "tests/support/gl/headless_gl.hpp"

namespace lum::platform::gl {
namespace {

using test::GlTest;
using test::Rgba;

// Binds the texture on the active unit with the target that matches its kind. It then reads the
// immutable level count from GL itself rather than from the object, and unbinds afterwards.
GLint immutable_levels(const Texture& t) {
  const GLenum target = t.kind() == TextureKind::Cube    ? GL_TEXTURE_CUBE_MAP
                        : t.kind() == TextureKind::Tex3D ? GL_TEXTURE_3D
                                                         : GL_TEXTURE_2D;
  GLint n = 0;
  glBindTexture(target, t.id());
  glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_LEVELS, &n);
  glBindTexture(target, 0);
  return n;
}

// Views a vector's storage as raw bytes for uploads; the vector must outlive the span.
template <class T>
std::span<const std::byte> bytes_of(const std::vector<T>& v) {
  return std::as_bytes(std::span(v));
}

class GlObjects : public GlTest {};

TEST_F(GlObjects, TexturesHaveTheirTrueLevelCount) {
  struct Case {
    uint32_t w, h;
    Mipmaps mips;
    uint32_t levels;
  };
  // A full chain has floor(log2(max(w, h))) + 1 levels. 256 gives 9, 3x5 gives 2 + 1 = 3, and
  // 1280x720 gives 10 + 1 = 11 since 1024 <= 1280 < 2048. Mipmaps::One always gives 1.
  for (const Case& c : {Case{1, 1, Mipmaps::Full, 1}, Case{256, 1, Mipmaps::Full, 9}, Case{3, 5, Mipmaps::Full, 3},
                        Case{1280, 720, Mipmaps::Full, 11}, Case{1280, 720, Mipmaps::One, 1}}) {
    auto t = LUM_ASSERT_OK(Texture2D::create(c.w, c.h, TextureFormat::Rgba32F, c.mips));
    EXPECT_EQ(t.levels(), c.levels) << c.w << "x" << c.h;
    EXPECT_EQ(immutable_levels(t), static_cast<GLint>(c.levels)) << c.w << "x" << c.h;
  }
  // The cube of 1280 also gives 11. The 32x16x8 volume follows its largest side: log2 32 + 1 = 6.
  auto cube = LUM_ASSERT_OK(TextureCube::create(1280, TextureFormat::Rgba32F, Mipmaps::Full));
  EXPECT_EQ(cube.levels(), 11u);
  EXPECT_EQ(immutable_levels(cube), 11);
  auto vol = LUM_ASSERT_OK(Texture3D::create(32, 16, 8, TextureFormat::R8, Mipmaps::Full));
  EXPECT_EQ(vol.levels(), 6u);
  EXPECT_EQ(immutable_levels(vol), 6);
}

TEST_F(GlObjects, BadSizesAndUploadsAreErrorsNotGlErrors) {
  // Each bad input must be refused by the layer with a returned error before GL is called. The
  // cases are a zero size, a width of 1 << 20, data one byte short of 4*4*4, level 1 of a
  // one-level texture, and attaching that missing level.
  EXPECT_FALSE(Texture2D::create(0, 4, TextureFormat::Rgba8, Mipmaps::One));
  EXPECT_FALSE(Texture2D::create(1u << 20, 4, TextureFormat::Rgba8, Mipmaps::One));
  EXPECT_FALSE(TextureCube::create(0, TextureFormat::Rgba8, Mipmaps::One));
  auto t = LUM_ASSERT_OK(Texture2D::create(4, 4, TextureFormat::Rgba8, Mipmaps::One));
  const std::vector<uint8_t> short_data(4 * 4 * 4 - 1);
  EXPECT_FALSE(t.upload(0, PixelFormat::Rgba, PixelType::U8, bytes_of(short_data)));
  const std::vector<uint8_t> data(4 * 4 * 4);
  EXPECT_FALSE(t.upload(1, PixelFormat::Rgba, PixelType::U8, bytes_of(data)));
  EXPECT_TRUE(t.upload(0, PixelFormat::Rgba, PixelType::U8, bytes_of(data)));
  auto fb = Framebuffer::create();
  EXPECT_FALSE(fb.attach(t, 1));
}

// A moved-from texture reports not created, and so does a default-constructed buffer.
// Move-assigning into the buffer takes over the name. Leaving the scope must delete each of the
// three names.
TEST_F(GlObjects, OwnershipMovesAndDestructionDeletes) {
  GLuint tex_id = 0, buf_id = 0, fb_id = 0;
  {
    auto a = LUM_ASSERT_OK(Texture2D::create(2, 2, TextureFormat::Rgba8, Mipmaps::One));
    tex_id = a.id();
    Texture2D b = std::move(a);
    EXPECT_FALSE(a.created());
    EXPECT_EQ(b.id(), tex_id);
    auto buf = LUM_ASSERT_OK(Buffer::create(BufferKind::Vertex, 16, BufferUsage::Static));
    buf_id = buf.id();
    Buffer other;
    EXPECT_FALSE(other.created());
    other = std::move(buf);
    auto fb = Framebuffer::create();
    fb_id = fb.id();
    EXPECT_TRUE(glIsTexture(tex_id));
  }
  // glIsTexture, glIsBuffer and glIsFramebuffer report false once a name has been deleted.
  EXPECT_FALSE(glIsTexture(tex_id));
  EXPECT_FALSE(glIsBuffer(buf_id));
  EXPECT_FALSE(glIsFramebuffer(fb_id));
}

TEST_F(GlObjects, UploadsReadBackPerKind) {
  std::vector<float> px(2 * 2 * 4);
  // Every value i/16 is an exact binary fraction, so exact float equality holds after the round
  // trip.
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<float>(i) / 16.0f;
  auto t = LUM_ASSERT_OK(Texture2D::create(2, 2, TextureFormat::Rgba32F, Mipmaps::One));
  ASSERT_TRUE(t.upload(0, PixelFormat::Rgba, PixelType::F32, bytes_of(px)));
  EXPECT_EQ(test::read_texture(t).data, px);

  auto cube = LUM_ASSERT_OK(TextureCube::create(2, TextureFormat::Rgba32F, Mipmaps::One));
  ASSERT_TRUE(cube.upload_face(CubeFace::NegativeY, 0, PixelFormat::Rgba, PixelType::F32, bytes_of(px)));
  EXPECT_EQ(test::read_cube_face(cube, CubeFace::NegativeY).data, px);

  // Pixel-pack read-back through a framebuffer over the 2D texture.
  auto fb = Framebuffer::create();
  ASSERT_TRUE(fb.attach(t, 0));
  // 16 floats at 4 bytes each make a 64-byte pack buffer.
  auto pack = LUM_ASSERT_OK(Buffer::create(BufferKind::PixelPack, px.size() * 4, BufferUsage::Stream));
  ASSERT_TRUE(fb.read_pixels_into(pack, 0, 0, 0, 2, 2, PixelFormat::Rgba, PixelType::F32));
  std::vector<float> back(px.size());
  ASSERT_TRUE(pack.read(0, std::as_writable_bytes(std::span(back))));
  EXPECT_EQ(back, px);
  // Starting at offset 4 leaves 60 bytes for a 64-byte read, so the call is refused.
  EXPECT_FALSE(fb.read_pixels_into(pack, 4, 0, 0, 2, 2, PixelFormat::Rgba, PixelType::F32));
}

// Passes location 0 straight through as clip-space x and y.
constexpr std::string_view vertex_src = R"(#version 430
layout(location = 0) in vec2 position;
void main() { gl_Position = vec4(position, 0., 1.); }
)";

TEST_F(GlObjects, ProgramErrorsTellTheStage) {
  // The error kind names the failing stage, and the log carries the compiler's message.
  auto bad_fs = Program::from_glsl(vertex_src, "#version 430\nvoid main() { undefined_thing(); }\n");
  ASSERT_FALSE(bad_fs);
  EXPECT_EQ(bad_fs.error().kind, ProgramError::Kind::FragmentCompile);
  EXPECT_NE(bad_fs.error().log.find("undefined_thing"), std::string::npos) << bad_fs.error().log;

  auto bad_vs = Program::from_glsl("#version 430\nvoid main() { nope }\n", "#version 430\nvoid main() {}\n");
  ASSERT_FALSE(bad_vs);
  EXPECT_EQ(bad_vs.error().kind, ProgramError::Kind::VertexCompile);

  // Compiles alone, fails to link: the fragment stage calls a function nobody defines.
  auto bad_link = Program::from_glsl(vertex_src, "#version 430\nvec4 f();\nout vec4 o;\nvoid main() { o = f(); }\n");
  ASSERT_FALSE(bad_link);
  EXPECT_EQ(bad_link.error().kind, ProgramError::Kind::Link);
}

// A quad over the whole target and a program that shows its uniforms.
struct Quad {
  Buffer vertices, indices;
  VertexArray vao;
  static Quad make() {
    Quad q;
    // Indices 1, 2, 0, 3 give the strip (-1,1), (1,1), (-1,-1), (1,-1), which covers the whole
    // clip square. A stride of 8 bytes holds two floats, read as attribute 0 at offset 0.
    const float v[] = {-1, -1, -1, 1, 1, 1, 1, -1};
    const uint8_t i[] = {1, 2, 0, 3};
    q.vertices = Buffer::create(BufferKind::Vertex, sizeof v, BufferUsage::Static, std::as_bytes(std::span(v))).value();
    q.indices = Buffer::create(BufferKind::Index, sizeof i, BufferUsage::Static, std::as_bytes(std::span(i))).value();
    q.vao = VertexArray::create();
    q.vao.set_vertex_buffer(q.vertices, 8);
    q.vao.set_float_attribute(0, 2, 0);
    q.vao.set_index_buffer(q.indices, IndexType::U8);
    return q;
  }
  void draw() const { vao.draw(Primitive::TriangleStrip, 4); }
};

constexpr std::string_view uniforms_fs = R"(#version 430
uniform float k;
uniform vec3 tint;
uniform float weights[4];
uniform sampler2D tex;
uniform samplerCube unused_cube;
uniform sampler2D unused_2d;
out vec4 o;
void main() {
  vec4 t = texture(tex, vec2(0.25, 0.25));
  // The unset samplers are read too (unbound units give 0 in x): they must not share
  // a unit with `tex`.
  vec4 u = texture(unused_cube, vec3(1., 0., 0.)) + texture(unused_2d, vec2(0.5));
  o = vec4(k * tint.x + weights[3] + u.x, t.g, tint.z, 1.0);
}
)";

TEST_F(GlObjects, UniformsByNameAndLocationDrawAsSet) {
  auto prog = Program::from_glsl(vertex_src, uniforms_fs);
  ASSERT_TRUE(prog) << prog.error().describe();
  // The array is found both by its bare name and by "weights[0]".
  for (const char* name : {"k", "tint", "weights", "weights[0]", "tex", "unused_cube", "unused_2d"})
    EXPECT_NE(prog->uniform(name), nullptr) << name;
  EXPECT_EQ(prog->uniform("absent"), nullptr);
  EXPECT_EQ(prog->uniform("weights")->array_size, 4);

  // Undeclared names are ignored, wrong types are errors.
  EXPECT_TRUE(prog->set("absent", 1.0f));
  EXPECT_FALSE(prog->set("k", 1));
  EXPECT_FALSE(prog->set("tint", Vec4{1, 2, 3, 4}));
  EXPECT_FALSE(prog->set("weights", FloatArray{{1, 2, 3, 4, 5}}));

  std::vector<float> texels(2 * 2 * 4, 0.5f);
  auto tex = LUM_ASSERT_OK(Texture2D::create(2, 2, TextureFormat::Rgba32F, Mipmaps::One));
  ASSERT_TRUE(tex.upload(0, PixelFormat::Rgba, PixelType::F32, bytes_of(texels)));
  // Nearest filtering with clamping makes the sample exactly the uploaded 0.5.
  const Sampler nearest = Sampler::create({MinFilter::Nearest, MagFilter::Nearest, Wrap::ClampToEdge});

  auto target = test::RenderTarget::create(4, 4);
  const Quad quad = Quad::make();
  target.bind();
  prog->use();
  // Expected colour: red = k * tint.x + weights[3] + u.x = 0.5 * 0.5 + 0.125 + 0 = 0.375, and
  // green is the 0.5 texel. Blue starts at 0.75 from this list, then becomes 0.25 through set_at,
  // so the later write by location wins. "not_declared" is ignored.
  const NamedUniform list[] = {{"k", 0.5f},
                               {"tint", Vec3{0.5f, 0.f, 0.75f}},
                               {"weights", FloatArray{{0.f, 0.f, 0.f, 0.125f}}},
                               {"tex", TextureRef{&tex, &nearest}},
                               {"not_declared", 3.0f}};
  ASSERT_TRUE(prog->apply(list));
  ASSERT_TRUE(prog->set_at(prog->uniform("tint")->location, Vec3{0.5f, 0.f, 0.25f}));
  quad.draw();
  const auto img = target.read();
  // Every pixel of the 4x4 target must match, which shows the quad covers it all.
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x)
      EXPECT_TRUE(test::near(img.at(x, y), Rgba{0.375f, 0.5f, 0.25f, 1.f})) << test::to_string(img.at(x, y));

  // A cube map handed to a 2D sampler is refused before it reaches GL.
  auto cube = LUM_ASSERT_OK(TextureCube::create(2, TextureFormat::Rgba32F, Mipmaps::One));
  // The cube is refused because "tex" is declared sampler2D.
  const NamedUniform wrong[] = {{"tex", TextureRef{&cube, nullptr}}};
  EXPECT_FALSE(prog->apply(wrong));
}

// Every edit the layer makes leaves the bindings the renderer set up as they were: the
// active unit and its textures, the vertex array with its index buffer, both
// framebuffer targets and the buffer targets.
TEST_F(GlObjects, EditsLeaveTheRenderersBindingsAlone) {
  // Snapshots each binding by name, so a mismatch in the comparison shows which one changed.
  const auto seen = [] {
    std::map<std::string, GLint> b;
    for (const auto& [name, what] : std::initializer_list<std::pair<const char*, GLenum>>{
             {"active unit", GL_ACTIVE_TEXTURE},
             {"2D", GL_TEXTURE_BINDING_2D},
             {"cube", GL_TEXTURE_BINDING_CUBE_MAP},
             {"3D", GL_TEXTURE_BINDING_3D},
             {"vertex array", GL_VERTEX_ARRAY_BINDING},
             {"index buffer", GL_ELEMENT_ARRAY_BUFFER_BINDING},
             {"array buffer", GL_ARRAY_BUFFER_BINDING},
             {"copy-write buffer", GL_COPY_WRITE_BUFFER_BINDING},
             {"pack buffer", GL_PIXEL_PACK_BUFFER_BINDING},
             {"draw framebuffer", GL_DRAW_FRAMEBUFFER_BINDING},
             {"read framebuffer", GL_READ_FRAMEBUFFER_BINDING}})
      glGetIntegerv(what, &b[name]);
    return b;
  };

  // What a renderer has bound mid-frame.
  const Quad quad = Quad::make();
  auto bound_2d = LUM_ASSERT_OK(Texture2D::create(2, 2, TextureFormat::Rgba8, Mipmaps::One));
  auto bound_cube = LUM_ASSERT_OK(TextureCube::create(2, TextureFormat::Rgba8, Mipmaps::One));
  auto bound_3d = LUM_ASSERT_OK(Texture3D::create(2, 2, 2, TextureFormat::R8, Mipmaps::One));
  auto draw_target = test::RenderTarget::create(4, 4);
  auto read_target = test::RenderTarget::create(4, 4);
  auto other = LUM_ASSERT_OK(Buffer::create(BufferKind::Vertex, 16, BufferUsage::Static));
  // Unit 3 rather than 0 lets a change of active unit, or a rebind on it, show up in the snapshot.
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_2D, bound_2d.id());
  glBindTexture(GL_TEXTURE_CUBE_MAP, bound_cube.id());
  glBindTexture(GL_TEXTURE_3D, bound_3d.id());
  glBindVertexArray(quad.vao.id());
  glBindBuffer(GL_ARRAY_BUFFER, quad.vertices.id());
  glBindBuffer(GL_COPY_WRITE_BUFFER, other.id());
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_target.framebuffer.id());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, read_target.framebuffer.id());
  const auto before = seen();

  const std::vector<uint8_t> rgba(4 * 4 * 4, 200), red(4 * 4 * 4, 100);
  auto t = LUM_ASSERT_OK(Texture2D::create(4, 4, TextureFormat::Rgba8, Mipmaps::Full));
  ASSERT_TRUE(t.upload(0, PixelFormat::Rgba, PixelType::U8, bytes_of(rgba)));
  t.generate_mipmaps();
  t.bind_unit(5);
  auto cube = LUM_ASSERT_OK(TextureCube::create(4, TextureFormat::Rgba8, Mipmaps::One));
  ASSERT_TRUE(cube.upload_face(CubeFace::PositiveZ, 0, PixelFormat::Rgba, PixelType::U8, bytes_of(rgba)));
  auto vol = LUM_ASSERT_OK(Texture3D::create(4, 4, 4, TextureFormat::R8, Mipmaps::One));
  ASSERT_TRUE(vol.upload(0, PixelFormat::Red, PixelType::U8, bytes_of(red)));
  auto buf = LUM_ASSERT_OK(Buffer::create(BufferKind::Index, 64, BufferUsage::Static, bytes_of(rgba)));
  // Writes eight bytes of 100 at offset 4. The first 12 bytes read back are therefore four 200s
  // followed by eight 100s.
  ASSERT_TRUE(buf.write(4, bytes_of(red).first(8)));
  std::vector<uint8_t> back(12);
  ASSERT_TRUE(buf.read(0, std::as_writable_bytes(std::span(back))));
  auto fb = Framebuffer::create();
  ASSERT_TRUE(fb.attach(cube, CubeFace::PositiveZ, 0));
  // The second attach replaces the cube face, so the clear reaches t while the face keeps its
  // uploaded 200s, as checked below.
  ASSERT_TRUE(fb.attach(t, 0));
  fb.clear(0.f, 1.f, 0.f, 1.f);
  // Copies the green 4x4 into read_target, which is checked at (3, 3).
  blit_colour(fb.id(), 4, 4, read_target.framebuffer.id(), 4, 4);
  auto vao = VertexArray::create();
  // The same buffer serves as both vertex and index buffer; only the bindings matter here.
  vao.set_vertex_buffer(buf, 8);
  vao.set_float_attribute(0, 2, 0);
  vao.set_index_buffer(buf, IndexType::U8);
  const Sampler s = Sampler::create({});
  EXPECT_TRUE(s.created());
  EXPECT_EQ(seen(), before);

  // And the edits took: the bytes, the cleared colour and its copy.
  EXPECT_EQ(back, (std::vector<uint8_t>{200, 200, 200, 200, 100, 100, 100, 100, 100, 100, 100, 100}));
  EXPECT_TRUE(test::near(test::read_texture(t).at(1, 1), Rgba{0.f, 1.f, 0.f, 1.f}));
  EXPECT_TRUE(test::near(read_target.read().at(3, 3), Rgba{0.f, 1.f, 0.f, 1.f}));
  EXPECT_TRUE(test::near(test::read_cube_face(cube, CubeFace::PositiveZ).at(0, 0), Rgba{200 / 255.f, 200 / 255.f,
                                                                                          200 / 255.f, 200 / 255.f}));
  // Returns unit 0, no vertex array and the default framebuffer, undoing the renderer-style
  // bindings this test made.
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace
}  // namespace lum::platform::gl
