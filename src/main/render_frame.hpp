#pragma once
// The redraw: one frame of the run. Advances the inputs, evaluates the parameters whose
// variables changed, draws the scene into the window, hands the frame to the frame sink
// and moves the frame clock on. A paused run draws nothing and keeps its clock.
#include "src/main/run_state.hpp"
#include "src/rendering/params/param_fn.hpp"

namespace lum {

void render_frame(RunState& state);

// Calls every parameter that reads a variable in `changed_vars` once, in list order, and
// writes its value; empties the list (keeping its storage).
void evaluate_params(RunScene& scene, const rendering::ParamInputs& inputs);

}  // namespace lum
