#pragma once
// What the run needs of the scene it shows: the view the keys move, the parameter
// bindings it evaluates per frame, the video inputs it refreshes and the drawing. The
// scene builder provides it; the run never looks further into a scene.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/config/config.hpp"
#include "src/config/project.hpp"
#include "src/platform/display.hpp"
#include "src/platform/gl/texture_2d.hpp"
#include "src/rendering/params/bindings.hpp"
#include "src/rendering/params/param_var.hpp"
#include "src/util/error.hpp"
#include "src/vfx/frame_uniforms.hpp"
#include "src/vfx/render_inputs.hpp"
#include "src/vfx/render_view.hpp"

namespace lum {

// The held view keys, in the order a frame applies them.
enum class ViewKey : std::uint8_t {
  Numpad8, Numpad5, Numpad4, Numpad6, Numpad7, Numpad9, S, W, D, A, Q, E,
};
inline constexpr std::size_t view_key_count = 12;

// The camera and projection of a scene, as built and as keys and the wheel change it.
struct SceneView {
  std::uint32_t render_mode = 0;  // 0 perspective, 1 equirectangular 360°
  std::uint32_t stereo_mode = 0;  // StereoMode number
  float fov = 1.0471976f;         // radians, within [1°, 180°]
  float aspect = 1.f;
  float render_fov = 1.0471976f;  // pi/2 in 360° mode, else fov
  std::array<float, 3> view_position{};
  vfx::Mat4 view_rotation = vfx::mat4_identity();
  vfx::Mat4 view_matrix = vfx::mat4_identity();
  std::array<bool, view_key_count> view_keys{};
  float half_ipd = 0.f;
  bool recording = false;
};

// Everything a build is given; the config and project are copies the build consumes.
struct SceneRequest {
  const platform::Display* display = nullptr;
  Config config;
  Project project;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t fps = 30;
  std::optional<float> time;
  bool recording = false;
  bool refetch = false;
  bool equirect = false;
  vfx::StereoMode stereo = vfx::StereoMode::Mono;
  float ipd = 0.063f;
  float fov_rad = 1.0471976f;
  bool first_build = true;
};

// What one frame's drawing reads besides the scene.
struct SceneFrameInputs {
  const vfx::FrameUniforms& uniforms;
  vfx::LiveTextures live;
  platform::DrawableSize framebuffer;
};

class RunScene {
 public:
  virtual ~RunScene() = default;

  virtual SceneView& view() = 0;
  // Variables that changed in this frame; the MIDI step and the scalar step append.
  virtual std::vector<rendering::ParamVar>& changed_vars() = 0;
  virtual rendering::ParamDeps& param_deps() = 0;
  // One PARAM value; a slot outside the scene is a broken invariant.
  virtual float param(rendering::ParamSlot slot) const = 0;
  virtual void set_param(rendering::ParamSlot slot, float value) = 0;
  // Takes the newest frame of each camera and video input into its texture. False when
  // `stop` cut a video file's wait short: the frame is not to be drawn.
  virtual bool update_video_inputs(const std::atomic<bool>& stop) = 0;
  // Renders every chain and composites the output chain into the window frame.
  virtual Status render(const SceneFrameInputs& inputs) = 0;
};

// The project's shaders: ids taken from the service, and paths on disk (watched).
struct ShaderSources {
  std::vector<std::string> ids;
  std::vector<std::filesystem::path> paths;
};

// Builds scenes for the run (at the start and on every reload) and names the project's
// shader sources. Owns what the builds keep between them (the scene lists).
class SceneFactory {
 public:
  virtual ~SceneFactory() = default;
  virtual Result<std::unique_ptr<RunScene>> build(SceneRequest request) = 0;
  virtual Result<ShaderSources> sources(const Project& project) = 0;
};

// The factory over the project's scene builder.
std::unique_ptr<SceneFactory> make_scene_factory();

}  // namespace lum
