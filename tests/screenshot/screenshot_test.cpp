/*
 * Checks save_screenshot and ScreenshotSaver by building read-back images of two coloured halves,
 * saving them as JPEGs and decoding the files again with stb_image. Read-back images are bottom
 * row first, while decoded ones are top row first, so a red top half that decodes at the top-left
 * proves the saver flips the rows. The fixture makes a fresh temporary directory the working
 * directory in SetUp and restores the old one in TearDown, so relative names such as
 * "screenshot.jpg" land there. Colours are compared with a per-channel tolerance because JPEG is
 * lossy.
 */
#include "src/screenshot/screenshot.hpp"

#include <stb_image.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace lum::screenshot {
namespace {

using Rgb = std::array<int, 3>;

// A read-back image (bottom row first) whose upper half is `top` and lower half `bottom`.
ReadbackImage two_halves(std::uint32_t w, std::uint32_t h, Rgb top, Rgb bottom) {
  // Packed with no row padding: 3 bytes per pixel, so 33x17 needs 1683 bytes.
  ReadbackImage img{std::vector<std::uint8_t>(std::size_t{w} * h * 3), w, h};
  for (std::uint32_t row = 0; row < h; ++row) {  // row 0 is the bottom of the picture
    // For an odd height the top half gets the extra row: with h = 17, rows 0 to 7 take `bottom`
    // and rows 8 to 16 take `top`.
    const Rgb& c = row < h / 2 ? bottom : top;
    for (std::uint32_t x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k) img.pixels[(std::size_t{row} * w + x) * 3 + k] = static_cast<std::uint8_t>(c[k]);
  }
  return img;
}

struct Decoded {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgb;  // top row first
  Rgb at(int x, int y) const {
    // Row y = 0 here is the top of the picture, the opposite of ReadbackImage.
    const auto* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

Decoded decode(const std::filesystem::path& p) {
  Decoded d;
  int channels = 0;
  // Asking for 3 channels makes stb_image convert the file to RGB; `channels` only receives the
  // file's own count.
  unsigned char* data = stbi_load(p.c_str(), &d.w, &d.h, &channels, 3);
  EXPECT_NE(data, nullptr) << p;
  if (data) {
    // On a failed load `rgb` stays empty and the size stays 0x0, so the callers' size assertions
    // stop the test before at() can read past the buffer.
    d.rgb.assign(data, data + std::size_t(d.w) * d.h * 3);
    stbi_image_free(data);
  }
  return d;
}

void expect_near(Rgb got, Rgb want, const std::string& where) {
  // A tolerance of 12 per channel absorbs JPEG compression error around flat colours.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 12) << where << " channel " << k;
}

class Screenshots : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override { std::filesystem::current_path(old_); }
  test::TempDir dir_;
  std::filesystem::path old_;
};

const Rgb red{255, 0, 0}, blue{0, 0, 255};

TEST_F(Screenshots, TopRowOfTheWindowComesFirstAtAnyWidth) {
  // Odd sizes: rows of 3 × width bytes have no padding.
  for (auto [w, h] : {std::pair{64u, 48u}, {33u, 17u}, {3u, 8u}}) {
    auto path = save_screenshot(two_halves(w, h, red, blue));
    ASSERT_TRUE(path) << path.error().joined();
    const Decoded d = decode(*path);
    ASSERT_EQ(d.w, int(w));
    ASSERT_EQ(d.h, int(h));
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    // Decoded (0, 0) is the top-left corner, which must be red because red was the upper half of
    // the read-back image.
    expect_near(d.at(0, 0), red, size + " top left");
    expect_near(d.at(int(w) - 1, int(h) - 1), blue, size + " bottom right");
  }
}

TEST_F(Screenshots, NamesAreTheFirstFree) {
  // Both taken names push the next save on to the first free one, "(2)".
  test::write_file("screenshot.jpg", "x");
  test::write_file("screenshot (1).jpg", "x");
  auto p = save_screenshot(two_halves(4, 4, red, blue));
  ASSERT_TRUE(p) << p.error().joined();
  EXPECT_EQ(*p, "screenshot (2).jpg");

  // The numbering is inserted before the extension of the given name.
  std::filesystem::create_directory("shot.jpg");  // a folder takes the name too
  auto q = save_screenshot(two_halves(4, 4, red, blue), "shot.jpg");
  ASSERT_TRUE(q) << q.error().joined();
  EXPECT_EQ(*q, "shot (1).jpg");

  // The folders "shots/today" do not exist beforehand, yet the save succeeds under the exact name.
  auto nested = save_screenshot(two_halves(4, 4, red, blue), "shots/today/screenshot.jpg");
  ASSERT_TRUE(nested) << nested.error().joined();
  EXPECT_EQ(*nested, "shots/today/screenshot.jpg");
  EXPECT_EQ(decode(*nested).w, 4);
}

TEST_F(Screenshots, APixelBufferOfTheWrongSizeWritesNothing) {
  for (std::size_t size : {std::size_t{0}, std::size_t{47}, std::size_t{49}}) {
    // A 4x4 image needs 4 * 4 * 3 = 48 bytes, so buffers both one byte short and one byte long are
    // refused.
    ReadbackImage img{std::vector<std::uint8_t>(size, 1), 4, 4};  // wants 48 bytes
    auto r = save_screenshot(img);
    ASSERT_FALSE(r) << size;
    EXPECT_EQ(r.error().joined(), "ImageBuffer::from_raw failed");
  }
  EXPECT_FALSE(save_screenshot(ReadbackImage{{}, 0, 0}));
  // An empty directory shows that not even a partial file was written.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(Screenshots, SaverWritesEveryPendingShotUnderItsOwnName) {
  constexpr int n = 12;
  {
    ScreenshotSaver saver;
    for (int i = 0; i < n; ++i) saver.save(two_halves(96, 64, {20 * i, 0, 0}, blue));
    // Leaving the scope must not lose the shots still being encoded.
  }
  std::set<int> reds;
  for (int i = 0; i < n; ++i) {
    // Each save takes the first free name, so twelve shots must fill "screenshot.jpg" through
    // "screenshot (11).jpg".
    const std::filesystem::path p = i == 0 ? "screenshot.jpg" : "screenshot (" + std::to_string(i) + ").jpg";
    ASSERT_TRUE(std::filesystem::is_regular_file(p)) << p;
    const Decoded d = decode(p);
    ASSERT_EQ(d.w, 96) << p;
    // Adding 10 before dividing by 20 rounds the red back to its index despite the JPEG error, for
    // example 137 gives 7.
    reds.insert((d.at(0, 0)[0] + 10) / 20);
  }
  EXPECT_EQ(reds.size(), std::size_t(n));  // every image is in a file of its own
  EXPECT_FALSE(std::filesystem::exists("screenshot (" + std::to_string(n) + ").jpg"));
}

}  // namespace
}  // namespace lum::screenshot
