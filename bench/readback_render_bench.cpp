// Rendering and read-back alone, as `lumo rec` does them but without the encoder: the
// shader folder built into a one-chain scene, drawn into the window and read back
// through the recording's read-back queue, then the buffer swap.
// Beside it the yardstick: the same output pass drawn once per frame straight into an
// RGBA8 framebuffer of the recording size and read back with one synchronous
// glReadPixels, nothing presented. Driven by bench/rec_bench.py.
//
//   lum_readback_bench --shader FOLDER [--size WxH] [--fps N] [--frames N] [--rounds N]
//   lum_readback_bench --shader FOLDER --path ours|baseline [--raw-out FILE] [...]
//   lum_readback_bench --ffmpeg-args [--size WxH] [--fps N]
//
// Without --path, rounds of both run in turn (A B, B A, ...) in one process and it
// prints "ours fps F", "baseline fps F" (medians of the rounds) and "ratio R" (the
// median of the rounds' ours/baseline). With --path one round of that path runs and it
// prints "frames N seconds S fps F". With --raw-out the read-back frames are written to
// FILE as the recorder would send them (the write is then part of the time: use it only
// to make an input for the encoder).
#include <algorithm>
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
#include "src/video/frame_layout.hpp"
#include "src/video/output.hpp"
#include "src/vfx/frame_uniforms.hpp"
#include "src/vfx/render.hpp"

namespace {

using namespace lum;
namespace gl = platform::gl;

struct Options {
  std::string shader;
  std::uint32_t width = 1280, height = 720;
  std::uint16_t fps = 30;
  std::uint32_t frames = 300;
  std::uint32_t rounds = 3;
  std::string path;  // "ours", "baseline" or empty for both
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
    else if (a == "--rounds") o.rounds = static_cast<std::uint32_t>(std::stoul(value()));
    else if (a == "--path") {
      o.path = value();
      if (o.path != "ours" && o.path != "baseline") usage("--path takes ours or baseline");
    } else if (a == "--raw-out") o.raw_out = value();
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

struct Bench {
  const Options& o;
  platform::Display display;
  asset::AssetManager assets;
  rendering::Scene scene;
  std::FILE* raw = nullptr;
};

// Frames as the recorder's writer hands them to ffmpeg: rgb24.
void write_raw(Bench& b, const std::vector<std::uint8_t>& pixels, video::FrameLayout layout) {
  if (b.raw == nullptr) return;
  std::vector<std::uint8_t> rgb;
  if (layout != video::FrameLayout::Rgb) {
    rgb.resize(pixels.size() / 4 * 3);
    video::pack_rgb(pixels, layout, rgb);
  }
  const auto& out = layout == video::FrameLayout::Rgb ? pixels : rgb;
  if (std::fwrite(out.data(), 1, out.size(), b.raw) != out.size()) usage("writing the raw stream failed");
}

// Runs `frame(uniforms)` for every frame; returns the seconds taken.
template <class Frame>
double time_frames(const Options& o, Frame&& frame) {
  vfx::FrameUniforms u;
  u.time_delta = 1.0f / o.fps;
  u.frame_rate = o.fps;
  const auto start = std::chrono::steady_clock::now();
  for (std::uint32_t i = 0; i < o.frames; ++i) {
    frame(u);
    u.time += u.time_delta;
    u.frame += 1;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What `lumo rec` does per frame while its window has the recording's size: the scene
// drawn into the window, the back buffer read back through the recording's bounded
// queue in the driver's own byte order (as the recording sink does), then the swap. The
// images' buffers come straight back, as the recorder's writer gives them back.
double run_ours(Bench& b) {
  const Options& o = b.o;
  std::vector<std::vector<std::uint8_t>> spare;
  auto recycled = [&] {
    std::vector<std::uint8_t> buffer;
    if (!spare.empty()) {
      buffer = std::move(spare.back());
      spare.pop_back();
    }
    return buffer;
  };
  screenshot::ReadbackQueue queue(screenshot::ReadbackBound{}, recycled);
  const video::FrameLayout layout =
      gl::native_rgba_order(0) == gl::PixelFormat::Bgra ? video::FrameLayout::Bgra : video::FrameLayout::Rgba;
  std::uint64_t collected = 0;
  auto take = [&](std::vector<screenshot::ReadbackImage> images) {
    for (auto& img : images) {
      ++collected;
      write_raw(b, img.pixels, img.layout);
      spare.push_back(std::move(img.pixels));
    }
  };
  double seconds = time_frames(o, [&](const vfx::FrameUniforms& u) {
    const auto size = b.display.drawable_size();
    if (size.width != o.width || size.height != o.height) panic("the window does not have the recording's size");
    const vfx::RenderInputs inputs{u, b.assets, {}};
    ok(rendering::render_scene_frame(b.scene, {nullptr, size.width, size.height}, inputs), "render");
    ok(queue.start_window(size.width, size.height, layout), "read-back");
    take(ok(queue.take_ready(), "collect"));
    b.display.swap();
    queue.next_frame();
  });
  const auto t0 = std::chrono::steady_clock::now();
  take(ok(queue.drain(), "drain"));
  seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (collected != o.frames) panic(fmt::format("read back {} of {} frames", collected, o.frames));
  return seconds;
}

// The yardstick: the output chain's last layer drawn straight into an RGBA8 framebuffer
// of the recording size (its output pass with the output view, as the scene draws it)
// and read back at once; nothing is presented.
double run_baseline(Bench& b) {
  const Options& o = b.o;
  auto texture = ok(gl::Texture2D::create(o.width, o.height, gl::TextureFormat::Rgba8, gl::Mipmaps::One), "target");
  gl::Framebuffer framebuffer = gl::Framebuffer::create();
  ok(framebuffer.attach(texture, 0), "target");
  std::vector<std::uint8_t> pixels(std::size_t{o.width} * o.height * 4);
  vfx::Effect& effect = b.scene.chains[b.scene.output_chain].last_layer();
  return time_frames(o, [&](const vfx::FrameUniforms& u) {
    const vfx::RenderInputs inputs{u, b.assets, {}};
    ok(vfx::render_effect(effect, inputs, {}, {}, b.scene.cubemap_faces, false), "render");
    ok(vfx::render_pass(effect, effect.output_pass, vfx::frame_uniform_values(u), inputs, {},
                        vfx::TargetTexture::of(texture), b.scene.cubemap_faces, &b.scene.view),
       "render");
    ok(framebuffer.read_pixels(0, 0, o.width, o.height, gl::PixelFormat::Rgba, gl::PixelType::U8,
                               std::as_writable_bytes(std::span(pixels))),
       "read-back");
    write_raw(b, pixels, video::FrameLayout::Rgba);
  });
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int run(const Options& o) {
  Bench b{o, ok(platform::Display::create(o.width, o.height), "window"), {}, {}, nullptr};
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
  const std::array<ruvo::MidiChannelState, ruvo::midi_channel_count> midi{};
  b.scene = ok(rendering::build_scene(config, single_shader_project(o.shader, false), options, b.assets, midi),
               "scene");

  if (!o.path.empty()) {
    if (!o.raw_out.empty() && !(b.raw = std::fopen(o.raw_out.c_str(), "wb"))) usage("cannot write " + o.raw_out);
    const double seconds = o.path == "ours" ? run_ours(b) : run_baseline(b);
    if (b.raw != nullptr) std::fclose(b.raw);
    fmt::print("frames {} seconds {:.3f} fps {:.2f}\n", o.frames, seconds, o.frames / seconds);
    return 0;
  }
  if (!o.raw_out.empty()) usage("--raw-out needs --path");
  std::vector<double> ours, baseline, ratio;
  for (std::uint32_t r = 0; r < std::max(o.rounds, 1u); ++r) {
    // Alternate which goes first, so a drift of the machine's speed meets both alike.
    double a = 0, c = 0;
    if (r % 2 == 0) {
      a = o.frames / run_ours(b);
      c = o.frames / run_baseline(b);
    } else {
      c = o.frames / run_baseline(b);
      a = o.frames / run_ours(b);
    }
    fmt::print("round {}: ours fps {:.2f} baseline fps {:.2f}\n", r + 1, a, c);
    ours.push_back(a);
    baseline.push_back(c);
    ratio.push_back(a / c);
  }
  fmt::print("ours fps {:.2f}\nbaseline fps {:.2f}\nratio {:.3f}\n", median(ours), median(baseline), median(ratio));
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
