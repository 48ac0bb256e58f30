/*
 * Builds GL sampler objects from SamplerSettings. create makes the object and sets the min and mag
 * filters, one wrap mode on all three axes, and no depth comparison. Where the context knows the
 * anisotropy parameter, it also pins anisotropy to 1. The returned Sampler owns the name through
 * its handle and keeps the settings it was made with.
 */
#include "src/platform/gl/sampler.hpp"

#include "src/platform/gl/capabilities.hpp"

namespace lum::platform::gl {
namespace {
GLint to_gl(MinFilter f) {
  switch (f) {
    case MinFilter::Nearest: return GL_NEAREST;
    case MinFilter::Linear: return GL_LINEAR;
    case MinFilter::NearestMipmapNearest: return GL_NEAREST_MIPMAP_NEAREST;
    case MinFilter::LinearMipmapNearest: return GL_LINEAR_MIPMAP_NEAREST;
    case MinFilter::NearestMipmapLinear: return GL_NEAREST_MIPMAP_LINEAR;
    case MinFilter::LinearMipmapLinear: return GL_LINEAR_MIPMAP_LINEAR;
  }
  // Reached only for a value outside the enumerators, where it falls back to plain linear
  // filtering.
  return GL_LINEAR;
}
}  // namespace

Sampler Sampler::create(const SamplerSettings& settings) {
  GLuint id = 0;
  // A generated sampler name is a sampler already, so both ways set it up the same.
  if (context_features().direct_state_access) glCreateSamplers(1, &id);
  else glGenSamplers(1, &id);
  glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, to_gl(settings.minify));
  glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, settings.magnify == MagFilter::Nearest ? GL_NEAREST : GL_LINEAR);
  const GLint wrap = settings.wrap == Wrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glSamplerParameteri(id, GL_TEXTURE_WRAP_S, wrap);
  glSamplerParameteri(id, GL_TEXTURE_WRAP_T, wrap);
  glSamplerParameteri(id, GL_TEXTURE_WRAP_R, wrap);
  glSamplerParameteri(id, GL_TEXTURE_COMPARE_MODE, GL_NONE);
  // GL_TEXTURE_MAX_ANISOTROPY is a valid parameter only with GL 4.6 or one of the anisotropy
  // extensions, so otherwise it is not set.
  if (context_version() >= 46 || has_extension("GL_EXT_texture_filter_anisotropic") ||
      has_extension("GL_ARB_texture_filter_anisotropic"))
    glSamplerParameterf(id, GL_TEXTURE_MAX_ANISOTROPY, 1.0f);
  Sampler s;
  s.handle_ = Handle<delete_sampler>(id);
  s.settings_ = settings;
  return s;
}

}  // namespace lum::platform::gl
