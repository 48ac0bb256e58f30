#pragma once
// What a render reads besides the effect: the frame's uniforms, the media store, the
// run's live textures and the four input sources of the chain.
#include <array>

#include "src/asset/manager.hpp"
#include "src/platform/gl/texture_2d.hpp"
#include "src/platform/gl/texture_cube.hpp"
#include "src/vfx/frame_uniforms.hpp"

namespace lum::vfx {

// Owned by the run; a missing one leaves its channels empty.
struct LiveTextures {
  const platform::gl::Texture2D* audio = nullptr;     // 512 x 2
  const platform::gl::Texture2D* midi = nullptr;      // 128 x 80 floats
  const platform::gl::Texture2D* keyboard = nullptr;  // 512 x 3
};

struct RenderInputs {
  const FrameUniforms& frame;
  const asset::AssetManager& assets;
  LiveTextures live;
};

// A chain's input as handed to a render: nothing, a 2D texture or a cube map.
struct InputSource {
  const platform::gl::Texture2D* texture_2d = nullptr;
  const platform::gl::TextureCube* cube = nullptr;

  static InputSource none() { return {}; }
  static InputSource of(const platform::gl::Texture2D& t) { return {&t, nullptr}; }
  static InputSource of(const platform::gl::TextureCube& t) { return {nullptr, &t}; }
  bool present() const { return texture_2d != nullptr || cube != nullptr; }
};
// Index: the input index of the "//! INPUT" declarations.
using InputSources = std::array<InputSource, 4>;

}  // namespace lum::vfx
