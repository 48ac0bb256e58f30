#pragma once
// Drawing pass programs in tests: the quad, a target, the uniforms.
#include <cstdio>
#include <string>
#include <vector>

#include "src/platform/gl/program.hpp"
#include "src/vfx/fullscreen_quad.hpp"
#include "tests/support/gl/headless_gl.hpp"

namespace lum::vfx::testing {

namespace gl = platform::gl;

// Draws the program over the bound target with the uniforms.
inline void draw(const gl::Program& program, const std::vector<gl::NamedUniform>& uniforms) {
  auto quad = make_quad();
  ASSERT_TRUE(quad) << quad.error().joined();
  program.use();
  const auto applied = program.apply(uniforms);
  ASSERT_TRUE(applied) << applied.error().joined();
  quad->draw();
}

// Collects what is written to a FILE* (the diagnostics stream).
class CapturedStream {
 public:
  CapturedStream() : file_(std::tmpfile()) {}
  ~CapturedStream() { std::fclose(file_); }
  std::FILE* get() const { return file_; }
  std::string text() const {
    std::fflush(file_);
    std::rewind(file_);
    std::string out;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, file_)) out.append(buf, n);
    return out;
  }

 private:
  std::FILE* file_;
};

}  // namespace lum::vfx::testing
