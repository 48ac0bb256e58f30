#pragma once
// The service's per-frame uniforms, as the run keeps them and as every draw sends them.
#include <array>
#include <cstdint>
#include <vector>

#include "src/platform/gl/uniform.hpp"

namespace lum::vfx {

struct FrameUniforms {
  float time = 0.f;        // seconds of shader time
  float time_delta = 0.f;  // seconds per frame
  int32_t frame = 0;
  float frame_rate = 0.f;
  std::array<float, 2> mouse_click{};  // iMouse z, w: where the last press was
  std::array<float, 2> mouse_pos{};    // iMouse x, y
  bool z_pressed = false;              // clear: z is sent negated
  bool w_pressed = false;              // clear: w is sent negated
};

// iMouse: (x, y, z, w) with z and w negated unless their pressed flag is set.
platform::gl::Vec4 mouse_uniform(const FrameUniforms& f);

// iTime, iChannelTime, iMouse, iDate, iSampleRate, iFrame, iTimeDelta, iFrameRate, in
// that order (iResolution is added per target). iDate and iSampleRate are constants.
std::vector<platform::gl::NamedUniform> frame_uniform_values(const FrameUniforms& f);

}  // namespace lum::vfx
