#include "src/vfx/ping_pong.hpp"

#include "src/util/error.hpp"

namespace lum::vfx {

Result<PingPongTexture> PingPongTexture::new_2d(uint32_t width, uint32_t height, gl::Mipmaps mipmaps, bool vflip) {
  PingPongTexture p;
  Flat flat;
  for (auto& t : flat) t = LUM_TRY_CTX(gl::Texture2D::create(width, height, gl::TextureFormat::Rgba32F, mipmaps),
                                       "creating a render target");
  p.textures_ = std::move(flat);
  p.vflip_ = vflip;
  return p;
}

Result<PingPongTexture> PingPongTexture::new_cube(uint32_t face_size, gl::Mipmaps mipmaps, bool vflip) {
  PingPongTexture p;
  Cubes cubes;
  for (auto& t : cubes)
    t = LUM_TRY_CTX(gl::TextureCube::create(face_size, gl::TextureFormat::Rgba32F, mipmaps),
                    "creating a cube map render target");
  p.textures_ = std::move(cubes);
  p.vflip_ = vflip;
  return p;
}

const gl::Texture& PingPongTexture::texture(uint8_t i) const {
  if (i > 1) panic("ping-pong index");
  return std::visit([i](const auto& pair) -> const gl::Texture& { return pair[i]; }, textures_);
}

const gl::Texture2D* PingPongTexture::texture_2d(uint8_t i) const {
  const Flat* f = std::get_if<Flat>(&textures_);
  return f != nullptr && i <= 1 ? &(*f)[i] : nullptr;
}

const gl::TextureCube* PingPongTexture::texture_cube(uint8_t i) const {
  const Cubes* c = std::get_if<Cubes>(&textures_);
  return c != nullptr && i <= 1 ? &(*c)[i] : nullptr;
}

}  // namespace lum::vfx
