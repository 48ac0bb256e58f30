/*
 * Adapts the project's scene builder to the run's scene interface. ProjectScenes turns a
 * SceneRequest into build options, builds a scene with its asset manager and wraps it in a
 * ProjectScene, which copies the built view settings into a SceneView. The run then changes that
 * SceneView, and each render writes it back into the scene's view settings before drawing. A scene
 * keeps a pointer to its factory's asset manager, so the factory has to outlive every scene it
 * built.
 */
#include "src/main/run_scene.hpp"

#include "src/asset/manager.hpp"
#include "src/asset/sources.hpp"
#include "src/rendering/param_eval.hpp"
#include "src/rendering/scene.hpp"
#include "src/rendering/scene_render.hpp"

namespace lum {
namespace {

// A scene built from the project. The run moves the camera itself (the held keys
// translate as well as turn), so the scene's own key turns stay off and the view is
// handed over before every frame.
class ProjectScene final : public RunScene {
 public:
  ProjectScene(rendering::Scene scene, const SceneRequest& r, const asset::AssetManager& assets)
      : scene_(std::move(scene)), assets_(&assets) {
    const vfx::ViewSettings& v = scene_.view;
    view_.render_mode = static_cast<std::uint32_t>(v.render_mode);
    view_.stereo_mode = static_cast<std::uint32_t>(v.stereo_mode);
    view_.fov = r.fov_rad;
    // In equirectangular mode (render_mode 1) the scene is drawn with pi/2 while fov keeps the
    // requested angle: a 60° request keeps fov near 1.047 but renders with about 1.571.
    view_.render_fov = view_.render_mode == 1 ? 1.5707964f : r.fov_rad;
    // The aspect comes from the requested size; for example, 1920 x 1080 gives about 1.778.
    view_.aspect = static_cast<float>(r.width) / static_cast<float>(r.height);
    view_.view_rotation = v.view_matrix;
    view_.view_matrix = v.view_matrix;
    view_.half_ipd = v.half_ipd;
    view_.recording = v.recording;
  }

  SceneView& view() override { return view_; }
  std::vector<rendering::ParamVar>& changed_vars() override { return scene_.changed_vars; }
  rendering::ParamDeps& param_deps() override { return scene_.param_deps; }
  float param(rendering::ParamSlot slot) const override {
    return rendering::param_value(const_cast<rendering::Scene&>(scene_), slot);
  }
  void set_param(rendering::ParamSlot slot, float value) override { rendering::param_value(scene_, slot) = value; }
  bool update_video_inputs(const std::atomic<bool>& stop) override {
    return rendering::update_video_inputs(scene_, stop);
  }

  // The run's view is written back on every frame. The scene gets render_fov, not fov, and its key
  // turns are cleared, so only the run's own camera moves apply.
  Status render(const SceneFrameInputs& in) override {
    vfx::ViewSettings& v = scene_.view;
    v.render_mode = static_cast<std::int32_t>(view_.render_mode);
    v.stereo_mode = static_cast<std::int32_t>(view_.stereo_mode);
    v.fov = view_.render_fov;
    v.view_matrix = view_.view_matrix;
    v.rotate_keys = {};
    v.half_ipd = view_.half_ipd;
    const vfx::RenderInputs inputs{in.uniforms, *assets_, in.live};
    return rendering::render_scene_frame(scene_, {nullptr, in.framebuffer.width, in.framebuffer.height}, inputs);
  }

 private:
  rendering::Scene scene_;
  const asset::AssetManager* assets_;
  SceneView view_;
};

// Keeps the media textures between builds, so a reload does not decode them again.
class ProjectScenes final : public SceneFactory {
 public:
  // Copies each request field into the build options; the stereo enum goes over as its integer
  // number.
  Result<std::unique_ptr<RunScene>> build(SceneRequest r) override {
    rendering::SceneOptions o;
    o.width = r.width;
    o.height = r.height;
    o.fps = r.fps;
    o.time_offset = r.time;
    o.recording = r.recording;
    o.refetch = r.refetch;
    o.equirect = r.equirect;
    o.stereo_mode = static_cast<std::int32_t>(r.stereo);
    o.ipd = r.ipd;
    o.fov = r.fov_rad;
    o.first_build = r.first_build;
    // Every build starts from value-initialized MIDI channel states; the run's MIDI state block is
    // not passed in.
    const std::array<ruvo::MidiChannelState, ruvo::midi_channel_count> midi{};
    auto scene = LUM_TRY(rendering::build_scene(std::move(r.config), r.project, o, assets_, midi));
    return std::make_unique<ProjectScene>(std::move(scene), r, assets_);
  }

  // Collects the fx value of every layer in every chain, duplicates included, and passes them with
  // the project's shader list to the lookup, which yields ids and disk paths.
  Result<ShaderSources> sources(const Project& project) override {
    std::vector<std::string> fx;
    for (const ChainConfig& chain : project.chains)
      for (const LayerConfig& layer : chain.layers) fx.push_back(layer.fx);
    auto found = LUM_TRY(asset::shaders_from_shadertoy_and_disk(project.shaders, fx));
    return ShaderSources{std::move(found.shader_ids), std::move(found.shader_paths)};
  }

 private:
  asset::AssetManager assets_;
};

}  // namespace

std::unique_ptr<SceneFactory> make_scene_factory() { return std::make_unique<ProjectScenes>(); }

}  // namespace lum
