#pragma once
// How keys and the wheel move a scene's view: the field of view, the 360° mode and the
// held view keys that move the camera once per rendered frame.
#include <SDL_scancode.h>

#include <optional>

#include "src/main/run_scene.hpp"

namespace lum {

inline constexpr float one_degree = 0.017453292f;
inline constexpr float fov_max = 3.1415927f;
inline constexpr float half_pi = 1.5707964f;

// fov += delta, kept within [1°, 180°], logged as "fov: <degrees>°".
void change_fov(SceneView& view, float delta);
// Switches between perspective and 360°; render_fov follows.
void toggle_render_mode(SceneView& view);
// The view key of a scancode, if it is one.
std::optional<ViewKey> view_key_for(SDL_Scancode key);
// Moves and turns the camera for every held view key, in table order, and recomputes
// the view matrix.
void apply_view_keys(SceneView& view);

}  // namespace lum
