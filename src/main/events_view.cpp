/*
 * Turns held view keys into camera moves. Each held translation key shifts view_position by a
 * fixed step along one row of view_rotation. Each held rotation key premultiplies view_rotation by
 * a one-degree turn about one axis and then re-orthonormalizes it. After every change the view
 * matrix is rebuilt as rotation times translation. change_fov clamps the perspective field of
 * view, and toggle_render_mode sets render_fov from it or fixes it at half_pi.
 */
#include "src/main/events_view.hpp"

#include <cmath>

#include "src/util/log.hpp"

namespace lum {
namespace {

constexpr std::string_view log_target = "lumatrope::main::events_view";

// The rotations below use cos1 and sin1 as the cosine and sine of one degree; step is the distance
// added to view_position for each held translation key in each call.
constexpr float cos1 = 0.9998477f;
constexpr float sin1 = 0.017452406f;
constexpr float step = 0.01f;

using vfx::Mat4;

// Starts from identity, so column 3 stays (0, 0, 0, 1) and only columns 0 to 2 are filled, all
// four rows each, from c0, c1 and c2.
Mat4 from_columns(std::array<float, 4> c0, std::array<float, 4> c1, std::array<float, 4> c2) {
  Mat4 m = vfx::mat4_identity();
  for (int r = 0; r < 4; ++r) {
    m.at(r, 0) = c0[r];
    m.at(r, 1) = c1[r];
    m.at(r, 2) = c2[r];
  }
  return m;
}

// Right-handed rotations by +-1°; s is +sin 1° or -sin 1°.
Mat4 rot_x(float s) { return from_columns({1, 0, 0, 0}, {0, cos1, s, 0}, {0, -s, cos1, 0}); }
Mat4 rot_y(float s) { return from_columns({cos1, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, cos1, 0}); }
Mat4 rot_z(float s) { return from_columns({cos1, s, 0, 0}, {-s, cos1, 0, 0}, {0, 0, 1, 0}); }

using Vec3 = std::array<float, 3>;

Vec3 cross(Vec3 a, Vec3 b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec3 column(const Mat4& m, int c) { return {m.at(0, c), m.at(1, c), m.at(2, c)}; }
Vec3 row(const Mat4& m, int r) { return {m.at(r, 0), m.at(r, 1), m.at(r, 2)}; }

// Keeps the rotation orthonormal against rounding drift over many small turns.
Mat4 repair(const Mat4& r) {
  // Column 2 is taken as is. Column 0 is rebuilt as c1 × c2 and normalized, then column 1 as c2 ×
  // c0, so the three end up mutually perpendicular.
  const Vec3 c1 = column(r, 1), c2 = column(r, 2);
  Vec3 c0 = cross(c1, c2);
  const float len = std::sqrt(c0[0] * c0[0] + c0[1] * c0[1] + c0[2] * c0[2]);
  for (float& v : c0) v /= len;
  const Vec3 n1 = cross(c2, c0);
  return from_columns({c0[0], c0[1], c0[2], 0}, {n1[0], n1[1], n1[2], 0}, {c2[0], c2[1], c2[2], 0});
}

// The translation is applied first and the rotation after it, so view_position is moved in
// unrotated coordinates while view_matrix carries both.
void update_matrix(SceneView& v) {
  Mat4 t = vfx::mat4_identity();
  t.at(0, 3) = v.view_position[0];
  t.at(1, 3) = v.view_position[1];
  t.at(2, 3) = v.view_position[2];
  v.view_matrix = vfx::mat4_mul(v.view_rotation, t);
}

// Row r of an orthonormal rotation is the view's r-th axis in unrotated coordinates, so this steps
// along that view axis; e.g. r = 1 and sign = -1 subtracts 0.01 × row 1 from view_position.
void translate(SceneView& v, int r, float sign) {
  const Vec3 d = row(v.view_rotation, r);
  for (int i = 0; i < 3; ++i) v.view_position[i] += sign * step * d[i];
  update_matrix(v);
}

// Premultiplying turns about the view's own axes. Repair runs on every turn so that rounding error
// cannot build up over many frames.
void rotate(SceneView& v, const Mat4& m) {
  v.view_rotation = repair(vfx::mat4_mul(m, v.view_rotation));
  update_matrix(v);
}

}  // namespace

// The clamp follows the addition, so a delta of 0, as toggle_render_mode passes, only brings an
// out-of-range fov back into range. The log converts radians to degrees; e.g. half_pi logs as 90°.
void change_fov(SceneView& view, float delta) {
  float fov = view.fov + delta;
  if (fov < one_degree) fov = one_degree;
  else if (fov > fov_max) fov = fov_max;
  view.fov = fov;
  LUM_INFO("fov: {}°", fov * 57.29578f);
}

// Any render_mode other than 0 becomes 0. render_fov is set after the clamp, so in mode 0 it
// equals the clamped fov, and in mode 1 it is half_pi whatever fov holds.
void toggle_render_mode(SceneView& view) {
  view.render_mode = view.render_mode == 0 ? 1 : 0;
  change_fov(view, 0.f);
  view.render_fov = view.render_mode == 1 ? half_pi : view.fov;
}

// Twelve scancodes map to view keys; every other key gives nullopt.
std::optional<ViewKey> view_key_for(SDL_Scancode key) {
  switch (key) {
    case SDL_SCANCODE_KP_8: return ViewKey::Numpad8;
    case SDL_SCANCODE_KP_5: return ViewKey::Numpad5;
    case SDL_SCANCODE_KP_4: return ViewKey::Numpad4;
    case SDL_SCANCODE_KP_6: return ViewKey::Numpad6;
    case SDL_SCANCODE_KP_7: return ViewKey::Numpad7;
    case SDL_SCANCODE_KP_9: return ViewKey::Numpad9;
    case SDL_SCANCODE_S: return ViewKey::S;
    case SDL_SCANCODE_W: return ViewKey::W;
    case SDL_SCANCODE_D: return ViewKey::D;
    case SDL_SCANCODE_A: return ViewKey::A;
    case SDL_SCANCODE_Q: return ViewKey::Q;
    case SDL_SCANCODE_E: return ViewKey::E;
    default: return std::nullopt;
  }
}

// Each key is tested on its own, so opposite translation keys held together cancel exactly,
// opposite turns cancel up to rounding, and several held keys combine in this fixed order within
// one call.
void apply_view_keys(SceneView& v) {
  const auto held = [&](ViewKey k) { return v.view_keys[static_cast<std::size_t>(k)]; };
  if (held(ViewKey::Numpad8)) translate(v, 1, -1.f);
  if (held(ViewKey::Numpad5)) translate(v, 1, +1.f);
  if (held(ViewKey::Numpad4)) translate(v, 0, +1.f);
  if (held(ViewKey::Numpad6)) translate(v, 0, -1.f);
  if (held(ViewKey::Numpad7)) translate(v, 2, -1.f);
  if (held(ViewKey::Numpad9)) translate(v, 2, +1.f);
  if (held(ViewKey::S)) rotate(v, rot_x(+sin1));
  if (held(ViewKey::W)) rotate(v, rot_x(-sin1));
  if (held(ViewKey::D)) rotate(v, rot_y(+sin1));
  if (held(ViewKey::A)) rotate(v, rot_y(-sin1));
  if (held(ViewKey::Q)) rotate(v, rot_z(-sin1));
  if (held(ViewKey::E)) rotate(v, rot_z(+sin1));
}

}  // namespace lum
