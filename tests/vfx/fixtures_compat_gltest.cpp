// Every real record of the fixture folder becomes an Effect through the program's own
// resolution, with synthetic media in a temporary cache under the names the record
// uses, and renders three frames at a tiny size. Records that Mesa cannot compile are
// reported with the driver's first error line.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "src/asset/cache.hpp"
#include "src/asset/media_texture.hpp"
#include "src/vfx/effect_load.hpp"
#include "tests/asset/media_files.hpp"
#include "tests/support/service/fake_service.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/vfx/effect_fixture.hpp"
#include "tests/vfx/pass_gl.hpp"
#include "tests/vfx/site_record.hpp"

namespace lum::vfx {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Nothing here should reach a network; anything that tried would meet the fake service.
test::FakeService& service = test::process_service();

class FixturesCompat : public test::GlTest {};

void write_bytes(const fs::path& p, const std::vector<std::byte>& bytes) {
  test::write_file(p, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A solid image, a cube map's six faces or a small four-channel volume for every media
// path the record names, as the cache would hold them.
void place_media(const vitrine::Shader& shader, const fs::path& cache) {
  uint8_t shade = 40;
  for (const auto& pass : shader.renderpass) {
    for (const auto& in : pass.inputs) {
      std::string path = in.filepath;
      if (in.type == InputType::Video || in.type == InputType::Webcam) path = std::string(asset::london_media_path);
      if (!path.starts_with("/media/a/")) continue;
      const std::string name = path.substr(9);
      shade = static_cast<uint8_t>(shade + 37);
      if (in.type == InputType::Volume) {
        std::vector<std::byte> voxels(4 * 4 * 4 * 4);
        for (size_t i = 0; i < voxels.size(); ++i) voxels[i] = std::byte(static_cast<uint8_t>(i * 13));
        write_bytes(cache / name, test::volume_file(4, 4, 4, 4, 0, voxels));
      } else if (in.type == InputType::Cubemap) {
        if (in.id == "4dX3Rr") continue;
        const auto faces = asset::cubemap_face_names(name);
        if (!faces) continue;
        for (const auto& face : *faces) write_bytes(cache / face, test::solid_png(4, 4, {shade, 90, 160, 255}));
      } else if (in.type != InputType::Buffer && in.type != InputType::Keyboard && in.type != InputType::Music &&
                 in.type != InputType::Musicstream && in.type != InputType::Mic) {
        write_bytes(cache / name, test::solid_png(4, 4, {shade, 120, 60, 255}));
      }
    }
  }
}

// The first line of the driver's errors in the captured diagnostics.
std::string first_error(const std::string& diagnostics, const Error& e) {
  std::istringstream lines(diagnostics);
  for (std::string line; std::getline(lines, line);)
    if (line.find("error") != std::string::npos) return line;
  return e.joined();
}

TEST_F(FixturesCompat, EveryRecordInstantiatesAndRendersThreeFrames) {
  const fs::path fixtures = test::fixtures_dir();
  if (fixtures.empty()) GTEST_SKIP() << "the shadertoy fixtures beside the checkout are not present";
  service.reset();

  // The run's live textures, as the run would hand them over.
  auto audio = gl::Texture2D::create(512, 2, gl::TextureFormat::R8, gl::Mipmaps::One);
  auto midi = gl::Texture2D::create(128, 80, gl::TextureFormat::R32F, gl::Mipmaps::One);
  auto keyboard = gl::Texture2D::create(512, 3, gl::TextureFormat::R8, gl::Mipmaps::One);
  ASSERT_TRUE(audio && midi && keyboard);

  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(fixtures))
    if (e.path().extension() == ".json") files.push_back(e.path());
  std::sort(files.begin(), files.end());

  size_t compiled = 0;
  std::vector<std::string> not_compiled;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const auto record = read_fixture_record(test::read_file(file));
    ASSERT_TRUE(record) << record.error().joined();

    test::TempDir dir;
    asset::ShaderLoadContext ctx;
    ctx.cache_folder = dir / "cache";
    CapturedStream diagnostics;
    ctx.messages = diagnostics.get();
    const std::string id = record->info.id;
    ASSERT_TRUE(asset::store_shader_entry(ctx.cache_folder, id, *record));
    place_media(*record, ctx.cache_folder);

    RenderWorld world;
    auto effect = instantiate_shader(ctx, world.assets, id, false, 8, 6, std::nullopt);
    if (!effect) {
      // Only the driver may refuse a record; everything else is ours to handle.
      const std::string joined = effect.error().joined();
      EXPECT_NE(joined.find("fragment shader compilation failed"), std::string::npos) << joined;
      not_compiled.push_back(fmt::format("{} ({}): {}", file.stem().string(), id,
                                         first_error(diagnostics.text(), effect.error())));
      continue;
    }
    ++compiled;
    world.live = {&*audio, &*midi, &*keyboard};
    const auto target = rgba32f_target(8, 6);
    for (int frame = 0; frame < 3; ++frame) {
      world.frame.frame = frame;
      world.frame.time = float(frame) / 30.f;
      world.frame.time_delta = 1.f / 30.f;
      world.frame.frame_rate = 30.f;
      const auto r = render_effect(*effect, world.inputs(), {}, TargetTexture::of(target), faces(), true);
      ASSERT_TRUE(r) << "frame " << frame << ": " << r.error().joined();
    }
    glFinish();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // No record reached for the network.
    EXPECT_EQ(service.requests().size(), 0u);
  }
  std::cout << "compatibility: " << compiled << " of " << files.size() << " records compile on Mesa\n";
  for (const auto& line : not_compiled) std::cout << "  not compiled: " << line << "\n";
}

}  // namespace
}  // namespace lum::vfx
