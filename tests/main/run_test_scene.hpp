#pragma once
// A scene for the run's own tests: it fills the window with one colour and counts its
// frames, so the run's keys, clock and reloads can be checked without loading shaders.
#include <epoxy/gl.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pacer/clock.hpp"
#include "src/main/run_scene.hpp"
#include "tests/support/temp_dir.hpp"

namespace lum::test {

class ColourScene final : public RunScene {
 public:
  explicit ColourScene(std::string source, std::array<float, 3> colour = {0.2f, 0.6f, 0.9f})
      : source_(std::move(source)), colour_(colour) {
    view_.fov = view_.render_fov = 1.0471976f;
  }

  SceneView& view() override { return view_; }
  std::vector<rendering::ParamVar>& changed_vars() override { return changed_; }
  rendering::ParamDeps& param_deps() override { return deps_; }
  float param(rendering::ParamSlot s) const override { return params_.at(s.param); }
  void set_param(rendering::ParamSlot s, float v) override {
    params_.at(s.param) = v;
    ++param_writes;
  }
  bool update_video_inputs(const std::atomic<bool>&) override { return true; }
  Status render(const SceneFrameInputs& in) override {
    frames.push_back(in.uniforms.frame);
    glClearColor(colour_[0], colour_[1], colour_[2], 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    return {};
  }

  const std::string& source() const { return source_; }
  std::vector<std::int32_t> frames;  // iFrame of every rendered frame
  std::array<float, 4> params_{};
  int param_writes = 0;

 private:
  std::string source_;
  std::array<float, 3> colour_;
  SceneView view_;
  std::vector<rendering::ParamVar> changed_;
  rendering::ParamDeps deps_;
};

// Builds a ColourScene from the text of one file, which is also the only shader source
// on disk; a text that starts with "broken" fails like a shader that does not compile.
class FileScenes final : public SceneFactory {
 public:
  explicit FileScenes(std::filesystem::path file) : file_(std::move(file)) {}

  Result<std::unique_ptr<RunScene>> build(SceneRequest r) override {
    ++builds;
    last_request_first_build = r.first_build;
    std::string text = read_file(file_);
    if (text.starts_with("broken")) return fail("fragment shader compilation failed");
    auto scene = std::make_unique<ColourScene>(std::move(text));
    scene->view().recording = r.recording;
    return scene;
  }
  Result<ShaderSources> sources(const Project&) override { return ShaderSources{{}, {file_}}; }

  int builds = 0;
  bool last_request_first_build = true;

 private:
  std::filesystem::path file_;
};

// A clock the test moves by hand; sleeping moves it too.
class ManualClock final : public pacer::Clock {
 public:
  std::uint64_t now_ns() override { return now.load(); }
  void sleep_ms(std::uint32_t ms) override { now += std::uint64_t{ms} * 1'000'000; }
  std::atomic<std::uint64_t> now{1'000'000'000};
};

}  // namespace lum::test
