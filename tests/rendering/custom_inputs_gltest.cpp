// Image and cubemap inputs from real files on a real context.
#include <gtest/gtest.h>

#include "src/rendering/custom_inputs.hpp"
#include "tests/rendering/scene_files.hpp"
#include "tests/support/gl/headless_gl.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/video/media.hpp"

namespace lum::rendering {
namespace {

namespace fs = std::filesystem;
namespace gl = platform::gl;
using test::Rgba;

// Fixture for the tests that need a GL context; the TEST cases that only match file names do not
// use it.
class CustomInputs : public test::GlTest {};

// Builds path vectors from literals for the case tables.
std::vector<fs::path> paths(std::initializer_list<const char*> names) {
  std::vector<fs::path> out;
  for (const char* n : names) out.emplace_back(n);
  return out;
}

// match_cubemap_face_files returns six paths indexed by face. The cases accept short px/nx names,
// words such as right and top, the digits 0 to 5, and PosX-style suffixes matched without regard
// to case or extension.
TEST(CubemapFaceFiles, MatchSuffixesPerFace) {
  struct Case {
    const char* name;
    std::vector<fs::path> files;
    std::array<const char*, 6> want;  // in face order +X -X +Y -Y +Z -Z
  };
  const Case cases[] = {
      {"short names in any order",
       paths({"s/nz.png", "s/px.png", "s/ny.png", "s/py.png", "s/pz.png", "s/nx.png"}),
       {"s/px.png", "s/nx.png", "s/py.png", "s/ny.png", "s/pz.png", "s/nz.png"}},
      {"words",
       paths({"s/back.jpg", "s/bottom.jpg", "s/front.jpg", "s/left.jpg", "s/right.jpg", "s/top.jpg"}),
       {"s/right.jpg", "s/left.jpg", "s/top.jpg", "s/bottom.jpg", "s/front.jpg", "s/back.jpg"}},
      {"digits", paths({"c/0.png", "c/1.png", "c/2.png", "c/3.png", "c/4.png", "c/5.png"}),
       {"c/0.png", "c/1.png", "c/2.png", "c/3.png", "c/4.png", "c/5.png"}},
      {"case ignored, extension not compared",
       paths({"Sky_PosX.JPG", "Sky_NegX.JPG", "Sky_PosY.JPG", "Sky_NegY.JPG", "Sky_PosZ.JPG", "Sky_NegZ.JPG"}),
       {"Sky_PosX.JPG", "Sky_NegX.JPG", "Sky_PosY.JPG", "Sky_NegY.JPG", "Sky_PosZ.JPG", "Sky_NegZ.JPG"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // LUM_ASSERT_OK yields the value or fails the test on an error.
    const auto got = LUM_ASSERT_OK(match_cubemap_face_files(c.files));
    for (size_t face = 0; face < 6; ++face) EXPECT_EQ(got[face], fs::path(c.want[face])) << face;
  }
}

// No name in the list carries a +Y suffix, so the error names the PositiveY face, lists every file
// and gives that face's accepted suffixes.
TEST(CubemapFaceFiles, FaceWithoutFileNamesTheSuffixes) {
  const auto files = paths({"a/px.png", "a/nx.png", "a/x.png", "a/ny.png", "a/pz.png", "a/nz.png"});
  const auto got = match_cubemap_face_files(files);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(),
            "when loading cubemap face PositiveY: none of the file names [\"a/px.png\", \"a/nx.png\", \"a/x.png\", "
            "\"a/ny.png\", \"a/pz.png\", \"a/nz.png\"] match one of the suffixes [\"posy\", \"py\", \"up\", \"u\", "
            "\"2\", \"top\"]");
}

// One distinct opaque colour per face in face order, so a face read back from GL can be matched to
// the file it came from.
const std::array<test::Rgba8, 6> face_colours = {{
    {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}}};

// Writes 4x4 PNGs named prefix + stem + ".png"; because the prefix is joined as a string, "sky/"
// puts files inside a folder and "day_" makes a name prefix.
void write_faces(const fs::path& prefix, const std::array<const char*, 6>& stems) {
  for (size_t i = 0; i < 6; ++i) test::write_png(fs::path(prefix.string() + stems[i] + ".png"), 4, face_colours[i]);
}

// Maps 8-bit channels to floats in 0..1, e.g. 255 to 1.0.
Rgba as_float(test::Rgba8 c) { return {c[0] / 255.f, c[1] / 255.f, c[2] / 255.f, c[3] / 255.f}; }

TEST_F(CustomInputs, CubemapFromSixFaceFilesByFolderOrPrefix) {
  test::TempDir dir;
  write_faces(dir / "sky/", {"right", "left", "top", "bottom", "front", "back"});
  // A prefix inside a folder that also holds other files.
  write_faces(dir / "set/day_", {"px", "nx", "py", "ny", "pz", "nz"});
  // night_px.png shares the folder but not the day_ prefix, so it must not count as a face.
  test::write_png(dir / "set/night_px.png", 4, {1, 2, 3, 255});
  // The folder form is still expected to load six faces, so these two files must not be taken as
  // faces.
  test::write_file(dir / "sky/readme.txt", "not an image");
  test::write_file(dir / "sky/extra.dds", "not counted");

  for (const fs::path& prefix : {dir / "sky", dir / "set/day_"}) {
    SCOPED_TRACE(prefix.string());
    const gl::TextureCube cube = LUM_ASSERT_OK(load_cubemap_input(prefix));
    // size is the edge length of a face, here 4 pixels.
    EXPECT_EQ(cube.size(), 4u);
    for (size_t face = 0; face < 6; ++face)
      EXPECT_TRUE(test::near(test::read_cube_face(cube, static_cast<gl::CubeFace>(face)).at(1, 2),
                             as_float(face_colours[face]), 0.01f))
          << face;
  }
}

TEST_F(CustomInputs, CubemapErrors) {
  test::TempDir dir;
  write_faces(dir / "seven/", {"px", "nx", "py", "ny", "pz", "nz"});
  // The extra PNG makes the seven/ folder match 7 files instead of 6.
  test::write_png(dir / "seven/thumb.png", 4, {0, 0, 0, 255});
  test::write_png(dir / "flat.png", 4, {0, 0, 0, 255});
  // Each oblong face is 4 wide with only 2 rows, so the faces are not square.
  test::write_png_rows(dir / "oblong/px.png", 4, {{0, 0, 0, 255}, {0, 0, 0, 255}});
  for (const char* s : {"nx", "py", "ny", "pz", "nz"})
    test::write_png_rows(dir / (std::string("oblong/") + s + ".png"), 4, {{0, 0, 0, 255}, {0, 0, 0, 255}});

  const std::string seven = (dir / "seven").string();
  struct Case {
    fs::path prefix;
    std::string text;
  };
  // Each case expects a top message "loading cubemap: <prefix>" with exactly one cause. The
  // seven-file listing is sorted by name with one path per line, and "none_" matches no file at
  // all.
  const Case cases[] = {
      {dir / "flat.png", "cubemap path prefix `" + (dir / "flat.png").string() +
                             "` can't be a file. it must be a dir or the common prefix of the paths of the 6 faces "
                             "(image files)."},
      {dir / "seven", "cubemap path prefix `" + seven + "` must match 6 files but matches 7: [\n    \"" + seven +
                          "/nx.png\",\n    \"" + seven + "/ny.png\",\n    \"" + seven + "/nz.png\",\n    \"" + seven +
                          "/px.png\",\n    \"" + seven + "/py.png\",\n    \"" + seven + "/pz.png\",\n    \"" + seven +
                          "/thumb.png\",\n]"},
      {dir / "none_", "cubemap path prefix `" + (dir / "none_").string() + "` must match 6 files but matches 0: []"},
      {dir / "oblong", "cubemap faces must be squares, not 4x2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix.string());
    const auto got = load_cubemap_input(c.prefix);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text(), "loading cubemap: " + c.prefix.string());
    // joined() in the failure message shows the whole chain.
    ASSERT_EQ(got.error().causes().size(), 1u) << got.error().joined();
    EXPECT_EQ(got.error().causes()[0], c.text);
  }
}

TEST_F(CustomInputs, ImageIsUprightWithMipmaps) {
  test::TempDir dir;
  // Top row red, bottom row blue.
  test::write_png_rows(dir / "img.png", 4, {{255, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}});
  const gl::Texture2D tex = LUM_ASSERT_OK(load_image_input(dir / "img.png"));
  // A 4x4 image gets levels of 4, 2 and 1 texels, three in all.
  EXPECT_EQ(tex.levels(), 3u);
  const test::RgbaImage level0 = test::read_texture(tex);
  // GL's row 0 is the bottom of the picture.
  EXPECT_EQ(level0.at(0, 0), (Rgba{0, 0, 1, 1}));
  EXPECT_EQ(level0.at(3, 3), (Rgba{1, 0, 0, 1}));
  // Level 2 is 1x1, the average of two red and two blue rows, so half red and half blue.
  EXPECT_TRUE(test::near(test::read_texture(tex, 2).at(0, 0), Rgba{0.5f, 0, 0.5f, 1}, 0.01f));
}

TEST_F(CustomInputs, OpensInKindOrderAndRefusesWhatCannotOpen) {
  test::TempDir dir;
  test::write_png(dir / "a.png", 2, {0, 0, 0, 255});
  write_faces(dir / "cube/", {"px", "nx", "py", "ny", "pz", "nz"});
  test::make_counter_clip(dir / "clip.mkv", 8, 4, 2);
  // Inputs are listed in mixed kind order so that the reordering can be checked.
  const std::vector<CustomIChannelInput> inputs = {
      {"sky", CubemapSrc{dir / "cube"}},
      {"pic", ImgSrc{dir / "a.png"}},
      {"vid", VidSrc{.path = dir / "clip.mkv", .size = std::nullopt}},
      {"pic2", ImgSrc{dir / "a.png"}},
      {"cam", CamSrc{.name = "No Such Camera", .size = {4, 2}, .fps = 30}},
      {"vid2", VidSrc{.path = dir / "clip.mkv", .size = {{2, 2}}}}};
  const OpenedInputs opened = LUM_ASSERT_OK(open_custom_inputs(inputs, 30, std::nullopt));
  std::vector<std::string> ids;
  for (const InputSlot& slot : opened.slots) ids.push_back(slot.id);
  // Slots come out by kind: video and camera first, then images, then cubemaps, each in input
  // order. A camera counts as Video. index is the position within its kind's list: vid2 is the
  // third video (2) and pic2 the second image (1).
  EXPECT_EQ(ids, (std::vector<std::string>{"vid", "cam", "vid2", "pic", "pic2", "sky"}));
  EXPECT_EQ(opened.slots[1].kind, vfx::ChainInputKind::Video);
  EXPECT_EQ(opened.slots[2].index, 2u);
  EXPECT_EQ(opened.slots[4].index, 1u);
  EXPECT_EQ(opened.slots[5].kind, vfx::ChainInputKind::Cubemap);
  ASSERT_EQ(opened.video_inputs.size(), 3u);
  EXPECT_EQ(opened.video_inputs[0].texture().width(), 8u);  // probed
  EXPECT_EQ(opened.video_inputs[1].texture().width(), 4u);  // the camera's own size
  EXPECT_EQ(opened.video_inputs[2].texture().width(), 2u);  // given
  EXPECT_EQ(opened.image_textures.size(), 2u);
  EXPECT_EQ(opened.cubemap_textures.size(), 1u);

  struct Case {
    CustomIChannelInput input;
    std::string text;
  };
  // Opening fails, with the whole chain checked, for a folder given as an image, a missing video
  // file and a folder given as a video.
  const Case cases[] = {
      {{"folder", ImgSrc{dir.path()}}, "path `" + dir.path().string() + "` is not an (image) file"},
      {{"vid", VidSrc{.path = dir / "missing.mp4", .size = std::nullopt}},
       "video file not found: " + (dir / "missing.mp4").string() + ": No such file or directory"},
      {{"vid", VidSrc{.path = dir / "cube", .size = std::nullopt}},
       "video file not found: " + (dir / "cube").string() + " is a folder, not a video file"},
  };
  for (const Case& c : cases) {
    const std::vector<CustomIChannelInput> one = {c.input};
    const auto got = open_custom_inputs(one, 30, std::nullopt);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().joined(), c.text);
  }
  // A decoding failure names the image.
  test::write_file(dir / "bad.png", "not a png");
  const auto bad = load_image_input(dir / "bad.png");
  ASSERT_FALSE(bad);
  // text() is only the top message; the decoding cause sits below it in the chain.
  EXPECT_EQ(bad.error().text(), "loading image: " + (dir / "bad.png").string());
}

}  // namespace
}  // namespace lum::rendering
