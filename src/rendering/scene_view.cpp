/*
 * Builds and turns the scene's view matrix. look_at_rotation gives the starting basis. rotate_view
 * multiplies a fixed 1-degree turn onto it for each held key, then rebuilds an orthonormal basis
 * after each turn, so many small turns do not pile up scale or skew from rounding.
 */
#include "src/rendering/scene_view.hpp"

#include <cmath>

namespace lum::rendering {
namespace {

using Vec3 = std::array<float, 3>;

constexpr float c = 0.9998477f;    // cos 1 degree
constexpr float s = 0.017452406f;  // sin 1 degree

// Each pair of keys turns about the same axis; S and W, D and A, Q and E differ only in the sign
// of s, so each undoes the other.
struct Rotation {
  RotateKey key;
  Mat4 matrix;  // columns one after another
};
// In order of application.
const Rotation rotations[] = {
    {RotateKey::S, {{1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}}},
    {RotateKey::W, {{1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1}}},
    {RotateKey::D, {{c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}}},
    {RotateKey::A, {{c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1}}},
    {RotateKey::Q, {{c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}},
    {RotateKey::E, {{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}},
};

Vec3 normalized(Vec3 v) {
  const float inv = 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return {v[0] * inv, v[1] * inv, v[2] * inv};
}

Vec3 cross(Vec3 a, Vec3 b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec3 column(const Mat4& m, int col) { return {m.at(0, col), m.at(1, col), m.at(2, col)}; }

void set_column(Mat4& m, int col, Vec3 v, float w) {
  for (int r = 0; r < 3; ++r) m.at(r, col) = v[static_cast<size_t>(r)];
  m.at(3, col) = w;
}

// Rounding drifts the matrix away from a rotation; rebuild it from columns 1 and 2.
void orthonormalize(Mat4& m) {
  // Column 2 is kept. x is rebuilt perpendicular to columns 1 and 2 and normalised, then y is
  // taken as z × x, so all three are at right angles.
  const Vec3 x = normalized(cross(column(m, 1), column(m, 2)));
  const Vec3 y = cross(column(m, 2), x);
  const Vec3 z = column(m, 2);
  set_column(m, 0, x, 0);
  set_column(m, 1, y, 0);
  set_column(m, 2, z, 0);
  set_column(m, 3, {0, 0, 0}, 1);
}

}  // namespace

Mat4 look_at_rotation(std::array<float, 3> eye_dir, std::array<float, 3> eye_up) {
  const Vec3 d = normalized(eye_dir);
  const Vec3 r = normalized(cross(d, eye_up));
  const Vec3 u = cross(r, d);
  // Listed column by column, so the matrix's rows are r, u and -d, the view basis laid out to map
  // world directions into view space.
  return Mat4{{r[0], u[0], -d[0], 0, r[1], u[1], -d[1], 0, r[2], u[2], -d[2], 0, 0, 0, 0, 1}};
}

void rotate_view(ViewSettings& view) {
  for (const Rotation& r : rotations) {
    // Flags are indexed by RotateKey value, but the order of application comes from the table (S
    // first), not from the enum.
    if (!view.rotate_keys[static_cast<size_t>(r.key)]) continue;
    // The key's turn is multiplied on the left of the current matrix.
    view.view_matrix = mat4_mul(r.matrix, view.view_matrix);
    orthonormalize(view.view_matrix);
  }
}

}  // namespace lum::rendering
