/*
 * Drives the run one tick at a time. A tick samples the frame rate when given a time, clears the
 * click flag, drains SDL's event queue, renders one frame and runs the shared end-of-event step,
 * in that order.
 */
#include "src/main/frame_tick.hpp"

#include <SDL.h>

#include "pacer/pacer.hpp"
#include "src/main/events.hpp"
#include "src/main/render_frame.hpp"
#include "src/util/log.hpp"

namespace lum {
namespace {

constexpr std::string_view log_target = "lumatrope::main::frame_tick";

void measure(RunState& s, std::uint64_t tick_ns) {
  const auto sample = s.fps_meter.update(tick_ns, static_cast<std::uint32_t>(s.inputs.uniforms.frame));
  // The meter yields a sample only when a measurement is due; the lag warning is given only while
  // audio plays along.
  if (!sample) return;
  LUM_TRACE("run time {}: measured fps: {}", sample->seconds, sample->fps);
  if (s.playback != nullptr && pacer::fps_below_target(sample->fps, s.target_fps))
    LUM_WARN("fps {} below target fps {} causing visuals to lag behind audio playback", sample->fps, s.target_fps);
}

}  // namespace

void frame_tick(RunState& s, std::optional<std::uint64_t> tick_ns) {
  if (tick_ns) measure(s, *tick_ns);
  s.inputs.uniforms.w_pressed = false;  // a click counts only in the tick it happened

  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) handle_event(s, e);
  render_frame(s);
  // Also runs after the render, so a fullscreen change or reload request is served in a tick that
  // had no events.
  finish_event(s);
}

Status run_paced_loop(RunState& s, pacer::Clock& clock) {
  auto pacer = LUM_TRY(pacer::Pacer::create(s.target_fps, clock));
  pacer.run(*s.stop_flag, [&](std::uint64_t t) { frame_tick(s, t); });
  return {};
}

void run_unpaced_loop(RunState& s) {
  while (!s.stopping()) frame_tick(s, std::nullopt);
}

}  // namespace lum
