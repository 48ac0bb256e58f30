// Rendering and read-back alone, as `lumo rec` does them but without the encoder: the
// shader folder built into a one-chain scene, drawn into the window, copied into the
// recording target and read back through the read-back queue, then the buffer swap.
// Driven by bench/rec_bench.py.
//
//   lum_readback_bench --shader FOLDER [--size WxH] [--fps N] [--frames N] [--raw-out FILE]
//   lum_readback_bench --ffmpeg-args [--size WxH] [--fps N]
//
// Prints "frames N seconds S fps F". With --raw-out the read-back frames are written to
// FILE as the recorder would send them (the write is then part of the time: use it only
// to make an input for the encoder).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "src/asset/manager.hpp"
#include "src/config/config.hpp"
#include "src/config/project.hpp"
#include "src/platform/display.hpp"
#include "src/rendering/scene.hpp"
#include "src/rendering/scene_render.hpp"
#include "src/screenshot/readback_queue.hpp"
#include "src/screenshot/readback_sinks.hpp"
#include "src/video/output.hpp"

namespace {

using namespace lum;
namespace gl = platform::gl;

struct Options {
  std::string shader;
  std::uint32_t width = 1280, height = 720;
  std::uint16_t fps = 30;
  std::uint32_t frames = 300;
  std::string raw_out;
  bool ffmpeg_args = false;
};

[[noreturn]] void usage(const std::string& why) {
  std::fprintf(stderr, "lum_readback_bench: %s\n", why.c_str());
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage("missing value for " + a);
      return argv[++i];
    };
    if (a == "--shader") o.shader = value();
    else if (a == "--size") {
      const std::string v = value();
      if (std::sscanf(v.c_str(), "%ux%u", &o.width, &o.height) != 2) usage("bad size " + v);
    } else if (a == "--fps") o.fps = static_cast<std::uint16_t>(std::stoul(value()));
    else if (a == "--frames") o.frames = static_cast<std::uint32_t>(std::stoul(value()));
    else if (a == "--raw-out") o.raw_out = value();
    else if (a == "--ffmpeg-args") o.ffmpeg_args = true;
    else usage("unknown option " + a);
  }
  return o;
}

template <class T>
T ok(Result<T> r, const char* what) {
  if (!r) panic_with_error(std::move(r).error().context(what));
  return std::move(*r);
}
void ok(Status s, const char* what) {
  if (!s) panic_with_error(std::move(s).error().context(what));
}

int run(const Options& o) {
  platform::Display display = ok(platform::Display::create(o.width, o.height), "window");
  // The scene as a recording run builds it for a single shader.
  Config config;
  config.cache_folder = std::filesystem::temp_directory_path() / "lum_readback_bench_cache";
  rendering::SceneOptions options;
  options.width = o.width;
  options.height = o.height;
  options.fps = o.fps;
  options.recording = true;
  options.equirect = true;
  options.fov = 60.f * 0.017453292f;
  asset::AssetManager assets;
  const std::array<ruvo::MidiChannelState, ruvo::midi_channel_count> midi{};
  rendering::Scene scene = ok(rendering::build_scene(config, single_shader_project(o.shader, false), options, assets,
                                                     midi),
                              "scene");
  screenshot::FrameTarget target = ok(screenshot::FrameTarget::create(o.width, o.height), "recording target");

  std::FILE* raw = nullptr;
  if (!o.raw_out.empty() && !(raw = std::fopen(o.raw_out.c_str(), "wb"))) usage("cannot write " + o.raw_out);
  std::uint64_t collected = 0;
  auto take = [&](std::vector<screenshot::ReadbackImage> images) {
    for (const auto& img : images) {
      ++collected;
      if (raw != nullptr && std::fwrite(img.pixels.data(), 1, img.pixels.size(), raw) != img.pixels.size())
        usage("writing the raw stream failed");
    }
  };

  vfx::FrameUniforms u;
  u.time_delta = 1.0f / o.fps;
  u.frame_rate = o.fps;
  screenshot::ReadbackQueue queue;
  const auto start = std::chrono::steady_clock::now();
  for (std::uint32_t i = 0; i < o.frames; ++i) {
    const auto size = display.drawable_size();
    const vfx::RenderInputs inputs{u, assets, {}};
    ok(rendering::render_scene_frame(scene, {nullptr, size.width, size.height}, inputs), "render");
    target.copy_from_window(size.width, size.height);
    ok(queue.start(target.framebuffer), "read-back");
    take(ok(queue.take_ready(), "collect"));
    display.swap();
    queue.next_frame();
    u.time += u.time_delta;
    u.frame += 1;
  }
  take(ok(queue.drain(), "drain"));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (raw != nullptr) std::fclose(raw);
  if (collected != o.frames) panic(fmt::format("read back {} of {} frames", collected, o.frames));
  fmt::print("frames {} seconds {:.3f} fps {:.2f}\n", o.frames, seconds, o.frames / seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  if (o.ffmpeg_args) {
    video::RecordingSettings s;
    s.width = o.width;
    s.height = o.height;
    s.fps = o.fps;
    for (const auto& a : video::recorder_args(s, "OUTPUT")) fmt::print("{}\n", a);
    return 0;
  }
  if (o.shader.empty()) usage("--shader is required");
  return run(o);
}
