// The scene's view matrix: look-at start and the held-key turns.
#include <gtest/gtest.h>

#include <cmath>

#include "src/rendering/scene_view.hpp"

namespace lum::rendering {
namespace {

::testing::AssertionResult near(const Mat4& got, const Mat4& want, float tol) {
  for (size_t i = 0; i < 16; ++i)
    if (std::abs(got.m[i] - want.m[i]) > tol)
      return ::testing::AssertionFailure() << "element " << i << ": " << got.m[i] << " vs " << want.m[i];
  return ::testing::AssertionSuccess();
}

Mat4 columns(std::array<float, 3> c0, std::array<float, 3> c1, std::array<float, 3> c2) {
  return Mat4{{c0[0], c0[1], c0[2], 0, c1[0], c1[1], c1[2], 0, c2[0], c2[1], c2[2], 0, 0, 0, 0, 1}};
}

TEST(SceneView, LookAtRotation) {
  EXPECT_EQ(look_at_rotation({0, 0, -1}, {0, 1, 0}), mat4_identity());
  // Rows are right, up and -direction: looking along +x with up +y.
  EXPECT_TRUE(near(look_at_rotation({2, 0, 0}, {0, 1, 0}), columns({0, 0, -1}, {0, 1, 0}, {1, 0, 0}), 1e-6f));
  // An up vector not at right angles is corrected.
  EXPECT_TRUE(near(look_at_rotation({0, 0, -1}, {0, 1, 1}), mat4_identity(), 1e-6f));
}

TEST(SceneView, HeldKeysTurnOneDegreePerFrame) {
  struct Case {
    const char* name;
    std::array<bool, 6> keys;  // W, S, A, D, Q, E
    Mat4 after_90;
  };
  const Case cases[] = {
      {"none", {}, mat4_identity()},
      {"W and S cancel", {true, true, false, false, false, false}, mat4_identity()},
      // +90 degrees about y: x -> -z, z -> x (columns of R).
      {"D", {false, false, false, true, false, false}, columns({0, 0, -1}, {0, 1, 0}, {1, 0, 0})},
      {"A", {false, false, true, false, false, false}, columns({0, 0, 1}, {0, 1, 0}, {-1, 0, 0})},
      {"S", {false, true, false, false, false, false}, columns({1, 0, 0}, {0, 0, 1}, {0, -1, 0})},
      {"E", {false, false, false, false, false, true}, columns({0, 1, 0}, {-1, 0, 0}, {0, 0, 1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewSettings view;
    view.rotate_keys = c.keys;
    for (int frame = 0; frame < 90; ++frame) rotate_view(view);
    EXPECT_TRUE(near(view.view_matrix, c.after_90, 2e-3f));
    // Still a rotation after many frames.
    for (int frame = 0; frame < 3600; ++frame) rotate_view(view);
    const Mat4 m = view.view_matrix;
    for (int col = 0; col < 3; ++col) {
      const float len = std::sqrt(m.at(0, col) * m.at(0, col) + m.at(1, col) * m.at(1, col) + m.at(2, col) * m.at(2, col));
      EXPECT_NEAR(len, 1.0f, 1e-4f);
    }
    EXPECT_EQ(m.at(3, 3), 1.0f);
  }
}

}  // namespace
}  // namespace lum::rendering
