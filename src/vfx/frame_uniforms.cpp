/*
 * Turns a FrameUniforms snapshot into the named values sent with every pass draw. The mouse
 * position is packed together with the press state, which is carried in the signs of z and w. The
 * timing fields are copied through as they are.
 */
#include "src/vfx/frame_uniforms.hpp"

namespace lum::vfx {

platform::gl::Vec4 mouse_uniform(const FrameUniforms& f) {
  // z and w keep their sign only while pressed; a press at x 40 with z_pressed clear sends -40.
  return {f.mouse_pos[0], f.mouse_pos[1], f.z_pressed ? f.mouse_click[0] : -f.mouse_click[0],
          f.w_pressed ? f.mouse_click[1] : -f.mouse_click[1]};
}

std::vector<platform::gl::NamedUniform> frame_uniform_values(const FrameUniforms& f) {
  namespace gl = platform::gl;
  return {
      {"iTime", f.time},
      {"iChannelTime", gl::FloatArray{{f.time, f.time, f.time, f.time}}},
      {"iMouse", mouse_uniform(f)},
      {"iDate", gl::Vec4{2020.f, 6.f, 1.f, 0.f}},
      {"iSampleRate", 44100.f},
      {"iFrame", int{f.frame}},
      {"iTimeDelta", f.time_delta},
      {"iFrameRate", f.frame_rate},
  };
}

}  // namespace lum::vfx
