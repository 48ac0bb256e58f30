#pragma once
// The state the run, the frame tick, the event handler and the shut-down share. It lives
// in `run` from the end of the set-up to the end of the shut-down, on the main thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "pacer/fps_meter.hpp"
#include "kessel/midi_input.hpp"
#include "src/cli/args/args.hpp"
#include "src/input/audio/fft.hpp"
#include "src/input/audio/playback.hpp"
#include "src/input/midi/midi_source.hpp"
#include "src/input/run_textures.hpp"
#include "src/config/config.hpp"
#include "src/config/project.hpp"
#include "src/main/render_frame_sink.hpp"
#include "src/main/run_scene.hpp"
#include "src/platform/ctrl_c.hpp"
#include "src/platform/display.hpp"
#include "src/vfx/frame_uniforms.hpp"

namespace lum {

// Modifier bits as the run keeps them; other keyboard states (NumLock, CapsLock) never
// reach them.
inline constexpr std::uint32_t mod_shift = 0x4;
inline constexpr std::uint32_t mod_ctrl = 0x20;
inline constexpr std::uint32_t mod_alt = 0x100;
inline constexpr std::uint32_t mod_logo = 0x800;

struct RenderInputs {
  // The audio analyser with the run's audio input (none: no analysis, `Peak` 0).
  input::AudioFft audio;
  // A MIDI file or port; absent without a MIDI input value.
  std::unique_ptr<input::MidiSource> midi_source;
  // The channel states expressions read and the floats of the MIDI texture.
  kessel::MidiInput midi;
  // Audio (512 x 2), MIDI (128 x 80 floats) and keyboard (512 x 3) textures, created
  // cleared; nothing writes the keyboard texture during the run.
  input::RunTextures textures;
  std::array<std::string, 8> channel_uniform_names;
  vfx::FrameUniforms uniforms;
};

// Carries reload requests from the watcher threads and F5 to the event handler.
class ReloadChannel;

struct RunState {
  RunState(const platform::Display* display, platform::StopFlag stop_flag)
      : display(display), stop_flag(std::move(stop_flag)) {}

  // Frame-rate measurement of the paced loop.
  pacer::FpsMeter fps_meter;
  RenderInputs inputs;
  std::uint16_t target_fps = 30;
  // Present while an audio file plays along (live runs only); takes the pause states.
  std::unique_ptr<input::AudioPlayback> playback;
  const platform::Display* display;  // absent only in tests without a window
  bool paused = false;
  bool recording = false;
  // Before the scene: a scene may use what its factory keeps (the media textures).
  std::unique_ptr<SceneFactory> scenes;
  std::unique_ptr<RunScene> scene;
  std::unique_ptr<FrameSink> sink;
  bool screenshot_requested = false;
  std::optional<std::int32_t> end_frame;
  platform::StopFlag stop_flag;
  bool step_pending = false;
  float cursor_x = 0.f;
  float cursor_y = 0.f;
  std::uint32_t modifiers = 0;
  std::uint64_t fullscreen_monitor = 0;
  bool fullscreen = false;
  bool fullscreen_requested = false;
  Project project;
  Config config;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  cli::Args args;
  bool equirect_default = false;
  float fov_deg = 60.f;
  bool first_build = true;

  // Present in paced runs only.
  ReloadChannel* reload = nullptr;
  // A failure that ends the run once the loop has stopped (a recorder that no longer
  // takes frames); the run returns it after the shut-down.
  std::optional<Error> failure;

  // The frame clock's origin: the -t offset and its frame. Each frame's time is derived
  // from these, never summed, so it cannot drift from the frame counter.
  double start_time = 0.0;
  std::int32_t start_frame = 0;
  // Moves the clock to `frame`, its time with it.
  void set_frame(std::int32_t frame);

  void stop() { stop_flag->store(true); }
  bool stopping() const { return stop_flag->load(); }
};

// The shader time of `frame`: start time + (frame - start frame) / fps, in double,
// narrowed to f32.
float frame_time(double start_time, std::int32_t start_frame, std::int32_t frame, std::uint16_t fps);

// Tells the audio playback the new pause state, when an audio file plays along.
inline void notify_playback(const RunState& s, bool paused) {
  if (s.playback != nullptr) s.playback->send(paused);
}

// The request for the run's next scene build: fresh copies of the config and project
// and the run's fixed settings.
SceneRequest scene_request(const RunState& state);

}  // namespace lum
