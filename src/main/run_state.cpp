/*
 * Derives frame times from the run's fixed clock origin and builds scene requests from the run
 * state.
 */
#include "src/main/run_state.hpp"

namespace lum {

float frame_time(double start_time, std::int32_t start_frame, std::int32_t frame, std::uint16_t fps) {
  // The difference is taken in double, so no i32 subtraction can overflow. For example, start 10 s
  // at frame 300 and frame 330 at 30 fps give 10 + 30/30 = 11 s.
  const double frames = static_cast<double>(frame) - static_cast<double>(start_frame);
  return static_cast<float>(start_time + frames / static_cast<double>(fps));
}

void RunState::set_frame(std::int32_t frame) {
  inputs.uniforms.frame = frame;
  inputs.uniforms.time = frame_time(start_time, start_frame, frame, target_fps);
}

SceneRequest scene_request(const RunState& s) {
  SceneRequest r;
  r.display = s.display;
  r.config = s.config;
  r.project = s.project;
  r.width = s.width;
  r.height = s.height;
  r.fps = s.target_fps;
  r.time = s.args.time;
  r.recording = s.recording;
  r.refetch = s.args.refetch;
  r.equirect = s.equirect_default;
  r.stereo = static_cast<vfx::StereoMode>(s.args.stereo);
  r.ipd = s.args.ipd;
  // Degrees to radians: 60° gives about 1.047.
  r.fov_rad = s.fov_deg * 0.017453292f;
  r.first_build = s.first_build;
  return r;
}

}  // namespace lum
