// Media files into textures: decoding by content, row order, cube faces, volumes.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstring>

#include "src/asset/media_texture.hpp"
#include "tests/asset/media_files.hpp"
#include "tests/support/gl/headless_gl.hpp"

namespace lum::asset {
namespace {

using test::Rgba;

// Fixture for the tests that create and read back GL textures; tests that only decode use plain
// TEST.
class MediaTexture : public test::GlTest {};

// First pixel of each row of a decoded image, as (r, g, b, a) bytes.
std::array<int, 4> pixel(const DecodedImage& img, uint32_t x, uint32_t y) {
  // Pixels are RGBA8 in rows of width pixels: pixel (x, y) starts at byte (y * width + x) * 4, so
  // (1, 0) of a 2-wide image starts at byte 4.
  const std::byte* p = img.pixels.data() + (size_t{y} * img.width + x) * 4;
  return {int(p[0]), int(p[1]), int(p[2]), int(p[3])};
}

TEST(DecodeImage, RecognisesTheFormatByContentAndConvertsToRgba8) {
  // Top row red, bottom row blue, as written in the file.
  const std::vector<uint8_t> rgb = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255};
  struct Case {
    const char* name;
    std::vector<std::byte> bytes;
    // This is the largest allowed difference per component: 0 for lossless PNG, 40 for JPEG, whose
    // colours shift even at quality 100.
    int tolerance;
  };
  const Case cases[] = {
      {"png", test::encode_png(2, 2, 3, rgb), 0},
      {"jpeg", test::encode_jpg(2, 2, 3, rgb), 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool vflip : {false, true}) {
      const auto img = LUM_ASSERT_OK(decode_image(c.bytes, vflip));
      ASSERT_EQ(img.width, 2u);
      ASSERT_EQ(img.height, 2u);
      ASSERT_EQ(img.pixels.size(), 16u);
      // first is the top-right pixel and last the bottom-left one, so each row is checked on a
      // different column.
      const auto first = pixel(img, 1, 0), last = pixel(img, 0, 1);
      const std::array<int, 4> red{255, 0, 0, 255}, blue{0, 0, 255, 255};
      for (int k = 0; k < 4; ++k) {
        // With vflip the rows are swapped, so the blue bottom row of the file comes first.
        EXPECT_NEAR(first[k], (vflip ? blue : red)[k], c.tolerance) << "vflip " << vflip;
        EXPECT_NEAR(last[k], (vflip ? red : blue)[k], c.tolerance) << "vflip " << vflip;
      }
    }
  }
}

TEST(DecodeImage, GreyAndGreyAlphaBecomeRgba) {
  // A single grey value is copied into red, green and blue, and alpha is opaque when the file has
  // none.
  const auto grey = LUM_ASSERT_OK(decode_image(test::encode_png(1, 1, 1, {77}), false));
  EXPECT_EQ(pixel(grey, 0, 0), (std::array<int, 4>{77, 77, 77, 255}));
  const auto grey_alpha = LUM_ASSERT_OK(decode_image(test::encode_png(1, 1, 2, {10, 20}), false));
  EXPECT_EQ(pixel(grey_alpha, 0, 0), (std::array<int, 4>{10, 10, 10, 20}));
}

TEST(DecodeImage, RefusesWhatIsNoImageAndHugeSizesBeforeDecoding) {
  const std::string junk = "not an image at all";
  // Both plain text and an empty span are refused.
  EXPECT_FALSE(decode_image(std::as_bytes(std::span(junk)), false));
  EXPECT_FALSE(decode_image({}, false));
  // A PNG header that claims 100000 x 1 pixels; its data would not even hold them.
  auto png = test::encode_png(1, 1, 3, {1, 2, 3});
  const uint8_t width[4] = {0x00, 0x01, 0x86, 0xA0};
  // Offset 16 lies past the 8-byte PNG signature and the IHDR chunk's 4-byte length and 4-byte
  // type.
  std::memcpy(png.data() + 16, width, 4);  // IHDR width, big-endian
  const auto r = decode_image(png, false);
  ASSERT_FALSE(r);
  // The size is checked from the header, before any pixel data is decoded.
  EXPECT_EQ(r.error().text(), "image size 100000x1 outside 1..16384");
}

TEST_F(MediaTexture, ImageTextureKeepsTheDataRowOrder) {
  // The image is 1 pixel wide and 2 high, with red above green.
  const auto img = LUM_ASSERT_OK(decode_image(test::encode_png(1, 2, 3, {255, 0, 0, 0, 255, 0}), false));
  const auto tex = LUM_ASSERT_OK(texture_from_image(img));
  EXPECT_EQ(tex.levels(), 1u);
  EXPECT_EQ(tex.format(), gl::TextureFormat::Rgba8);
  const auto read = test::read_texture(tex);
  // Texture row 0 (v = 0) holds the first data row, the file's top row.
  EXPECT_EQ(read.at(0, 0), (Rgba{1, 0, 0, 1}));
  EXPECT_EQ(read.at(0, 1), (Rgba{0, 1, 0, 1}));
}

TEST(CubemapFaceNames, NumberTheStemOfTheServiceName) {
  // Face 0 keeps the service name. Faces 1 to 5 insert _1 to _5 after the stem, the text before
  // the first dot, so abc.def.png gives abc_1.def.png.
  const auto names = cubemap_face_names("abc.def.png");
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (std::array<std::string, 6>{"abc.def.png", "abc_1.def.png", "abc_2.def.png", "abc_3.def.png",
                                                "abc_4.def.png", "abc_5.def.png"}));
  // A name with no dot has no stem and yields no names.
  EXPECT_FALSE(cubemap_face_names("nodot"));
  // The table lists the six faces in layer order; index 2 is PositiveY, and index 3's suffixes end
  // with bottom.
  const auto table = cube_face_table();
  ASSERT_EQ(table.size(), 6u);
  EXPECT_EQ(table[2].name, "PositiveY");
  EXPECT_EQ(table[3].suffixes.back(), "bottom");
}

// A solid face of `size` whose red channel tells its table position.
DecodedImage solid_face(uint32_t w, uint32_t h, size_t i) {
  DecodedImage img{w, h, std::vector<std::byte>(size_t{w} * h * 4)};
  for (size_t p = 0; p < size_t{w} * h; ++p) {
    // Red is i * 40, so faces 0 to 5 get 0 to 200 and stay within one byte.
    img.pixels[p * 4] = std::byte(static_cast<uint8_t>(i * 40));
    img.pixels[p * 4 + 3] = std::byte{255};
  }
  return img;
}

TEST_F(MediaTexture, CubemapFacesGoToTheirFacesAndVflipSwapsTopAndBottom) {
  for (const bool vflip : {false, true}) {
    SCOPED_TRACE(vflip);
    // build_cubemap asks the callback for each face index and uploads the images; here every face
    // is 2x2.
    const auto cube = LUM_ASSERT_OK(build_cubemap([](size_t i) { return Result<DecodedImage>(solid_face(2, 2, i)); }, vflip));
    EXPECT_EQ(cube.size(), 2u);
    EXPECT_EQ(cube.levels(), 1u);
    for (size_t layer = 0; layer < 6; ++layer) {
      size_t source = layer;
      // With vflip, layers 2 and 3 trade sources: layer 2 holds face 3's image and layer 3 holds
      // face 2's.
      if (vflip && layer == 2) source = 3;
      if (vflip && layer == 3) source = 2;
      const auto read = test::read_cube_face(cube, static_cast<gl::CubeFace>(layer));
      // The face is read back as floats, so layer 4 without vflip should give 160 / 255.
      EXPECT_NEAR(read.at(1, 1)[0], float(source * 40) / 255.f, 1e-4f) << "layer " << layer;
    }
  }
}

TEST_F(MediaTexture, CubemapFaceSizeErrors) {
  std::vector<size_t> asked;
  const auto not_square = build_cubemap(
      [&](size_t i) {
        asked.push_back(i);
        return Result<DecodedImage>(solid_face(512, 256, i));
      },
      false);
  ASSERT_FALSE(not_square);
  EXPECT_EQ(not_square.error().text(), "cubemap faces must be squares, not 512x256");
  // The non-square size is found on the first face, so no further face is requested.
  EXPECT_EQ(asked, std::vector<size_t>{0});

  const auto mixed =
      build_cubemap([](size_t i) { return Result<DecodedImage>(solid_face(i == 4 ? 2 : 4, i == 4 ? 2 : 4, i)); }, false);
  ASSERT_FALSE(mixed);
  EXPECT_EQ(mixed.error().text(), "all cubemap faces must have same size, but face PositiveZ has different size 2x2");

  const auto failing = build_cubemap(
      [](size_t i) -> Result<DecodedImage> {
        if (i == 1) return fail("face file missing");
        return solid_face(2, 2, i);
      },
      false);
  ASSERT_FALSE(failing);
  // A loader error is returned as it is, with no context added.
  EXPECT_EQ(failing.error().text(), "face file missing");
}

// Voxel i of a 2x2x2 volume has every component equal to its index (or i / 8 for floats).
std::vector<std::byte> volume(uint32_t channels, uint16_t format, uint32_t w = 2, uint32_t h = 2, uint32_t d = 2) {
  std::vector<std::byte> voxels;
  for (uint32_t i = 0; i < w * h * d; ++i)
    for (uint32_t c = 0; c < channels; ++c) {
      // Format 10 stores each component as a 4-byte float, i / 8 + c * 0.01. Format 0 stores one
      // byte, i * 30 + c, which is at most 7 * 30 + 3 = 213.
      if (format == 10) {
        const float f = float(i) / 8.f + float(c) * 0.01f;
        const auto* b = reinterpret_cast<const std::byte*>(&f);
        voxels.insert(voxels.end(), b, b + 4);
      } else {
        voxels.push_back(std::byte(static_cast<uint8_t>(i * 30 + c)));
      }
    }
  return test::volume_file(w, h, d, static_cast<uint8_t>(channels), format, voxels);
}

// Level 0 of a 3D texture as RGBA floats.
std::vector<float> read_volume(const gl::Texture3D& tex) {
  // There are four floats per voxel for RGBA, and the size handed to GL is in bytes, four per
  // float.
  std::vector<float> out(size_t{tex.width()} * tex.height() * tex.depth() * 4);
  glGetTextureImage(tex.id(), 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(out.size() * 4), out.data());
  return out;
}

TEST_F(MediaTexture, VolumesOfEveryChannelCountAndFormat) {
  for (const uint16_t format : {uint16_t{0}, uint16_t{10}}) {
    for (uint32_t channels = 1; channels <= 4; ++channels) {
      SCOPED_TRACE(fmt::format("{} channels, format {}", channels, format));
      const auto tex = LUM_ASSERT_OK(load_volume(volume(channels, format)));
      EXPECT_EQ(tex.width(), 2u);
      EXPECT_EQ(tex.depth(), 2u);
      // A 2x2x2 texture has two mip levels, of size 2 and 1.
      EXPECT_EQ(tex.levels(), 2u);
      const auto voxels = read_volume(tex);
      for (uint32_t i = 0; i < 8; ++i) {
        for (uint32_t c = 0; c < 4; ++c) {
          // Components the file lacks read back as 0, except alpha, which reads 1. Byte components
          // are normalized by 255.
          float want = c == 3 ? 1.f : 0.f;
          if (c < channels) want = format == 10 ? float(i) / 8.f + float(c) * 0.01f : float(i * 30 + c) / 255.f;
          EXPECT_NEAR(voxels[i * 4 + c], want, 1e-5f) << "voxel " << i << " component " << c;
        }
      }
    }
  }
}

TEST_F(MediaTexture, VolumeErrors) {
  struct Case {
    const char* name;
    std::vector<std::byte> bytes;
    std::string error;
  };
  auto short_data = volume(1, 0);
  // One byte short: 2x2x2 voxels of 1 byte need 8 bytes, and 7 remain.
  short_data.pop_back();
  auto long_data = volume(4, 10);
  // One byte long: 8 voxels x 4 channels x 4 bytes = 128, plus 1 gives 129.
  long_data.push_back(std::byte{0});
  // 19 bytes cannot hold the 20-byte header, hence the fill error.
  const Case cases[] = {
      {"19 bytes", std::vector<std::byte>(19), "failed to fill whole buffer"},
      {"5 channels", test::volume_file(1, 1, 1, 5, 0, std::vector<std::byte>(5)),
       "invalid volume format. bin_num_channels: 5, bin_format: 0"},
      {"format 1", test::volume_file(1, 1, 1, 1, 1, std::vector<std::byte>(1)),
       "invalid volume format. bin_num_channels: 1, bin_format: 1"},
      {"0 channels", test::volume_file(1, 1, 1, 0, 0, {}), "invalid volume format. bin_num_channels: 0, bin_format: 0"},
      {"short data", short_data,
       "volume data of 7 bytes does not match its header (2x2x2 voxels of 1 channels, 8 bytes)"},
      {"long data", long_data,
       "volume data of 129 bytes does not match its header (2x2x2 voxels of 4 channels, 128 bytes)"},
      {"empty size", test::volume_file(0, 1, 1, 1, 0, {}), "texture size 0x1x1 is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = load_volume(c.bytes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), c.error);
  }
  // A header that claims more voxels than 32 bits can count is refused by size, not read.
  const auto huge = load_volume(test::volume_file(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 4, 10, {}));
  ASSERT_FALSE(huge);
  EXPECT_TRUE(huge.error().text().starts_with("texture size 4294967295x4294967295x4294967295 exceeds"));
}

}  // namespace
}  // namespace lum::asset
