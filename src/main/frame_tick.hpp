#pragma once
// The two frame loops of the run and their common cycle, the frame tick.
#include <cstdint>
#include <optional>

#include "pacer/clock.hpp"
#include "src/main/run_state.hpp"
#include "src/util/error.hpp"

namespace lum {

// One cycle: with a tick time, the once-a-second frame-rate measurement; then the
// click flag is cleared, every waiting event is handled and one frame is rendered.
void frame_tick(RunState& state, std::optional<std::uint64_t> tick_ns);

// Live runs and real-time recordings: a tick every 1/fps seconds until the stop flag is
// set. Fails only for a frame rate of 0.
Status run_paced_loop(RunState& state, pacer::Clock& clock);

// Off-line recordings: ticks back to back until the stop flag is set.
void run_unpaced_loop(RunState& state);

}  // namespace lum
