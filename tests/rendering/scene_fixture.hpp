#pragma once
// Scene tests on a real context: shader exports and images written into a fresh working
// folder, projects read from their text, frames rendered into an offscreen target.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ruvo/midi_channel_state.hpp"
#include "src/asset/manager.hpp"
#include "src/rendering/scene.hpp"
#include "src/rendering/scene_render.hpp"
#include "src/util/log.hpp"
#include "src/vfx/frame_uniforms.hpp"
#include "tests/rendering/scene_files.hpp"
#include "tests/support/gl/headless_gl.hpp"
#include "tests/support/temp_dir.hpp"
#include "vitrine/json_writer.hpp"
#include "vitrine/model.hpp"

namespace lum::rendering::testing {

namespace fs = std::filesystem;

// The media cubemap that cube-reading shaders bind on their channel 0.
inline constexpr const char* cube_media = "/media/a/cube.png";

inline vitrine::Input keyboard_input(int channel) {
  return {"kbd", "/presets/tex00.jpg", vitrine::InputType::Keyboard, channel,
          {vitrine::Filter::Linear, vitrine::Wrap::Clamp, false, false, "byte"}};
}
inline vitrine::Input cube_input(int channel) {
  return {"cube", cube_media, vitrine::InputType::Cubemap, channel,
          {vitrine::Filter::Linear, vitrine::Wrap::Clamp, false, false, "byte"}};
}

// A constant colour whose red is the PARAM `level`.
inline constexpr const char* solid_code =
    "float level = 0.25; //! PARAM\n"
    "void mainImage(out vec4 c, in vec2 f) { c = vec4(level, 0.0, 0.0, 1.0); }\n";
// Red grows by 0.125 per frame.
inline constexpr const char* frame_code =
    "void mainImage(out vec4 c, in vec2 f) { c = vec4(float(iFrame) * 0.125, 0.0, 0.0, 1.0); }\n";
// Shows its input 0.
inline constexpr const char* show_code =
    "//! INPUT 0\n"
    "void mainImage(out vec4 c, in vec2 f) { c = texture(iChannel0, f / iResolution.xy); }\n";
// Its input 0 with 0.25 added to green.
inline constexpr const char* tint_code =
    "//! INPUT 0\n"
    "void mainImage(out vec4 c, in vec2 f) {\n"
    "  vec4 t = texture(iChannel0, f / iResolution.xy);\n"
    "  c = vec4(t.r, t.g + 0.25, t.b, 1.0);\n"
    "}\n";
// Red of input 0 and red of input 1.
inline constexpr const char* two_inputs_code =
    "//! INPUT 0, 1\n"
    "void mainImage(out vec4 c, in vec2 f) {\n"
    "  vec2 uv = f / iResolution.xy;\n"
    "  c = vec4(texture(iChannel0, uv).r, texture(iChannel1, uv).r, 0.0, 1.0);\n"
    "}\n";
// Grey in 2D; as a cube, each direction's colour rd * 0.5 + 0.5.
inline constexpr const char* vr_code =
    "void mainImage(out vec4 c, in vec2 f) { c = vec4(0.5, 0.5, 0.5, 1.0); }\n"
    "void mainVR(out vec4 c, in vec2 f, in vec3 ro, in vec3 rd) { c = vec4(rd * 0.5 + 0.5, 1.0); }\n";
// Column x shows its input 0 (a cubemap) in the direction of face x % 6.
inline constexpr const char* cube_read_code =
    "//! INPUT 0\n"
    "void mainImage(out vec4 c, in vec2 f) {\n"
    "  vec3 d[6] = vec3[6](vec3(1, 0, 0), vec3(-1, 0, 0), vec3(0, 1, 0), vec3(0, -1, 0), vec3(0, 0, 1), "
    "vec3(0, 0, -1));\n"
    "  c = texture(iChannel0, d[int(f.x) % 6]);\n"
    "}\n";

class SceneTest : public test::GlTest {
 protected:
  void SetUp() override {
    test::GlTest::SetUp();
    old_cwd_ = fs::current_path();
    fs::create_directories(dir_ / "work");
    fs::current_path(dir_ / "work");
    for (const char* name : {"HOME", "XDG_DATA_HOME", "LUM_LOG"}) {
      const char* v = std::getenv(name);
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    setenv("HOME", (dir_ / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_ / "xdg").c_str(), 1);
    setenv("LUM_LOG", "info", 1);
    log::init_logging();
    log::set_capture(&log_);
    config_.cache_folder = dir_ / "cache";
    // The media cubemap's six faces, already in the download cache.
    test::write_png(dir_ / "cache/cube.png", 2, {9, 9, 9, 255});
    for (int i = 1; i < 6; ++i) test::write_png(dir_ / ("cache/cube_" + std::to_string(i) + ".png"), 2, {9, 9, 9, 255});
  }
  void TearDown() override {
    log::set_capture(nullptr);
    fs::current_path(old_cwd_);
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    log::init_logging();
    test::GlTest::TearDown();
  }

  // A JSON export with one image pass; gives back its path.
  std::string shader(const std::string& name, const std::string& code, std::vector<vitrine::Input> inputs = {}) {
    vitrine::Shader s;
    s.ver = "0.1";
    s.info.id = name;
    s.info.name = name;
    s.renderpass.push_back({vitrine::PassType::Image, "Image", "", std::move(inputs), {{"4dfGRr", 0}}, code, {}});
    const fs::path path = dir_ / "shaders" / (name + ".json");
    test::write_file(path, vitrine::shader_to_json_pretty(s));
    return path.string();
  }
  // The shaders every test may name, by kind.
  std::string solid() { return shader("solid", solid_code); }
  std::string show() { return shader("show", show_code, {keyboard_input(0)}); }
  std::string cube_reader() { return shader("cube_read", cube_read_code, {cube_input(0)}); }
  std::string vr() { return shader("vr", vr_code); }

  Result<Scene> build(const std::string& project_text, uint32_t width = 8, uint32_t height = 8) {
    auto project = parse_project("#![enable(implicit_some)]\n" + project_text);
    if (!project) return std::unexpected(project.error());
    SceneOptions options;
    options.width = width;
    options.height = height;
    return build_scene(config_, std::move(*project), options, assets_, midi_);
  }

  // Renders one frame with the current uniforms into a target of the given size.
  test::RgbaImage frame(Scene& scene, uint32_t width, uint32_t height) {
    auto target = test::RenderTarget::create(width, height);
    const vfx::RenderInputs inputs{uniforms_, assets_, {}};
    const auto r = render_scene_frame(scene, FrameTarget{&target.framebuffer, width, height}, inputs);
    EXPECT_TRUE(r) << (r ? "" : r.error().joined());
    return target.read();
  }

  test::TempDir dir_;
  std::string log_;
  Config config_;
  asset::AssetManager assets_;
  std::array<ruvo::MidiChannelState, ruvo::midi_channel_count> midi_{};
  vfx::FrameUniforms uniforms_;

 private:
  fs::path old_cwd_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace lum::rendering::testing
