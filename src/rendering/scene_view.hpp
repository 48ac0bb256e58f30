#pragma once
// The view matrix of a scene: the look-at rotation it starts from and the turns of
// the held rotation keys.
#include <array>
#include <cstdint>

#include "src/rendering/view.hpp"

namespace lum::rendering {

// The right-handed look-at rotation with the eye at the origin (identity for the
// direction (0, 0, -1) and up (0, 1, 0)).
Mat4 look_at_rotation(std::array<float, 3> eye_dir, std::array<float, 3> eye_up);

// Order of the rotate_keys flags of the view.
enum class RotateKey : uint8_t { W = 0, S = 1, A = 2, D = 3, Q = 4, E = 5 };

// Applies the rotations of the held keys (S, W, D, A, Q, E in that order), 1 degree
// each, each followed by making the matrix orthonormal again.
void rotate_view(ViewSettings& view);

}  // namespace lum::rendering
