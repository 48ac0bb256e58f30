#include "src/main/render_frame.hpp"

#include <epoxy/gl.h>

#include "src/input/midi/midi_frame.hpp"
#include "src/main/events_view.hpp"
#include "src/rendering/param_eval.hpp"
#include "src/util/log.hpp"

namespace lum {
namespace {

constexpr std::string_view log_target = "lumatrope::main::render_frame";

// The audio window moves on by this frame's samples; the texture and `Peak` follow.
void advance_audio_input(RunState& s) {
  if (auto st = s.inputs.audio.step(s.inputs.textures.audio()); !st)
    panic_with_error(std::move(st).error().context("uploading the audio texture"));
}

// The messages due in this frame mark their variables as changed and are applied; the
// MIDI texture is replaced in every frame, with or without a source.
void advance_midi_input(RunState& s) {
  auto& in = s.inputs;
  const std::vector<narvo::ChanHighLvlMsg> messages =
      in.midi_source != nullptr ? in.midi_source->update() : std::vector<narvo::ChanHighLvlMsg>{};
  rendering::mark_changed_vars(s.scene->changed_vars(), messages);
  input::update_midi_input(in.midi, messages, in.textures.midi());
}

rendering::ParamInputs param_inputs(const RunState& s) {
  rendering::ParamInputs in = rendering::zero_param_inputs();
  in.midi = s.inputs.midi.channels;
  in.peak = s.inputs.audio.peak();  // 0 without an audio input
  // The MIDI positions stay 0 without a MIDI source.
  if (const auto* src = s.inputs.midi_source.get()) {
    in.midi_beat = src->midi_beat();
    in.midi_bar = src->midi_bar();
    in.bar_time = src->bar_time();
  }
  return in;
}

void begin_window_frame(const RunState& s) {
  const platform::DrawableSize size =
      s.display != nullptr ? s.display->drawable_size() : platform::DrawableSize{s.width, s.height};
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height));
  // No clear here: the scene clears the frame to opaque black itself, or draws over all of it.
}

vfx::LiveTextures live_textures(RenderInputs& in) {
  if (!in.textures.midi().created()) return {};
  return in.textures.live();
}

}  // namespace

void evaluate_params(RunScene& scene, const rendering::ParamInputs& inputs) {
  rendering::evaluate_changed(
      scene.changed_vars(), scene.param_deps(), inputs, [&](rendering::ParamSlot slot) { return scene.param(slot); },
      [&](rendering::ParamSlot slot, float value) { scene.set_param(slot, value); });
}

void render_frame(RunState& s) {
  if (s.paused || s.scene == nullptr) return;
  auto& u = s.inputs.uniforms;
  if (u.frame % static_cast<std::int32_t>(s.target_fps) == 0)
    LUM_INFO("render timestamp (sec): {}", u.frame / static_cast<std::int32_t>(s.target_fps));

  advance_audio_input(s);
  advance_midi_input(s);

  auto& changed = s.scene->changed_vars();
  for (const auto kind : rendering::scene_var_kinds) changed.push_back(rendering::ParamVar::scene(kind));
  evaluate_params(*s.scene, param_inputs(s));

  begin_window_frame(s);
  apply_view_keys(s.scene->view());
  // Stopped while a video file's frame was still to come: the frame is left out, so a
  // recording never holds one whose video is a frame behind.
  if (!s.scene->update_video_inputs(*s.stop_flag)) return;
  const platform::DrawableSize framebuffer =
      s.display != nullptr ? s.display->drawable_size() : platform::DrawableSize{s.width, s.height};
  if (auto st = s.scene->render({u, live_textures(s.inputs), framebuffer}); !st)
    panic_with_error(std::move(st).error().context("rendering the scene"));

  // Read back before the swap: afterwards the back buffer's content is undefined.
  if (s.sink != nullptr && s.display != nullptr) {
    if (auto st = s.sink->take_frame(*s.display, s.screenshot_requested); !st && !s.failure) {
      s.failure = std::move(st).error();
      s.stop();
    }
  }
  if (s.display != nullptr) s.display->swap();

  if (s.sink != nullptr) s.sink->next_frame();
  s.set_frame(u.frame + 1);

  if (s.end_frame && u.frame >= *s.end_frame) s.stop();

  if (s.step_pending) {
    s.step_pending = false;
    s.paused = true;
    notify_playback(s, true);
  }
}

}  // namespace lum
