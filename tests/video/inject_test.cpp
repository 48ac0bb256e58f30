#include "src/video/inject.hpp"

#include <gtest/gtest.h>

#include "corrow/folders.hpp"
#include "src/util/log.hpp"
#include "tests/video/injector.hpp"
#include "tests/video/media.hpp"

namespace lum::video {
namespace {

using Argv = std::vector<std::string>;

// The plans write a name that starts with a dash as "./-…", so it cannot be read as an option.
// Dropping those two characters gives the plain path: "./-video_360.mp4" becomes "-video_360.mp4",
// which can then be compared with `plan->output`.
std::string path_of_last(const Argv& argv) {
  const std::string& last = argv.back();
  return last.starts_with("./-") ? last.substr(2) : last;
}

class Inject : public test::InTempDir {
 protected:
  // If an ASSERT fails between `set_capture(&log)` and `set_capture(nullptr)`, the test returns
  // early. Resetting the capture here keeps the logger from writing into that test's destroyed
  // local string.
  void TearDown() override {
    log::set_capture(nullptr);
    InTempDir::TearDown();
  }
};

TEST_F(Inject, InjectorCommandLinesAndNames) {
  const auto sm = test::make_injector(dir(), test::InjectorKind::Copies);
  const std::string inj = sm.string();
  // These files make names collide. "taken_360.mp4" blocks the derived output of "taken.mp4", and
  // "out.mp4" blocks a given output. A collision gets " (1)" before the extension unless the third
  // request field is true, as in the "-y" cases.
  test::write_file("taken.mp4", "x");
  test::write_file("taken_360.mp4", "x");
  test::write_file("out.mp4", "x");
  struct Case {
    std::string name;
    InjectRequest args;
    Argv want;
  };
  // Each request is: input, output (empty means "<stem>_360<ext>" beside the input), the "-y"
  // flag, stereo layout, and spatial audio. Mono adds no `--stereo` flag, and a name without an
  // extension gets just "_360".
  const Case cases[] = {
      {"top-bottom", {"video.mp4", {}, false, StereoLayout::TopBottom, false},
       {inj, "-i", "--stereo=top-bottom", "video.mp4", "video_360.mp4"}},
      {"left-right", {"video.mp4", {}, false, StereoLayout::LeftRight, false},
       {inj, "-i", "--stereo=left-right", "video.mp4", "video_360.mp4"}},
      {"ambix mono", {"video.mp4", {}, false, StereoLayout::Mono, true},
       {inj, "-i", "--spatial-audio", "video.mp4", "video_360.mp4"}},
      {"ambix stereo", {"v.mov", {}, false, StereoLayout::TopBottom, true},
       {inj, "-i", "--stereo=top-bottom", "--spatial-audio", "v.mov", "v_360.mov"}},
      {"no extension", {"dir/clip", {}, false, StereoLayout::Mono, false}, {inj, "-i", "dir/clip", "dir/clip_360"}},
      {"_360 exists", {"taken.mp4", {}, false, StereoLayout::Mono, false},
       {inj, "-i", "taken.mp4", "taken_360 (1).mp4"}},
      {"_360 exists, -y", {"taken.mp4", {}, true, StereoLayout::Mono, false},
       {inj, "-i", "taken.mp4", "taken_360.mp4"}},
      {"output given", {"video.mp4", "new.mp4", false, StereoLayout::Mono, false},
       {inj, "-i", "video.mp4", "new.mp4"}},
      {"output exists", {"video.mp4", "out.mp4", false, StereoLayout::Mono, false},
       {inj, "-i", "video.mp4", "out (1).mp4"}},
      {"output exists, -y", {"video.mp4", "out.mp4", true, StereoLayout::Mono, false},
       {inj, "-i", "video.mp4", "out.mp4"}},
      {"dash names", {"-video.mp4", {}, false, StereoLayout::Mono, false},
       {inj, "-i", "./-video.mp4", "./-video_360.mp4"}},
  };
  for (const auto& c : cases) {
    auto plan = plan_injection(c.args, sm);
    ASSERT_TRUE(plan) << c.name << ": " << plan.error().joined();
    EXPECT_EQ(plan->argv, c.want) << c.name;
    // The last argv entry and `plan->output` must name the same file, once any "./" guard is
    // removed.
    EXPECT_EQ(path_of_last(plan->argv), plan->output.string()) << c.name;
  }
}

TEST_F(Inject, UnsupportedStereoModesAreLoggedAndLeftOut) {
  const auto sm = test::make_injector(dir(), test::InjectorKind::Copies);
  // These layouts still give a plan, just without a `--stereo` flag. The refusal appears only in
  // the log, as an ERROR line after the INFO line.
  for (auto [mode, text] : {std::pair{StereoLayout::RightLeft, "right-left"}, {StereoLayout::Anaglyph, "anaglyph"}}) {
    std::string log;
    log::set_capture(&log);
    auto plan = plan_injection({"video.mp4", {}, false, mode, false}, sm);
    log::set_capture(nullptr);
    ASSERT_TRUE(plan) << plan.error().joined();
    EXPECT_EQ(plan->argv, (Argv{sm.string(), "-i", "video.mp4", "video_360.mp4"}));
    EXPECT_EQ(log, std::string("[INFO ] injecting spatial metadata\n[ERROR] metadata injector doesn't support stereo mode: ") +
                       text + "\n");
  }
}

TEST_F(Inject, RefusedInputs) {
  const auto sm = test::make_injector(dir(), test::InjectorKind::Copies);
  test::write_file("a.mp4", "x");
  struct Case {
    InjectRequest args;
    std::string err;
  };
  // "./sub/../a.mp4" resolves to a.mp4 and is refused like the plain name. An empty path, or one
  // that ends in ".." or "/", has no file name and is refused too.
  const Case cases[] = {
      {{"a.mp4", "a.mp4", true, StereoLayout::Mono, false}, "the output file is the input file: a.mp4"},
      {{"a.mp4", "./sub/../a.mp4", true, StereoLayout::Mono, false}, "the output file is the input file: a.mp4"},
      {{"", {}, false, StereoLayout::Mono, false}, "no file name in the video path ``"},
      {{"clips/..", {}, false, StereoLayout::Mono, false}, "no file name in the video path `clips/..`"},
      {{"a.mp4", "clips/", false, StereoLayout::Mono, false}, "no file name in the output path `clips/`"},
  };
  // Created so that "./sub/../a.mp4" passes through a folder that exists.
  std::filesystem::create_directory("sub");
  for (const auto& c : cases) {
    auto r = inject_spatial_metadata(c.args, sm);
    ASSERT_FALSE(r) << c.err;
    EXPECT_EQ(r.error().joined(), c.err);
  }
  EXPECT_FALSE(std::filesystem::exists(sm.string() + ".args"));  // never ran
  EXPECT_EQ(test::read_file("a.mp4"), "x");
}

TEST_F(Inject, MissingInjectorBesideTheExecutable) {
  // Without a script argument, the injector is looked up at spatialmedia/sm beside the test
  // executable, which this test never creates. The call fails naming that path, after logging only
  // the INFO line.
  EXPECT_EQ(injector_path(), corrow::exe_dir() / "spatialmedia" / "sm");
  std::string log;
  log::set_capture(&log);
  auto r = inject_spatial_metadata({"video.mp4", {}, false, StereoLayout::Mono, false});
  log::set_capture(nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().joined(), "metadata cannot be injected because file is missing: " + injector_path().string());
  EXPECT_EQ(log, "[INFO ] injecting spatial metadata\n");
}

TEST_F(Inject, RunsTheInjectorAndReturnsItsOutput) {
  const auto sm = test::make_injector(dir(), test::InjectorKind::Copies);
  test::write_file("video.mp4", "frames");
  auto r = inject_spatial_metadata({"video.mp4", {}, false, StereoLayout::TopBottom, false}, sm);
  ASSERT_TRUE(r) << r.error().joined();
  EXPECT_EQ(*r, "video_360.mp4");
  EXPECT_EQ(test::injector_args(sm), (Argv{"-i", "--stereo=top-bottom", "video.mp4", "video_360.mp4"}));
  EXPECT_EQ(test::read_file("video_360.mp4"), "frames");
  EXPECT_EQ(test::read_file("video.mp4"), "frames");  // inj keeps its input
}

TEST_F(Inject, InjectorFailureCarriesTheCommand) {
  const auto sm = test::make_injector(dir(), test::InjectorKind::Fails);
  auto r = inject_spatial_metadata({"video.mp4", {}, false, StereoLayout::Mono, false}, sm);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().joined(), "\"" + sm.string() + "\" \"-i\" \"video.mp4\" \"video_360.mp4\": exit status 3");
}

TEST_F(Inject, SupersededFileIsDeletedOnlyForAPlayableReplacement) {
  test::make_mp4("good.mp4", 0.5);
  test::write_file("junk.mp4", "not a video");
  struct Case {
    std::string replacement;
    bool removed;
  };
  // A missing or unplayable replacement returns success with false and keeps old.mp4. Only the
  // real H.264 clip removes it, and old.mp4 is rewritten before each case.
  const Case cases[] = {{"missing.mp4", false}, {"junk.mp4", false}, {"good.mp4", true}};
  for (const auto& c : cases) {
    test::write_file("old.mp4", "old");
    auto r = remove_superseded("old.mp4", c.replacement);
    ASSERT_TRUE(r) << r.error().joined();
    EXPECT_EQ(*r, c.removed) << c.replacement;
    EXPECT_EQ(std::filesystem::exists("old.mp4"), !c.removed) << c.replacement;
  }
}

}  // namespace
}  // namespace lum::video
