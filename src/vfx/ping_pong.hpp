#pragma once
// Two equal render targets: readers sample textures[current] while the next draw goes
// into textures[current ^ 1]; then the pair flips.
#include <array>
#include <cstdint>
#include <variant>

#include "src/platform/gl/texture_2d.hpp"
#include "src/platform/gl/texture_cube.hpp"
#include "src/util/error.hpp"

namespace lum::vfx {

namespace gl = platform::gl;

class PingPongTexture {
 public:
  PingPongTexture() = default;

  // Two RGBA32F textures of width x height, contents undefined; current = 0.
  static Result<PingPongTexture> new_2d(uint32_t width, uint32_t height, gl::Mipmaps mipmaps, bool vflip);
  // Two RGBA32F cube maps with faces of face_size x face_size; current = 0.
  static Result<PingPongTexture> new_cube(uint32_t face_size, gl::Mipmaps mipmaps, bool vflip);

  bool is_cube() const { return std::holds_alternative<Cubes>(textures_); }
  bool vflip() const { return vflip_; }
  uint8_t current() const { return current_; }

  // textures[i] (i is 0 or 1).
  const gl::Texture& texture(uint8_t i) const;
  // The texture written last, which readers sample.
  const gl::Texture& current_texture() const { return texture(current_); }
  // The next render target.
  const gl::Texture& target_texture() const { return texture(current_ ^ 1); }
  // The same as their kind; null for the other kind of pair.
  const gl::Texture2D* texture_2d(uint8_t i) const;
  const gl::TextureCube* texture_cube(uint8_t i) const;

  // After a draw into target_texture().
  void flip() { current_ ^= 1; }

 private:
  using Flat = std::array<gl::Texture2D, 2>;
  using Cubes = std::array<gl::TextureCube, 2>;
  std::variant<Flat, Cubes> textures_;
  bool vflip_ = false;
  uint8_t current_ = 0;
};

// The cube-map pair of the Effect (faces of the given size).
inline Result<PingPongTexture> new_ping_pong_texture(uint32_t face_size, gl::Mipmaps mipmaps, bool vflip) {
  return PingPongTexture::new_cube(face_size, mipmaps, vflip);
}

}  // namespace lum::vfx
