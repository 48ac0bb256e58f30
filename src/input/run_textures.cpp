/*
 * Creates the run's three live textures, each with a single channel and one mip level, and uploads
 * zeros into them so they start as silence, no MIDI and no key pressed. The first texture that
 * fails stops creation, and its error gets that texture's name as context.
 */
#include "src/input/run_textures.hpp"

#include <vector>

namespace lum::input {
namespace {

namespace gl = platform::gl;

Result<gl::Texture2D> cleared(uint32_t w, uint32_t h, gl::TextureFormat format, gl::PixelType type) {
  auto t = LUM_TRY(gl::Texture2D::create(w, h, format, gl::Mipmaps::One));
  // One zero byte per byte of pixel data: the MIDI texture's 128 x 80 floats of 4 bytes each need
  // 40960, the audio texture 1024.
  const std::vector<std::byte> zeros(size_t{w} * h * gl::pixel_size(gl::PixelFormat::Red, type));
  LUM_TRY(t.upload(0, gl::PixelFormat::Red, type, zeros));
  return t;
}

}  // namespace

Result<RunTextures> RunTextures::create() {
  RunTextures out;
  out.audio_ = LUM_TRY_CTX(cleared(512, 2, gl::TextureFormat::R8, gl::PixelType::U8), "audio texture");
  out.midi_ = LUM_TRY_CTX(cleared(128, 80, gl::TextureFormat::R32F, gl::PixelType::F32), "MIDI texture");
  out.keyboard_ = LUM_TRY_CTX(cleared(512, 3, gl::TextureFormat::R8, gl::PixelType::U8), "keyboard texture");
  return out;
}

}  // namespace lum::input
