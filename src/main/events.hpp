#pragma once
// The run's event handler: keys, mouse and window events change the run state and the
// scene's view; after every event a pending fullscreen change is applied and reload
// requests are served.
#include <SDL_events.h>

#include <cstdint>

#include "src/main/run_state.hpp"

namespace lum {

// Shift, Ctrl, Alt and GUI as the run's modifier bits; lock keys are left out.
std::uint32_t modifier_bits(std::uint16_t sdl_mod);

// One event from SDL, followed by the common end (finish_event).
void handle_event(RunState& state, const SDL_Event& event);

// One key press or release.
void handle_key(RunState& state, SDL_Scancode key, bool pressed);

// The common end of every event: a requested fullscreen change, then the reload check.
void finish_event(RunState& state);

// Windowed, or borderless fullscreen on monitor `fullscreen_monitor` modulo their number.
void apply_fullscreen(RunState& state);

}  // namespace lum
