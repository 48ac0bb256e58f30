/*
 * Builds a Scene from a config and a project in a fixed order. It runs the project checks and
 * shader resolution, opens the custom inputs, and builds every chain with its render targets. It
 * then binds layer parameters to variables, checks cubemap use and creates the compositing quad
 * and cube faces. Only after load_scene succeeds does build_scene_with fill in the view settings.
 */
#include "src/rendering/scene.hpp"

#include <utility>

#include "src/rendering/custom_inputs.hpp"
#include "src/rendering/param_eval.hpp"
#include "src/rendering/scene_chains.hpp"
#include "src/rendering/scene_validate.hpp"
#include "src/rendering/scene_view.hpp"

namespace lum::rendering {

namespace {

// What binding needs of the built chains: every pass's PARAM names and each layer's cfg.
std::vector<std::vector<LayerParamSource>> param_sources(const std::vector<vfx::EffectChain>& chains,
                                                         std::span<const ChainConfig> configs) {
  // The result is indexed like the chains: out[c][l] holds, for layer l of chain c, one list of
  // PARAM names per pass and a copy of that layer's cfg entries. configs must line up with chains,
  // which holds because load_scene builds one chain per config, in order, with one effect per
  // layer.
  std::vector<std::vector<LayerParamSource>> out;
  for (size_t c = 0; c < chains.size(); ++c) {
    auto& layers = out.emplace_back();
    for (size_t l = 0; l < chains[c].layers.size(); ++l) {
      LayerParamSource& source = layers.emplace_back();
      for (const vfx::EffectPass& pass : chains[c].layers[l].passes) {
        auto& names = source.pass_params.emplace_back();
        for (const vfx::PassParam& p : pass.params) names.push_back(p.name);
      }
      for (const auto& entry : configs[c].layers[l].cfg) source.cfg.push_back(entry);
    }
  }
  return out;
}

Status load_scene(Scene& scene, Config config, Project project, const SceneOptions& options,
                  std::span<const ruvo::MidiChannelState, ruvo::midi_channel_count> midi,
                  const SceneShaderLoader& shader_loader) {
  ShaderMap shader_map = LUM_TRY(prepare_project(project, config));
  LayerLoader load_layer = LUM_TRY(shader_loader(config, std::move(shader_map), options));

  // Inputs are opened before any chain is built because bind_inputs resolves each chain's input
  // references against inputs.slots.
  OpenedInputs inputs = LUM_TRY(open_custom_inputs(project.inputs, options.fps, options.time_offset));
  scene.video_inputs = std::move(inputs.video_inputs);
  scene.image_textures = std::move(inputs.image_textures);
  scene.cubemap_textures = std::move(inputs.cubemap_textures);

  ChainBuildContext context{
      .shader_scale = project.shader_scale.value_or(config.shader_scale),
      .width = options.width,
      .height = options.height,
      .chains = project.chains,
      .output = &project.output,
      .inputs = inputs.slots,
      .load_layer = std::move(load_layer),
  };
  std::optional<size_t> output_chain;
  for (const ChainConfig& config_chain : project.chains) {
    BuiltChain built = LUM_TRY(build_chain(config_chain, context));
    // The output chain is found by id while building; if several chains carry that id, the last
    // one wins.
    if (config_chain.id == project.output.id) output_chain = scene.chains.size();
    scene.chains.push_back(std::move(built.chain));
    scene.chain_sizes.push_back(built.size);
    scene.chain_textures.push_back(std::move(built.texture));
    scene.chain_cubemaps.push_back(std::move(built.cubemap));
    scene.layer_textures.push_back(std::move(built.layer_texture));
    scene.layer_cubemaps.push_back(std::move(built.layer_cubemap));
  }
  if (!output_chain) return failf("output chain `{}` is not defined", project.output.id);
  scene.output_chain = *output_chain;

  // Binding needs the built effects' PARAM names, so it runs only after every chain exists.
  BoundParams bound = LUM_TRY(bind_layer_params(param_sources(scene.chains, project.chains), midi));
  scene.param_deps = std::move(bound.deps);
  LUM_TRY(vfx::check_chain_cubemaps(scene.chains, scene.output_chain, project.output.cubemap));
  scene.quad_renderer = LUM_TRY(QuadRenderer::create());
  scene.cubemap_faces = make_cubemap_faces();
  // Parameters that binding resolved to constants get their values once here.
  for (const ConstantParam& constant : bound.constants) param_value(scene, constant.slot) = constant.value;
  return {};
}

}  // namespace

Result<Scene> build_scene_with(Config config, Project project, const SceneOptions& options,
                               std::span<const ruvo::MidiChannelState, ruvo::midi_channel_count> midi_states,
                               const SceneShaderLoader& shader_loader) {
  // The eye vectors are read before project is moved into load_scene, after which they are no
  // longer available here.
  const Mat4 view_matrix = look_at_rotation(project.eye_dir, project.eye_up);
  Scene scene;
  LUM_TRY(load_scene(scene, std::move(config), std::move(project), options, midi_states, shader_loader));
  // render_mode is 1 for equirectangular output and 0 otherwise, and half_ipd is half the eye
  // distance: an ipd of 0.064 gives 0.032.
  scene.view = ViewSettings{
      .render_mode = options.equirect ? 1 : 0,
      .stereo_mode = options.stereo_mode,
      .fov = options.fov,
      .view_matrix = view_matrix,
      .rotate_keys = {},
      .half_ipd = options.ipd * 0.5f,
      .recording = options.recording,
  };
  return scene;
}

}  // namespace lum::rendering
