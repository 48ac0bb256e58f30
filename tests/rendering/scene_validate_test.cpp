// The checks and rewrites of a project before anything is opened.
#include <gtest/gtest.h>

#include "src/rendering/scene_validate.hpp"
#include "src/util/log.hpp"

namespace lum::rendering {
namespace {

// Prefixes the text with the implicit_some directive so the cases can write optional fields bare.
// A parse failure is a non-fatal expectation that shows the joined errors, and a default Project
// is returned so the test body still runs.
Project parse(std::string_view text) {
  auto p = parse_project("#![enable(implicit_some)]\n" + std::string(text));
  EXPECT_TRUE(p) << p.error().joined();
  return p ? *p : Project{};
}

TEST(SceneValidate, RefusesBrokenGraphs) {
  struct Case {
    const char* project;
    const char* error;
  };
  const Case cases[] = {
      {R"((chains: [(id: "a", layers: [(fx: "x")])]))", "`output` must be defined and must reference chain!"},
      {R"((inputs: [(id: "a", src: Img("a.png"))], chains: [(id: "a", layers: [(fx: "x")])], output: (id: "a")))",
       "duplicate input/chain id: a"},
      // Two empty ids clash before the empty id itself is refused.
      {R"((chains: [(id: "", layers: [(fx: "x")]), (id: "", layers: [(fx: "x")])], output: (id: "a")))",
       "duplicate input/chain id: "},
      // An empty chain fails even when nothing uses it.
      {R"((chains: [(id: "a", layers: [(fx: "x")]), (id: "b", layers: [])], output: (id: "a")))",
       "chain cannot be empty: b"},
      {R"((chains: [(id: "", layers: [(fx: "x")])], output: (id: "a")))", "chain id cannot be empty"},
      {R"((chains: [(id: "a", inputs: [None, (id: "nope")], layers: [(fx: "x")])], output: (id: "a")))",
       "undefined chain or input `nope`"},
      {R"((chains: [(id: "a", layers: [(fx: "x")])], output: (id: "b")))", "undefined chain or input `b`"},
  };
  for (const Case& c : cases) {
    Project p = parse(c.project);
    // Each case parses a fresh Project. The whole joined error text must equal the expected
    // message, not just contain it.
    const auto got = prepare_project(p, Config{});
    ASSERT_FALSE(got) << c.project;
    EXPECT_EQ(got.error().joined(), c.error);
  }
}

TEST(SceneValidate, ResolvesAliasesOnceAndPrunesWhatTheOutputDoesNotReach) {
  Project p = parse(R"((
    shaders: {"main": "b", "x": "y", "y": "z"},
    inputs: [(id: "pic", src: Img("p.png")), (id: "cam", src: Cam((name: "none", size: (1, 1), fps: 1)))],
    chains: [
      (id: "out", inputs: [(id: "mid"), None, (id: "pic")], layers: [(fx: "main"), (fx: "x")]),
      (id: "lonely", inputs: [(id: "cam"), (id: "undefined")], layers: [(fx: "y")]),
      (id: "mid", inputs: [(id: "mid"), (id: "out")], layers: [(fx: "plain")]),
    ],
    output: (id: "out"),
  ))");
  Config config;
  // These config aliases are merged with the project's shaders map into the map that
  // prepare_project returns.
  config.shaders = {{"main", "a"}, {"only_config", "c"}};
  std::string log;
  // Capture spans only the call, and it is cleared before the asserts run and before the local
  // string can go out of scope.
  log::set_capture(&log);
  const auto map = prepare_project(p, config);
  log::set_capture(nullptr);
  ASSERT_TRUE(map) << map.error().joined();
  EXPECT_EQ(map->at("main"), "b");  // the project's entry wins
  EXPECT_EQ(map->at("only_config"), "c");
  // Cycles are visited once; the unreached chain is dropped unopened, its undefined
  // reference does no harm.
  ASSERT_EQ(p.chains.size(), 2u);
  EXPECT_EQ(p.chains[0].id, "out");
  EXPECT_EQ(p.chains[1].id, "mid");
  // Layer fx names are rewritten in place through the merged map, so main becomes b.
  EXPECT_EQ(p.chains[0].layers[0].fx, "b");
  EXPECT_EQ(p.chains[0].layers[1].fx, "y");  // aliases of aliases are not followed
  // Only the dropped lonely chain names cam, so cam is pruned too and reported as unused.
  ASSERT_EQ(p.inputs.size(), 1u);
  EXPECT_EQ(p.inputs[0].id, "pic");
  EXPECT_NE(log.find("unused input `cam`"), std::string::npos) << log;
  EXPECT_NE(log.find("unused chain `lonely` won't be processed"), std::string::npos) << log;
}

// When output names an input, no chain is reachable, so every chain (here a) is pruned and
// preparation still succeeds.
TEST(SceneValidate, OutputNamingAnInputLeavesNoChain) {
  Project p = parse(R"((inputs: [(id: "pic", src: Img("p.png"))], chains: [(id: "a", layers: [(fx: "x")])],
                        output: (id: "pic")))");
  ASSERT_TRUE(prepare_project(p, Config{}));
  EXPECT_TRUE(p.chains.empty());
}

}  // namespace
}  // namespace lum::rendering
