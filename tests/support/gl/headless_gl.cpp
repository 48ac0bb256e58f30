/*
 * Gives the tests one surfaceless EGL OpenGL core context per process, created on first use and
 * made current again on later calls. GlTest calls this in SetUp and checks glGetError in TearDown.
 * The synchronous KHR_debug callback also turns driver errors into failures of the test that is
 * running. The read helpers copy a texture level or a cube face back as RGBA floats by binding the
 * texture briefly and then restoring the previous binding. RenderTarget pairs a float texture with
 * a framebuffer so tests have somewhere to draw and read back.
 */
#include "tests/support/gl/headless_gl.hpp"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cmath>

#include "src/platform/gl/capabilities.hpp"

namespace lum::test {
namespace {

struct Context {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
};

// Because GL_DEBUG_OUTPUT_SYNCHRONOUS is on, this runs inside the failing GL call on the test's
// thread, so ADD_FAILURE is attributed to the test that made that call.
void GLAPIENTRY on_debug_message(GLenum source, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message,
                                 const void*) {
  // Shader compile logs also arrive as errors; those are the tests' subject, not faults.
  if (type == GL_DEBUG_TYPE_ERROR && source != GL_DEBUG_SOURCE_SHADER_COMPILER)
    ADD_FAILURE() << "GL error: " << message;
}

Result<Context> create_context() {
  // Queried on EGL_NO_DISPLAY because surfaceless is a client extension, available before any
  // display exists.
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
    return fail("EGL_MESA_platform_surfaceless is not available");
  Context c;
  // The surfaceless platform needs no window system or display server.
  c.display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (c.display == EGL_NO_DISPLAY) return fail("eglGetPlatformDisplayEXT failed");
  EGLint major = 0, minor = 0;
  if (!eglInitialize(c.display, &major, &minor)) return failf("eglInitialize failed (0x{:x})", eglGetError());
  if (!eglBindAPI(EGL_OPENGL_API)) return fail("eglBindAPI(EGL_OPENGL_API) failed");
  // The program's own minimum; drivers hand out their newest core version for it.
  const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                            4,
                            EGL_CONTEXT_MINOR_VERSION,
                            3,
                            EGL_CONTEXT_OPENGL_PROFILE_MASK,
                            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                            EGL_CONTEXT_OPENGL_DEBUG,
                            EGL_TRUE,
                            EGL_NONE};
  // EGL_NO_CONFIG_KHR: with no surface to match, no framebuffer config is chosen.
  c.context = eglCreateContext(c.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
  if (c.context == EGL_NO_CONTEXT) return failf("eglCreateContext failed (0x{:x})", eglGetError());
  // Without surfaces there is no default framebuffer, so tests draw only into framebuffer objects
  // such as RenderTarget.
  if (!eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, c.context))
    return failf("eglMakeCurrent failed (0x{:x})", eglGetError());
  // Needs the context to be current, because it queries GL; a failure here makes every later
  // ensure_headless_gl call fail.
  LUM_TRY(platform::gl::check_capabilities());
  glEnable(GL_DEBUG_OUTPUT);
  glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  glDebugMessageCallback(on_debug_message, nullptr);
  platform::gl::enable_seamless_cube_maps();
  return c;
}

}  // namespace

Status ensure_headless_gl() {
  // The static is initialised once, even when creation fails, so the error is cached and returned
  // on every later call without a retry.
  static const Result<Context> context = create_context();
  if (!context) return std::unexpected(context.error());
  // Rebinds only when something else has become current, which avoids an extra eglMakeCurrent in
  // each test.
  if (eglGetCurrentContext() != context->context &&
      !eglMakeCurrent(context->display, EGL_NO_SURFACE, EGL_NO_SURFACE, context->context))
    return fail("eglMakeCurrent failed");
  return {};
}

void GlTest::SetUp() {
  const Status s = ensure_headless_gl();
  ASSERT_TRUE(s.has_value()) << "no headless GL context: " << s.error().joined();
}

void GlTest::TearDown() {
  // glGetError returns one error flag per call, so only the first pending error is reported.
  const GLenum e = glGetError();
  EXPECT_EQ(e, static_cast<GLenum>(GL_NO_ERROR)) << "GL error pending at the end of the test: 0x" << std::hex << e;
}

Rgba RgbaImage::at(uint32_t x, uint32_t y) const {
  // Four floats per pixel with the bottom row first: (1, 2) in a 4-wide image starts at float (2 *
  // 4 + 1) * 4 = 36.
  const size_t i = (size_t{y} * width + x) * 4;
  return {data[i], data[i + 1], data[i + 2], data[i + 3]};
}

namespace {
// Through a binding (put back afterwards), so it works on contexts without direct
// state access too. `image` is the 2D target or a cube face's.
RgbaImage read_level(GLenum target, GLenum image, GLuint id, uint32_t w, uint32_t h, GLint level) {
  RgbaImage img{w, h, std::vector<float>(size_t{w} * h * 4)};
  GLint previous = 0;
  // Saves the binding of the matching target so that it can be restored after the read.
  glGetIntegerv(target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_CUBE_MAP, &previous);
  glBindTexture(target, id);
  // With no pack buffer bound, glGetTexImage treats its last argument as a client pointer rather
  // than as a buffer offset.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  // Alignment 1 assumes no padding between rows, which matches the tightly packed vector.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(image, level, GL_RGBA, GL_FLOAT, img.data.data());
  glBindTexture(target, static_cast<GLuint>(previous));
  return img;
}
}  // namespace

RgbaImage read_texture(const platform::gl::Texture2D& texture, uint32_t level) {
  // Each mip level halves the size, with a floor of 1: a width of 5 at level 2 gives 1, and a
  // width of 1 at level 3 gives 1 rather than 0.
  return read_level(GL_TEXTURE_2D, GL_TEXTURE_2D, texture.id(), std::max(1u, texture.width() >> level),
                    std::max(1u, texture.height() >> level), static_cast<GLint>(level));
}

RgbaImage read_cube_face(const platform::gl::TextureCube& texture, platform::gl::CubeFace face, uint32_t level) {
  const uint32_t s = std::max(1u, texture.size() >> level);
  // The face's value is added to GL_TEXTURE_CUBE_MAP_POSITIVE_X, so CubeFace's numbering must
  // follow GL's face order.
  return read_level(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), texture.id(), s,
                    s, static_cast<GLint>(level));
}

RenderTarget RenderTarget::create(uint32_t width, uint32_t height) {
  using namespace platform::gl;
  RenderTarget t;
  auto tex = Texture2D::create(width, height, TextureFormat::Rgba32F, Mipmaps::One);
  EXPECT_TRUE(tex.has_value()) << tex.error().joined();
  // The failure is already recorded by EXPECT_TRUE, so an empty target is returned and the test
  // goes on.
  if (!tex) return t;
  t.texture = std::move(*tex);
  t.framebuffer = Framebuffer::create();
  const Status s = t.framebuffer.attach(t.texture, 0);
  EXPECT_TRUE(s.has_value()) << s.error().joined();
  // Reads taken before any draw see zeros.
  t.framebuffer.clear(0, 0, 0, 0);
  return t;
}

std::string to_string(const Rgba& c) { return fmt::format("({}, {}, {}, {})", c[0], c[1], c[2], c[3]); }

bool near(const Rgba& a, const Rgba& b, float tolerance) {
  for (int i = 0; i < 4; ++i)
    if (!(std::fabs(a[i] - b[i]) <= tolerance)) return false;
  return true;
}

}  // namespace lum::test
