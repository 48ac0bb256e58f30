#pragma once
// The runtime scene of a project: opened custom inputs, chains of layer effects with
// their render targets, the parameter bindings, the compositing quad and the view.
// Built by build_scene at the start of a run and on every reload; drawn every frame by
// the functions of scene_render.hpp and param_eval.hpp.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "ruvo/midi_channel_state.hpp"
#include "src/asset/manager.hpp"
#include "src/config/config.hpp"
#include "src/config/project.hpp"
#include "src/platform/gl/texture_2d.hpp"
#include "src/platform/gl/texture_cube.hpp"
#include "src/rendering/params/bindings.hpp"
#include "src/rendering/params/param_var.hpp"
#include "src/rendering/quad_renderer.hpp"
#include "src/rendering/scene_chains.hpp"
#include "src/rendering/scene_validate.hpp"
#include "src/rendering/view.hpp"
#include "src/util/error.hpp"
#include "src/vfx/chain.hpp"
#include "src/vfx/ping_pong.hpp"
#include "src/video/input.hpp"

namespace lum::rendering {

struct Scene {
  // Variable -> the parameter functions to evaluate when it changed.
  ParamDeps param_deps;
  std::vector<video::VideoInput> video_inputs;               // Cam and Vid inputs in project order
  std::vector<platform::gl::Texture2D> image_textures;    // Img inputs in project order
  std::vector<platform::gl::TextureCube> cubemap_textures;  // Cubemap inputs in project order
  std::vector<vfx::EffectChain> chains;                   // project order
  // Per chain, same index: the chain's size, its 2D and its cubemap output targets. The
  // cubemap pair is empty unless the chain is read as a cubemap; the 2D pair exists for a
  // chain read as a texture, and for the output chain from the first frame that
  // composites it (one drawn straight into the window never needs it).
  std::vector<vfx::ChainSize> chain_sizes;
  std::vector<std::optional<vfx::PingPongTexture>> chain_textures;
  std::vector<vfx::PingPongTexture> chain_cubemaps;
  // Per chain: where a layer's result goes for the next layer, kept apart from the
  // output targets so that drawing the last layer more than once in a frame always
  // reads the layer before it. Present only when a later layer reads that kind.
  std::vector<std::optional<vfx::PingPongTexture>> layer_textures;
  std::vector<std::optional<vfx::PingPongTexture>> layer_cubemaps;
  QuadRenderer quad_renderer;
  size_t output_chain = 0;
  CubemapFaces cubemap_faces{};
  // Variables changed in this frame; filled and drained within one redraw.
  std::vector<ParamVar> changed_vars;
  ViewSettings view;
};

// What the run passes to a scene build besides the project and config.
struct SceneOptions {
  uint32_t width = 0;  // output resolution
  uint32_t height = 0;
  uint16_t fps = 30;                 // for camera and video inputs
  std::optional<float> time_offset;  // start offset of the run, seconds
  bool recording = false;
  bool refetch = false;      // download shader records again
  bool equirect = false;     // recording XOR --invproj
  int32_t stereo_mode = 0;   // StereoMode
  float ipd = 0.0f;
  float fov = 1.5707964f;    // radians
  bool first_build = true;   // false for every rebuild on reload
};

// Builds the scene on the current GL context. The first failure ends the build and
// releases everything made so far.
Result<Scene> build_scene(Config config, Project project, const SceneOptions& options, asset::AssetManager& assets,
                          std::span<const ruvo::MidiChannelState, ruvo::midi_channel_count> midi_states);

// Called once per build after the project checks, with the alias map: reads what the
// build's shader resolution needs (the local shader folders) and gives back how each
// layer becomes an effect.
using SceneShaderLoader =
    std::function<Result<LayerLoader>(const Config& config, ShaderMap shader_map, const SceneOptions& options)>;

// build_scene with its shader resolution given: every stage but the one that turns
// names into effects.
Result<Scene> build_scene_with(Config config, Project project, const SceneOptions& options,
                               std::span<const ruvo::MidiChannelState, ruvo::midi_channel_count> midi_states,
                               const SceneShaderLoader& shader_loader);

}  // namespace lum::rendering
