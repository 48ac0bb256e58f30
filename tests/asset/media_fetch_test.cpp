// Media files of the service fetched into the cache.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <vector>

#include "src/asset/media.hpp"
#include "src/util/log.hpp"
#include "tests/support/service/fake_service.hpp"
#include "tests/support/temp_dir.hpp"

namespace lum::asset {
namespace {

using test::Answer;
using test::read_file;
using test::TempDir;
using test::write_file;
namespace fs = std::filesystem;

// One fake service serves the whole test process; SetUp resets it so that media and requests from
// earlier tests do not leak in.
test::FakeService& svc = test::process_service();

// Encodes 3-channel pixels to PNG in memory. stbi_write_png_to_func hands its output in pieces to
// the callback, which appends each piece to out.
std::string png(int w, int h, const unsigned char* px) {
  std::string out;
  stbi_write_png_to_func([](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
                         &out, w, h, 3, px, w * 3);
  return out;
}

std::string tiny_png() {
  unsigned char px[2 * 2 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  return png(2, 2, px);
}

// Builds a 20-byte header and data bytes of 0x7f. The header holds a marker at 0, width, height
// and depth as little-endian 32-bit values at 4, 8 and 12, channels at 16, a zero at 17, and the
// 16-bit format at 18.
std::string volume(unsigned channels, unsigned format, unsigned w, unsigned h, unsigned d, std::size_t data) {
  std::string b(20, '\0');
  b.replace(0, 4, "BIN\0", 4);
  auto put32 = [&](std::size_t at, unsigned v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put32(4, w);
  put32(8, h);
  put32(12, d);
  b[16] = static_cast<char>(channels);
  b[18] = static_cast<char>(format & 0xFF);
  b[19] = static_cast<char>(format >> 8);
  return b + std::string(data, '\x7f');
}

class MediaFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    svc.reset();
    // Log lines are collected in logs for the whole test and detached again in TearDown.
    log::set_capture(&logs);
  }
  void TearDown() override { log::set_capture(nullptr); }
  std::string logs;
  TempDir tmp;
};

TEST_F(MediaFetch, DownloadsOnceIntoTheCacheByName) {
  const std::string name = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9_3.png";
  svc.add_media(name, tiny_png());
  auto bytes = fetch_asset(tmp / "cache", name);
  ASSERT_TRUE(bytes.has_value()) << bytes.error().joined();
  EXPECT_EQ(*bytes, tiny_png());
  EXPECT_EQ(read_file(tmp / "cache" / name), tiny_png());
  // Exactly one request is made, on the service's media path for that name.
  ASSERT_EQ(svc.requests().size(), 1u);
  EXPECT_EQ(svc.requests()[0].path, "/media/a/" + name);
  EXPECT_NE(logs.find("fetching asset: " + name), std::string::npos);
  EXPECT_NE(logs.find("cache asset: " + name), std::string::npos);

  // The second fetch is served from the cache file and sends no request.
  auto again = fetch_asset(tmp / "cache", name);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(svc.requests().size(), 1u);
  EXPECT_NE(logs.find("loaded from cache: " + name), std::string::npos);
}

TEST_F(MediaFetch, CachedFilesAreUsedAsTheyAre) {
  // A file already in the cache is returned without any decode check, even when it is empty.
  write_file(tmp / "empty.png", "");
  auto r = fetch_asset(tmp.path(), "empty.png");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, "");
  EXPECT_TRUE(svc.requests().empty());
}

TEST_F(MediaFetch, NothingIsCachedThatFailsOrDoesNotDecode) {
  svc.add_media("junk.jpg", "this is not a picture");
  // One channel of 4x4x4 voxels needs 64 data bytes but only 10 are given, so this file fails the
  // decode check.
  svc.add_media("short.bin", volume(1, 0, 4, 4, 4, 10));
  for (const char* name : {"gone.png", "junk.jpg", "short.bin"}) {
    auto r = fetch_asset(tmp.path(), name);
    ASSERT_FALSE(r.has_value()) << name;
    // Only the outer context is compared, since the underlying cause differs per file.
    EXPECT_EQ(r.error().text(), std::string("fetch_asset(") + name + ")");
    EXPECT_FALSE(fs::exists(tmp / name)) << name;
  }
}

TEST_F(MediaFetch, NamesThatCouldLeaveTheCacheAreRefusedBeforeAnyRequest) {
  // These names contain a separator, a leading or doubled dot, or are empty. None of them reaches
  // the service, and the cache folder is not even created.
  for (const char* name : {"../up.png", "a/b.png", ".hidden.png", "a..png", "", "x\\y.png"}) {
    auto r = fetch_asset(tmp / "cache", name);
    ASSERT_FALSE(r.has_value()) << name;
    EXPECT_EQ(r.error().text(), std::string("fetch_asset(") + name + ")");
  }
  EXPECT_TRUE(svc.requests().empty());
  EXPECT_FALSE(fs::exists(tmp / "cache"));
}

TEST(MediaDecodes, VolumesAndImages) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string error;  // empty: decodes
  };
  // Data sizes are width x height x depth x channels x component size: 2x2x2 voxels of 4 float
  // channels need 8 x 16 = 128 bytes.
  std::vector<Case> cases = {
      {"v.bin", volume(4, 10, 2, 2, 2, 2 * 2 * 2 * 16), ""},
      {"v.bin", volume(1, 0, 3, 3, 3, 27), ""},
      {"v.bin", volume(1, 0, 1, 1, 1, 0).substr(0, 19), "failed to fill whole buffer"},
      {"v.bin", volume(5, 0, 1, 1, 1, 5), "invalid volume format. bin_num_channels: 5, bin_format: 0"},
      {"v.bin", volume(1, 1, 1, 1, 1, 1), "invalid volume format. bin_num_channels: 1, bin_format: 1"},
      // What the texture loader refuses is refused here too, so it never stays in the cache.
      {"v.bin", volume(1, 0, 2, 1, 1, 3), "volume data of 3 bytes does not match its header"},
      {"v.bin", volume(1, 0, 0, 1, 1, 0), "texture size 0x1x1 is empty"},
      {"wide.png", png(16385, 1, std::vector<unsigned char>(16385 * 3).data()), "image size 16385x1 outside 1..16384"},
      {"p.jpg", tiny_png(), ""},  // recognised by content, not by name
      {"p.png", tiny_png().substr(0, 30), "image could not be decoded"},
  };
  for (const auto& c : cases) {
    auto r = check_media_decodes(c.name, c.bytes);
    if (c.error.empty()) {
      EXPECT_TRUE(r.has_value()) << c.name << ": " << r.error().joined();
    } else {
      ASSERT_FALSE(r.has_value()) << c.name;
      // Only the start of each message is fixed, so a message may carry further details after it.
      EXPECT_TRUE(r.error().text().starts_with(c.error)) << r.error().text();
    }
  }
}

}  // namespace
}  // namespace lum::asset
