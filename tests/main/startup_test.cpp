/*
 * Tests parse_resolution against a table of presets, width-by-height sizes and malformed text,
 * then prepare_run inside an isolated directory. The PrepareRun fixture passes a lookup whose only
 * config is the one --cfg names, so each result comes from the arguments, the files a test writes,
 * or built-in defaults. The tests cover shader ids and URLs, existing paths, which source wins for
 * resolution, fps, fov and audio, the config's own project, and the order in which failures are
 * reported.
 */
#include "src/main/startup.hpp"

#include "corrow/folders.hpp"
#include "tests/config/isolated.hpp"

namespace lum {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// Case and a leading plus sign are accepted, and leading zeros are dropped; 4294967295 passes and
// 4294967296 is too large, so each side must fit 32 unsigned bits; "1080p" is no preset; the width
// is checked before the height, and a second x makes the height invalid.
TEST(ParseResolution, PresetsAndSizes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"st", "640x360"},        {"360p", "640x360"},          {"sd", "720x480"},     {"480p", "720x480"},
      {"md", "800x450"},        {"720p", "1280x720"},         {"hd", "1920x1080"},   {"HD", "1920x1080"},
      {"4k", "3840x2160"},      {"4K", "3840x2160"},          {"8k", "7680x4320"},   {"16k", "15360x8640"},
      {"16K", "15360x8640"},
      {"\xE2\x84\xAA" "4", "error: invalid resolution"},  // a Kelvin sign lower-cases to k, but "k4" is no preset
      {"4\xE2\x84\xAA", "3840x2160"},                     // "4" and a Kelvin sign
      {"1920x1080", "1920x1080"}, {"1920X1080", "1920x1080"}, {"+640x+360", "640x360"},
      {"007x1", "7x1"},           {"4294967295x1", "4294967295x1"},
      {"1080p", "error: invalid resolution"},
      {"", "error: invalid resolution"},
      {"hd ", "error: invalid resolution"},
      {"1920x", "error: invalid resolution: the height is empty"},
      {"x1080", "error: invalid resolution: the width is empty"},
      {"+x1", "error: invalid resolution: the width is empty"},
      {"19 20x1080", "error: invalid resolution: the width has an invalid digit"},
      {"1920x1080x1", "error: invalid resolution: the height has an invalid digit"},
      {"-1x1", "error: invalid resolution: the width has an invalid digit"},
      {"4294967296x1", "error: invalid resolution: the width is too large"},
      {"1x99999999999999999999", "error: invalid resolution: the height is too large"},
      {"0x100", "error: invalid resolution: the width is 0"},
      {"100x000", "error: invalid resolution: the height is 0"},
  };
  for (const auto& [text, want] : cases) {
    const auto r = parse_resolution(text);
    // A success is formatted as WxH and a failure as "error: " plus the joined message, so one
    // expected column covers both outcomes; the streamed text names the failing input.
    EXPECT_EQ(r ? fmt::format("{}x{}", r->width, r->height) : "error: " + r.error().joined(), want) << text;
  }
}

class PrepareRun : public test::Isolated {
 protected:
  void SetUp() override {
    Isolated::SetUp();
    // The tests expect the defaults that apply when no such file exists, so they skip instead of
    // failing when one is found above the temporary directory.
    if (corrow::find_file_in_ancestors(dir_.path(), "Lumatrope.ron"))
      GTEST_SKIP() << "a Lumatrope.ron lies in an ancestor of " << dir_.path();
    fs::create_directories(dir_ / "bin");
  }
  // No config file except the one that --cfg names.
  Result<RunSetup> prepare(const cli::Args& args) {
    return prepare_run(args, ConfigLookup{fs::current_path(), dir_ / "bin"});
  }
};

// A bare id gives the config's defaults: 1600x900, 30 fps and a fov of 60.
TEST_F(PrepareRun, SingleShaderIdGivesTheOneChainProject) {
  cli::Args args;
  args.in = "XsXXDn";
  auto s = prepare(args);
  ASSERT_TRUE(s) << s.error().joined();
  EXPECT_EQ(s->project, single_shader_project("XsXXDn", false));
  EXPECT_EQ(s->resolution, (Resolution{1600, 900}));  // the config's default
  EXPECT_EQ(s->fps, 30);
  EXPECT_EQ(s->fov, 60.f);
  EXPECT_EQ(s->config, default_config());
  EXPECT_EQ(log_, "[INFO ] load single shader: XsXXDn\n");

  // A URL with a query yields the same id; vr reaches single_shader_project's second argument, and
  // the "hd" option becomes 1920x1080.
  args.in = "https://www.example.com/view/XsXXDn?x=1";
  args.vr = true;
  args.fps = 60;
  args.fov = 100.f;
  args.res = "hd";
  s = prepare(args);
  ASSERT_TRUE(s) << s.error().joined();
  EXPECT_EQ(s->project, single_shader_project("XsXXDn", true));
  EXPECT_EQ(s->resolution, (Resolution{1920, 1080}));
  EXPECT_EQ(s->fps, 60);
  EXPECT_EQ(s->fov, 100.f);
}

// A path that exists is kept verbatim as the layer's fx; a missing one is rejected with the input
// named.
TEST_F(PrepareRun, AnExistingPathIsTheShaderName) {
  fs::create_directories("shaders/XsXXDn-name");
  cli::Args args;
  args.in = "shaders/XsXXDn-name";
  const auto s = prepare(args);
  ASSERT_TRUE(s) << s.error().joined();
  EXPECT_EQ(s->project.chains.at(0).layers.at(0).fx, "shaders/XsXXDn-name");

  args.in = "shaders/missing";
  EXPECT_EQ(prepare(args).error().joined(), "invalid shader id/url or non-existent path: shaders/missing");
}

// The project's 720p beats the config's "sd", and the -res option beats both; with no project res,
// the config's sd (720x480) applies. Audio follows the same option-over-project order.
TEST_F(PrepareRun, ResolutionComesFromOptionThenProjectThenConfig) {
  write_file("cfg.ron", "(res: \"sd\")");
  write_file("with_res.ron", "#![enable(implicit_some)] (res: \"720p\", fps: 24, fov: 75, audio_input: \"a.wav\")");
  write_file("without_res.ron", "()");
  cli::Args args;
  args.cfg = "cfg.ron";
  args.in = "with_res.ron";
  auto s = prepare(args);
  ASSERT_TRUE(s) << s.error().joined();
  EXPECT_EQ(s->resolution, (Resolution{1280, 720}));
  EXPECT_EQ(s->fps, 24);
  EXPECT_EQ(s->fov, 75.f);
  EXPECT_EQ(s->audio, fs::path("a.wav"));
  args.res = "st";
  args.audio = "b.wav";
  EXPECT_EQ(prepare(args)->resolution, (Resolution{640, 360}));
  EXPECT_EQ(prepare(args)->audio, fs::path("b.wav"));
  args.res.reset();
  args.in = "without_res.ron";
  EXPECT_EQ(prepare(args)->resolution, (Resolution{720, 480}));
}

// With neither -i nor a config project there is nothing to load; once the config names one, the vr
// flag reaches the project's output.
TEST_F(PrepareRun, WithoutInputTheConfigProjectIsUsed) {
  cli::Args args;
  EXPECT_EQ(prepare(args).error().joined(), "no project file specified. either in config or as arg");

  write_file("proj/p.ron", "(output: (id: \"main\"))");
  write_file("cfg.ron", "(project: Some(\"proj/p.ron\"))");
  args.cfg = "cfg.ron";
  args.vr = true;
  auto s = prepare(args);
  ASSERT_TRUE(s) << s.error().joined();
  EXPECT_EQ(s->project.output, (ChainOutput{"main", true}));

  // The config may name a project without the ron extension; -i never reaches it that way.
  write_file("cfg.ron", "(project: Some(\"proj/p.txt\"))");
  EXPECT_EQ(prepare(args).error().joined(), "project file must have `ron` file extension");
}

// Each step fails before the next is checked: the config file, then the input, then the
// resolution, then the frame rate.
TEST_F(PrepareRun, ErrorsStopBeforeTheResolution) {
  cli::Args args;
  args.cfg = "missing.ron";
  args.res = "bogus";
  EXPECT_EQ(prepare(args).error().joined(), "No such file or directory");
  args.cfg.reset();
  args.in = "a b";
  EXPECT_EQ(prepare(args).error().joined(), "invalid shader id/url or non-existent path: a b");
  // "abc" is accepted as input, so the still-bogus resolution is what fails.
  args.in = "abc";
  EXPECT_EQ(prepare(args).error().joined(), "invalid resolution");
  args.res = "hd";
  args.fps = 0;
  EXPECT_EQ(prepare(args).error().joined(), "the frame rate must be greater than 0");
}

}  // namespace
}  // namespace lum
