// Every way a project can fail to become a scene, each from a small broken project.
#include <gtest/gtest.h>

#include "tests/rendering/scene_fixture.hpp"

namespace lum::rendering {
namespace {

using namespace testing;

// Each case must fail to build. The outermost error text is compared exactly, so rewording a
// message in the scene builder breaks its case here. build prefixes the implicit_some header and
// builds at the fixture's default 8x8 size.
TEST_F(SceneTest, BrokenProjectsFailWithTheirMessage) {
  // Both inputs below point at files that exist: a 2x2 opaque black image, and a folder of six
  // face files named px, nx, py, ny, pz and nz.
  test::write_png(dir_ / "pic.png", 2, {0, 0, 0, 255});
  for (const char* stem : {"px", "nx", "py", "ny", "pz", "nz"}) test::write_png(dir_ / "sky" / (std::string(stem) + ".png"), 2, {0, 0, 0, 255});
  // A fragment ending in a comma, spliced right after a project's opening parenthesis; it declares
  // "pic" as an image and "sky" as a cubemap for the cases that refer to them.
  const std::string inputs = R"(inputs: [(id: "pic", src: Img(")" + (dir_ / "pic.png").string() +
                             R"(")), (id: "sky", src: Cubemap(")" + (dir_ / "sky").string() + R"("))],)";
  // Each helper writes its JSON export into the shaders folder and returns that path. Taking the
  // paths once lets the expected texts quote them verbatim, as the shader-chain and layer-to-layer
  // cubemap messages do.
  const std::string solid_fx = solid(), vr_fx = vr(), show_fx = show(), cube_fx = cube_reader();
  // Wraps a shader path as a layer with only fx set, quoted for the project text.
  const auto layer = [](const std::string& fx) { return "(fx: \"" + fx + "\")"; };
  struct Case {
    std::string project;
    std::string error;          // the outermost text
    // Empty means the causes are not looked at; only the controller-range case sets one.
    std::string cause = "";     // the first cause, when it is checked
  };
  // Roughly in order: output and id rules, unknown references, texture and cubemap mismatches
  // between inputs, chains and layers, PARAM mapping and expressions, and a video file.
  const Case cases[] = {
      {"(chains: [(id: \"out\", layers: [" + layer(solid_fx) + "])])",
       "`output` must be defined and must reference chain!"},
      {"(" + inputs + " chains: [(id: \"pic\", layers: [" + layer(solid_fx) + "])], output: (id: \"pic\"))",
       "duplicate input/chain id: pic"},
      {"(chains: [(id: \"out\", layers: [" + layer(solid_fx) + "]), (id: \"x\", layers: [])], output: (id: \"out\"))",
       "chain cannot be empty: x"},
      {"(chains: [(id: \"\", layers: [" + layer(solid_fx) + "])], output: (id: \"out\"))", "chain id cannot be empty"},
      {"(chains: [(id: \"out\", inputs: [(id: \"gone\")], layers: [" + layer(solid_fx) + "])], output: (id: \"out\"))",
       "undefined chain or input `gone`"},
      {"(" + inputs + " chains: [(id: \"out\", layers: [" + layer(solid_fx) + "])], output: (id: \"pic\"))",
       "output chain `pic` is not defined"},
      {"(" + inputs + " chains: [(id: \"out\", inputs: [(id: \"pic\", cubemap: true)], layers: [" + layer(cube_fx) +
           "])], output: (id: \"out\"))",
       "referenced input `pic` doesn't support cubemap output (mainVR). remove `cubemap: true`"},
      {"(chains: [(id: \"out\", layers: [" + layer(solid_fx) + ", (fx: \"no-such/shader\")])], output: (id: \"out\"))",
       "instantiating shader chain failed: [\"" + solid_fx + "\", \"no-such/shader\"]"},
      {"(chains: [(id: \"out\", layers: [" + layer(solid_fx) + "])], output: (id: \"out\", cubemap: true))",
       "cubemap output requested from output chain `out` but it doesn't support cubemap output (mainVR). remove "
       "`cubemap: true` (or --vr flag) or add a mainVR function to your shader."},
      {"(" + inputs + " chains: [(id: \"out\", inputs: [(id: \"pic\")], layers: [" + layer(cube_fx) +
           "])], output: (id: \"out\"))",
       "chain `out` needs input `pic` to be a cubemap, but it's a texture"},
      {"(chains: [(id: \"out\", inputs: [(id: \"v\")], layers: [" + layer(cube_fx) + "]), (id: \"v\", layers: [" +
           layer(vr_fx) + "])], output: (id: \"out\"))",
       "chain `out` needs input `v` to be a cubemap. set `cubemap: true`"},
      {"(chains: [(id: \"out\", inputs: [(id: \"flat\", cubemap: true)], layers: [" + layer(cube_fx) +
           "]), (id: \"flat\", layers: [" + layer(solid_fx) + "])], output: (id: \"out\"))",
       "chain `out` needs input `flat` to be a cubemap, but it doesn't support cubemap output (mainVR)"},
      {"(chains: [(id: \"out\", inputs: [(id: \"v\", cubemap: true)], layers: [" + layer(show_fx) +
           "]), (id: \"v\", layers: [" + layer(vr_fx) + "])], output: (id: \"out\"))",
       "chain `out` needs input `v` to be a texture. remove `cubemap: true`"},
      {"(" + inputs + " chains: [(id: \"out\", inputs: [(id: \"sky\")], layers: [" + layer(show_fx) +
           "])], output: (id: \"out\"))",
       "chain `out` needs input `sky` to be a texture, but it's a cubemap"},
      // Read as a cube on a slot the reader does not declare: it would still be drawn as one.
      {"(chains: [(id: \"out\", inputs: [(id: \"flat\", cubemap: true)], layers: [" + layer(solid_fx) +
           "]), (id: \"flat\", layers: [" + layer(solid_fx) + "])], output: (id: \"out\"))",
       "chain `flat` is read as a cubemap (`cubemap: true`), but it doesn't support cubemap output (mainVR)"},
      {"(chains: [(id: \"out\", layers: [" + layer(solid_fx) + ", " + layer(cube_fx) + "])], output: (id: \"out\"))",
       "chain `out`: layer `" + cube_fx + "` reads the layer before it as a cubemap, but `" + solid_fx +
           "` doesn't support cubemap output (mainVR)"},
      {"(chains: [(id: \"out\", layers: [(fx: \"" + solid_fx + "\", cfg: {\"nope\": \"1\"})])], output: (id: \"out\"))",
       "shader doesn't have mapped param: nope"},
      {"(chains: [(id: \"out\", layers: [(fx: \"" + solid_fx + "\", cfg: {\"level\": \"Ch16Cc1\"})])], output: (id: \"out\"))",
       "Ch(\\d+)(Cc|Vel)(\\d+)", "midi channel 16 out of range"},
      // Cannot yield a number: refused when built, not on the first frame.
      {"(chains: [(id: \"out\", layers: [(fx: \"" + solid_fx + "\", cfg: {\"level\": \"Peak < 2\"})])], output: (id: \"out\"))",
       "param level: Peak < 2"},
      {"(inputs: [(id: \"vid\", src: Vid((path: \"missing.mp4\")))], chains: [(id: \"out\", inputs: "
       "[(id: \"vid\")], layers: [" + layer(show_fx) + "])], output: (id: \"out\"))",
       "video file not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    // A failure comes back as the error of the Result, so every stage from parsing to build_scene
    // reports the same way.
    const auto scene = build(c.project);
    ASSERT_FALSE(scene);
    // On a mismatch the joined chain is printed, showing every cause and not only the text
    // compared.
    EXPECT_EQ(scene.error().text(), c.error) << scene.error().joined();
    // In the Ch16Cc1 case the outer text is the variable pattern, and the first cause is the
    // channel range error raised while the expression's variables are found.
    if (!c.cause.empty()) {
      ASSERT_FALSE(scene.error().causes().empty());
      EXPECT_EQ(scene.error().causes()[0], c.cause);
    }
  }
}

// The idle chain reads pic and names a shader path "x" that was never written, yet the build
// succeeds. So neither the unused inputs nor the unused chain are instantiated.
TEST_F(SceneTest, UnusedInputsAndChainsAreWarnedAboutAndNeverOpened) {
  // The missing camera and image behind unused inputs do no harm.
  auto scene = LUM_ASSERT_OK(build(R"((
    inputs: [(id: "cam", src: Cam((name: "none", size: (2, 2), fps: 30))), (id: "pic", src: Img("missing.png"))],
    chains: [(id: "out", layers: [(fx: ")" + solid() + R"(")]), (id: "idle", inputs: [(id: "pic")], layers: [(fx: "x")])],
    output: (id: "out"),
  ))"));
  // Only "out" stays in the scene; the idle chain is dropped rather than kept unprocessed.
  EXPECT_EQ(scene.chains.size(), 1u);
  EXPECT_NE(log_.find("unused input `cam`"), std::string::npos) << log_;
  EXPECT_NE(log_.find("unused chain `idle` won't be processed"), std::string::npos) << log_;
  // 8x8 is the fixture's default build size, so the output chain takes it.
  EXPECT_NE(log_.find("texture resolution for chain `out`: 8x8"), std::string::npos) << log_;
}

// The same project is built three times, so only the folder written or renamed in between can
// change the outcome.
TEST_F(SceneTest, BrokenLocalShaderFolderFailsEveryBuild) {
  const std::string project = "(chains: [(id: \"out\", layers: [(fx: \"" + solid() + "\")])], output: (id: \"out\"))";
  // Succeeds first, proving the project itself is sound.
  ASSERT_TRUE(build(project));
  // Read at every build, also when no layer uses it.
  test::write_file(dir_ / "work/extracted_shaders/abc123-broken/shader.ron", "not a shader folder");
  // SetUp made the work folder the current directory, so the path is relative to it. The folder
  // name holds a hyphen, its text is not a valid shader folder, and the whole build fails even
  // though no layer names it.
  EXPECT_FALSE(build(project));
  // Without a hyphen the folder is not a local shader folder.
  std::filesystem::rename(dir_ / "work/extracted_shaders/abc123-broken", dir_ / "work/extracted_shaders/broken");
  // With the hyphen gone the same broken contents are ignored and the build succeeds again.
  EXPECT_TRUE(build(project));
}

}  // namespace
}  // namespace lum::rendering
