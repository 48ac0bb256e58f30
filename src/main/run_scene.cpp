#include "src/main/run_scene.hpp"

namespace lum {
namespace {

// Until the project's scene builder is wired in, a run cannot show anything.
class UnbuiltScenes final : public SceneFactory {
 public:
  Result<std::unique_ptr<RunScene>> build(SceneRequest) override { return fail("scenes are not available yet"); }
  Result<ShaderSources> sources(const Project&) override { return ShaderSources{}; }
};

}  // namespace

std::unique_ptr<SceneFactory> make_scene_factory() { return std::make_unique<UnbuiltScenes>(); }

}  // namespace lum
