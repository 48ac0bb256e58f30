#pragma once
// One frame of a scene: the view turns with its held keys, every chain renders layer
// by layer in project order, and the output chain's picture is drawn over the whole
// target by the quad renderer.
#include <atomic>
#include <cstdint>

#include "src/platform/display.hpp"
#include "src/platform/gl/framebuffer.hpp"
#include "src/rendering/scene.hpp"
#include "src/util/error.hpp"
#include "src/vfx/render_inputs.hpp"

namespace lum::rendering {

// Where the composite goes: the window's own framebuffer (none given) or another one,
// with the size the picture is stretched over.
struct FrameTarget {
  const platform::gl::Framebuffer* framebuffer = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  void bind() const;
};

// Clears the target to opaque black, turns the view, renders every chain and
// composites the output chain into the target; when the target shows the output 1:1 and
// no chain reads it, the output is drawn straight into the target, which it covers whole
// (no clear then). Nothing is presented. A draw the GL layer refuses ends the frame with
// its error.
Status render_scene_frame(Scene& scene, const FrameTarget& target, const vfx::RenderInputs& inputs);

// Takes a frame into each camera and video input's texture, in list order: a video file
// waits for its next frame, a camera gives its newest one if any arrived. False when
// `stop` was set while a video file's frame was still to come: the inputs are not all
// at this frame, so it is not to be drawn.
bool update_video_inputs(Scene& scene, const std::atomic<bool>& stop);

// The video inputs updated, the frame into the window at its current drawable size,
// then the buffer swap; nothing is drawn when `stop` cut the update short.
Status render_scene(Scene& scene, const platform::Display& display, const vfx::RenderInputs& inputs,
                    const std::atomic<bool>& stop);

}  // namespace lum::rendering
