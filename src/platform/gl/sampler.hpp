#pragma once
#include <epoxy/gl.h>

#include <cstdint>

#include "src/platform/gl/handle.hpp"

namespace lum::platform::gl {

enum class MinFilter : uint8_t {
  Nearest,
  Linear,
  NearestMipmapNearest,
  LinearMipmapNearest,
  NearestMipmapLinear,
  LinearMipmapLinear,
};
enum class MagFilter : uint8_t { Nearest, Linear };
enum class Wrap : uint8_t { Repeat, ClampToEdge };

struct SamplerSettings {
  MinFilter minify = MinFilter::Linear;
  MagFilter magnify = MagFilter::Linear;
  Wrap wrap = Wrap::Repeat;  // on all three axes
  bool operator==(const SamplerSettings&) const = default;
};

// A sampler object: anisotropy 1, no depth comparison, one wrap mode for s, t and r.
class Sampler {
 public:
  Sampler() = default;
  static Sampler create(const SamplerSettings& settings);

  bool created() const { return handle_.created(); }
  GLuint id() const { return handle_.id(); }
  const SamplerSettings& settings() const { return settings_; }
  void bind_unit(GLuint unit) const { glBindSampler(unit, id()); }

 private:
  Handle<delete_sampler> handle_;
  SamplerSettings settings_;
};

}  // namespace lum::platform::gl
