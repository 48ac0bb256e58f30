/*
 * Tests the project reader end to end. Each parse case builds its expected record by changing a
 * default-constructed Project. parse_project is checked on RON text, for both accepted forms and
 * exact refusal messages. validate_project is checked for the ranges a run needs. load_project is
 * checked on files in an Isolated folder, covering the extension, the vr flag, UTF-16, error
 * chains and the log line. Later tests cover is_project_file, single_shader_project, and a seeded
 * mutation loop that feeds random edits of real files to both parse_project and parse_config.
 */
#include "src/config/project.hpp"

#include <functional>
#include <random>

#include "src/config/config.hpp"

#include "tests/config/isolated.hpp"

namespace lum {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// Folds success into the string "ok", so one string comparison checks both outcomes and an
// unexpected success shows up as a mismatch.
std::string show(const Result<Project>& p) { return p ? "ok" : p.error().joined(); }

TEST(ProjectRecords, ReadsTheDialect) {
  // Each case lists the text and the edits that turn a default Project into the record the text
  // must give, so a case states only the fields it sets.
  struct Case {
    std::string_view text;
    std::function<void(Project&)> want;  // applied to the defaults
  };
  const Case cases[] = {
      {"()", [](Project&) {}},
      {"Project()", [](Project&) {}},
      {"#![enable(implicit_some)]\n(res: \"hd\")", [](Project& p) { p.res = "hd"; }},
      {"(res: Some(\"hd\"))", [](Project& p) { p.res = "hd"; }},
      {"(res: None)", [](Project&) {}},
      {"#![enable(implicit_some)] (res: None)", [](Project&) {}},
      {"(fps: 65535, fov: 90, shift_midi_beats: -1.5)",
       [](Project& p) {
         // 65535 is accepted here, while 70000 and -1 are refused as out of range in the refusal
         // test.
         p.fps = 65535;
         // Integer literals such as 90 are read into float fields.
         p.fov = 90.f;
         p.shift_midi_beats = -1.5f;
       }},
      {"(fps: 0x3C)", [](Project& p) { p.fps = 60; }},
      {R"((audio_input: Some(r"C:\a.wav"), midi_input: Some("port:1")))",
       [](Project& p) {
         // The raw string r"..." keeps the backslash as written, with no escape processing.
         p.audio_input = R"(C:\a.wav)";
         p.midi_input = "port:1";
       }},
      {R"((shaders: {"a": "1", "a": "2"}))", [](Project& p) { p.shaders = {{"a", "2"}}; }},
      {"(shader_scale: Some(0.5), eye_dir: (1, 0, 0), eye_up: (0., 0., 1.,))",
       [](Project& p) {
         // Some(0.5) fills the optional shader_scale, and the integer tuple (1, 0, 0) is read into
         // floats. The trailing comma inside eye_up is allowed.
         p.shader_scale = 0.5f;
         p.eye_dir = {1.f, 0.f, 0.f};
         p.eye_up = {0.f, 0.f, 1.f};
       }},
      {"(output: ChainOutput(id: \"main\"))", [](Project& p) { p.output.id = "main"; }},
      {"(output: (cubemap: true, id: \"main\"))", [](Project& p) { p.output = {"main", true}; }},
      {R"(#![enable(implicit_some)]
          (chains: [Chain(id: "c", inputs: [None, (id: "cam")], layers: [Layer(fx: "x")], scale: 2)]))",
       [](Project& p) {
         // implicit_some lets the bare (id: "cam") stand for Some. The omitted cubemap defaults to
         // false, the omitted cfg to empty, and the integer scale 2 becomes 2.f.
         p.chains = {ChainConfig{"c", {std::nullopt, ChainOutput{"cam", false}}, {LayerConfig{"x", {}, false}}, 2.f}};
       }},
      {R"x((chains: [(id: "c", layers: [(fx: "x", cfg: {"p": "powi(1 - Ch0Cc0, 4)"}, alpha: true)])]))x",
       [](Project& p) {
         // Without inputs or scale, the chain gets an empty input list and a nullopt scale. An
         // alpha of true reaches LayerConfig's third field.
         p.chains = {ChainConfig{"c", {}, {LayerConfig{"x", {{"p", "powi(1 - Ch0Cc0, 4)"}}, true}}, std::nullopt}};
       }},
      {R"((inputs: [
            (id: "cam", src: Cam((name: "Cam 1", size: (1920, 1080), fps: 30))),
            CustomIChannelInput(id: "cam2", src: Cam(CamSrc(name: "C", size: (1, 2), fps: 5, idx: 255, rec: true))),
            (id: "vid", src: Vid((path: r"v\a.mp4"))),
            (id: "vid2", src: Vid(VidSrc(path: "b.mp4", size: Some((640, 360)), ss: 1.5))),
            (id: "img", src: Img(r"f\img.jpg")),
            (id: "cube", src: Cubemap("faces/sky")),
          ]))",
       [](Project& p) {
         // Both Cam((...)) and Cam(CamSrc(...)) are accepted. An omitted idx becomes 0 and an
         // omitted rec becomes false. A Vid without size or ss gets nullopt and 0.
         p.inputs = {
             {"cam", CamSrc{"Cam 1", {1920, 1080}, 30, 0, false}},
             {"cam2", CamSrc{"C", {1, 2}, 5, 255, true}},
             {"vid", VidSrc{R"(v\a.mp4)", std::nullopt, 0.f}},
             {"vid2", VidSrc{"b.mp4", std::array<std::uint32_t, 2>{640, 360}, 1.5f}},
             {"img", ImgSrc{R"(f\img.jpg)"}},
             {"cube", CubemapSrc{"faces/sky"}},
         };
       }},
  };
  for (const auto& c : cases) {
    const auto got = parse_project(c.text);
    // ASSERT stops at the first failed parse, because there is then no record to compare and the
    // error text is the useful output.
    ASSERT_TRUE(got) << c.text << " -> " << got.error().text();
    Project want;
    c.want(want);
    // Streaming the text makes a mismatch name the case that produced it.
    EXPECT_EQ(*got, want) << c.text;
  }
}

TEST(ProjectRecords, RefusesWhatTheDialectDoesNot) {
  // Each pair is an input and the exact joined error. Positions are 1-based line:column. For
  // example, in (res: "hd") the six characters "(res: " come before the quote, so a string where
  // an option is required is reported at 1:7. Errors about missing, unknown or duplicate fields
  // and tuple lengths carry no position.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "1:1: Expected struct"},
      {"Chain()", "1:1: Expected struct name `Project`, found `Chain`"},
      {"(res: \"hd\")", "1:7: Expected option"},
      {"#![enable(implicit_some)]\n(res: Some(\"hd\"))", "2:7: Expected string"},
      {"(fps: 70000)", "1:7: Integer out of range"},
      {"(fps: -1)", "1:7: Integer out of range"},
      {"(fps: 30.0)", "1:7: Expected integer"},
      {"(inputs: [(id: \"c\", src: Cam((name: \"n\", size: (1, 2), fps: 1, idx: 256)))])",
       "1:69: Integer out of range"},
      {"(eye_dir: (0, 1))", "invalid length 2, expected a tuple of size 3"},
      {"(eye_dir: (0, 1, 0, 1))", "1:21: Expected end of tuple"},
      {"(inputs: [(id: \"c\", src: Cam((name: \"n\", size: (1), fps: 1)))])",
       "invalid length 1, expected a tuple of size 2"},
      {"(chains: [(id: \"c\")])", "missing field `layers`"},
      {"(chains: [(layers: [])])", "missing field `id`"},
      {"(chains: [(id: \"c\", layers: [(alpha: true)])])", "missing field `fx`"},
      {"(output: (cubemap: true))", "missing field `id`"},
      {"(inputs: [(id: \"v\", src: Vid(path: \"a.mp4\"))])", "1:30: Expected struct"},
      {"(inputs: [(id: \"c\", src: Cam((name: \"n\", fps: 30)))])", "missing field `size`"},
      {"(inputs: [(src: Img(\"a\"))])", "missing field `id`"},
      {"(inputs: [(id: \"a\")])", "missing field `src`"},
      {"(inputs: [(id: \"w\", src: Web(\"x\"))])",
       "unknown variant `Web`, expected one of `Cam`, `Vid`, `Img`, `Cubemap`"},
      {"(inputs: [(id: \"w\", src: Img)])", "1:29: Expected variant payload"},
      {"(chains: [(id: \"c\", inputs: [Some((id: \"a\")), (id: \"b\")], layers: [])])", "1:47: Expected option"},
      {"(output: (id: \"main\", chain: \"x\"))", "unknown field `chain`, expected `id` or `cubemap`"},
      {"(out: ())",
       "unknown field `out`, expected one of `res`, `shift_midi_beats`, `fps`, `fov`, `audio_input`, `midi_input`, "
       "`shaders`, `shader_scale`, `eye_dir`, `eye_up`, `inputs`, `chains`, `output`"},
      {"(chains: [(id: \"c\", layers: [], layer: [])])",
       "unknown field `layer`, expected one of `id`, `inputs`, `layers`, `scale`"},
      {"(fps: 30, fps: 31)", "duplicate field `fps`"},
      {"(output: (id: \"a\", id: \"b\"))", "duplicate field `id`"},
      {"() x", "1:4: Non-whitespace trailing characters"},
      {"#![enable(implicit_some, nonsense)] ()", "1:26: No such RON extension"},
  };
  // Comparing through show means a case that parses successfully fails as "ok" rather than
  // crashing on error().
  for (const auto& [text, want] : cases) EXPECT_EQ(show(parse_project(text)), want) << text;
}

TEST(ProjectRecords, RefusesValuesTheRunCannotUse) {
  // All these texts parse. Only validate_project refuses them, which shows that the range checks
  // live outside the reader.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"(fps: 0)", "`fps` must be greater than 0"},
      {"(shader_scale: Some(0))", "`shader_scale` must be a finite number greater than 0, not 0"},
      {"(shader_scale: Some(-1))", "`shader_scale` must be a finite number greater than 0, not -1"},
      {"(shader_scale: Some(inf))", "`shader_scale` must be a finite number greater than 0, not inf"},
      {"(chains: [(id: \"c\", layers: [], scale: Some(NaN))])",
       "chain `c`: `scale` must be a finite number greater than 0, not nan"},
      {"(eye_dir: (0, 0, 0))", "`eye_dir` must be a finite direction other than (0, 0, 0)"},
      {"(eye_dir: (0, NaN, 1))", "`eye_dir` must be a finite direction other than (0, 0, 0)"},
      {"(eye_up: (0, 0, 2))", "`eye_up` must be a finite direction that is not parallel to `eye_dir`"},
      {"(eye_up: (0, 0, 0))", "`eye_up` must be a finite direction that is not parallel to `eye_dir`"},
      {"(eye_dir: (1, 1, 0), eye_up: (-2, -2, 0))",
       "`eye_up` must be a finite direction that is not parallel to `eye_dir`"},
      {"(eye_dir: (1, 1, 0), eye_up: (0, 1, 0), shader_scale: Some(0.01))", "ok"},
      // The perspective needs tan(fov/2) > 0.
      {"(fov: NaN)", "`fov` must be a number of degrees above 0 and below 180, not nan"},
      {"(fov: inf)", "`fov` must be a number of degrees above 0 and below 180, not inf"},
      {"(fov: -inf)", "`fov` must be a number of degrees above 0 and below 180, not -inf"},
      {"(fov: 0)", "`fov` must be a number of degrees above 0 and below 180, not 0"},
      {"(fov: -30)", "`fov` must be a number of degrees above 0 and below 180, not -30"},
      {"(fov: 180)", "`fov` must be a number of degrees above 0 and below 180, not 180"},
      {"(fov: 1e-45)",
       "`fov` of 1e-45 degrees is too narrow: the tangent of its half-angle underflows in 32-bit floats"},
      {"(fov: 1e-35)", "ok"},
      {"(fov: 0.5)", "ok"},
      {"(fov: 179.5)", "ok"},
  };
  // Each case is parsed first and then validated, with success shown as "ok".
  for (const auto& [text, want] : cases) {
    const auto p = parse_project(text);
    // A parse failure here means the case belongs in the refusal test above, so the loop stops
    // rather than comparing.
    ASSERT_TRUE(p) << text;
    const auto v = validate_project(*p);
    EXPECT_EQ(v ? "ok" : v.error().joined(), want) << text;
  }
}

// The project template as genproj writes it, filled in by hand.
constexpr std::string_view template_text =
    "#![enable(implicit_some, unwrap_newtypes)]\n"
    "(\n"
    "\tres: \"1600x900\",\n"
    "\tshift_midi_beats: 0,\n"
    "\tfps: 30,\n"
    "\tfov: 60,\n"
    "\taudio_input: r\"C:\\music\\track.wav\",\n"
    "\tmidi_input: None,\n"
    "\tshaders: {\n"
    "\t\t\"my_cool_shader\": \"https://www.example.com/view/XsXXDn\",\n"
    "\t},\n"
    "\t// shader_scale: 1.,\n"
    "\t// eye_dir: (0.0, 0.0, -1.0),\n"
    "\t// eye_up: (0.0, 1.0, 0.0),\n"
    "\tinputs: [\n"
    "\t\t// ( id: \"my_cam\", src: Cam(( name: \"Camera Name\", size: (1920, 1080), fps: 30 )) ),\n"
    "\t\t// ( id: \"my_vid\", src: Vid(( path: r\"folder\\vid.mp4\" )) ),\n"
    "\t\t// ( id: \"my_img\", src: Img(r\"folder\\img.jpg\") ),\n"
    "\t\t// ( id: \"my_cubemap\", src: Cubemap(r\"path\\prefix\\to\\cubemap\\face\\images\") ),\n"
    "\t],\n"
    "\tchains: [\n"
    "\t\t(\n"
    "\t\t\tid: \"main\",\n"
    "\t\t\tinputs: [\n"
    "\t\t\t\t// ( id: \"my_cam_post_fx\" ),\n"
    "\t\t\t],\n"
    "\t\t\tlayers: [\n"
    "\t\t\t\t(\n"
    "\t\t\t\t\tfx: \"my_cool_shader\",\n"
    "\t\t\t\t\t/*\n"
    "\t\t\t\t\tcfg: {\n"
    "\t\t\t\t\t\t\"my_shader_param\": \"0.5\",\n"
    "\t\t\t\t\t},\n"
    "\t\t\t\t\t*/\n"
    "\t\t\t\t),\n"
    "\t\t\t],\n"
    "\t\t),\n"
    "\t\t/*\n"
    "\t\t(\n"
    "\t\t\tid: \"my_cam_post_fx\",\n"
    "\t\t\tinputs: [\n"
    "\t\t\t\t( id: \"my_cam\" ),\n"
    "\t\t\t\t// ( id: \"my_vid\" ),\n"
    "\t\t\t],\n"
    "\t\t\tlayers: [\n"
    "\t\t\t\t(\n"
    "\t\t\t\t\tfx: \"other_shader\",\n"
    "\t\t\t\t\tcfg: {\n"
    "\t\t\t\t\t\t\"param_bar\": \"powi(1 - Ch0Cc0, 4)\",\n"
    "\t\t\t\t\t},\n"
    "\t\t\t\t),\n"
    "\t\t\t],\n"
    "\t\t\tscale: 1.,\n"
    "\t\t),\n"
    "\t\t*/\n"
    "\t],\n"
    "\toutput: ( id: \"main\", cubemap: false ),\n"
    ")";

// The expected record for template_text. Commented-out lines add nothing. fps 30, fov 60,
// shift_midi_beats 0 and midi_input None are not set here, so the equality check holds only while
// those are the Project defaults.
Project template_project() {
  Project want;
  want.res = "1600x900";
  want.audio_input = R"(C:\music\track.wav)";
  want.shaders = {{"my_cool_shader", "https://www.example.com/view/XsXXDn"}};
  want.chains = {ChainConfig{"main", {}, {LayerConfig{"my_cool_shader", {}, false}}, std::nullopt}};
  want.output = {"main", false};
  return want;
}

using ProjectFiles = test::Isolated;

TEST_F(ProjectFiles, TheTemplateLoads) {
  // The file sits in a subfolder to show that load_project takes a path anywhere, not only in the
  // working folder.
  write_file(dir_ / "proj" / "project.ron", template_text);
  const auto p = load_project(dir_ / "proj" / "project.ron", false);
  ASSERT_TRUE(p) << p.error().joined();
  EXPECT_EQ(*p, template_project());
  // A good file logs exactly one info line, naming the path as given.
  EXPECT_EQ(log_, "[INFO ] load project file: " + (dir_ / "proj" / "project.ron").string() + "\n");

  // The commented-out second chain is valid too once its comment marks are gone.
  std::string open(template_text);
  for (const std::string_view mark : {"\n\t\t/*\n", "\n\t\t*/\n"}) open.erase(open.find(mark), mark.size() - 1);
  const auto p2 = parse_project(open);
  ASSERT_TRUE(p2) << p2.error().joined();
  ASSERT_EQ(p2->chains.size(), 2u);
  // Under the template's implicit_some, the bare ( id: "my_cam" ) becomes Some of a ChainOutput
  // with cubemap false.
  EXPECT_EQ(p2->chains[1].inputs, (std::vector<std::optional<ChainOutput>>{ChainOutput{"my_cam", false}}));
  // The written scale 1. becomes Some(1.f), unlike the first chain's nullopt.
  EXPECT_EQ(p2->chains[1].scale, 1.f);
}

// The second argument of load_project forces output.cubemap on. With false, the file's own value
// is kept.
TEST_F(ProjectFiles, VrSetsTheCubemapOutput) {
  write_file(dir_ / "a.ron", "(output: (id: \"main\"))");
  write_file(dir_ / "b.ron", "(output: (id: \"main\", cubemap: true))");
  EXPECT_TRUE(load_project(dir_ / "a.ron", true)->output.cubemap);
  EXPECT_FALSE(load_project(dir_ / "a.ron", false)->output.cubemap);
  EXPECT_TRUE(load_project(dir_ / "b.ron", false)->output.cubemap);
  write_file(dir_ / "c.ron", "()");
  // An empty record has no output entry, yet the vr flag still sets cubemap on the default output.
  EXPECT_TRUE(load_project(dir_ / "c.ron", true)->output.cubemap);
}

TEST_F(ProjectFiles, Failures) {
  write_file(dir_ / "bad.ron", "(\n\tfps 30,\n)");
  auto p = load_project(dir_ / "bad.ron", false);
  ASSERT_FALSE(p);
  // Syntax errors are wrapped under a fixed outer message. The position 2:6 counts the tab as one
  // column: tab, f, p, s, space, then the 3 where a colon was expected.
  EXPECT_EQ(p.error().chain(), (std::vector<std::string>{
                                   "loading project file failed. ensure that it's valid RON syntax",
                                   "2:6: Expected colon"}));

  p = load_project(dir_ / "missing.ron", false);
  ASSERT_FALSE(p);
  // A missing file gives the same outer message, with the system's error text as the cause.
  EXPECT_EQ(p.error().chain(), (std::vector<std::string>{
                                   "loading project file failed. ensure that it's valid RON syntax",
                                   "No such file or directory"}));

  write_file(dir_ / "p.txt", "()");
  // Extension checks are case-insensitive: p.txt is refused before reading, while p.RON loads.
  EXPECT_EQ(load_project(dir_ / "p.txt", false).error().joined(), "project file must have `ron` file extension");
  write_file(dir_ / "p.RON", "()");
  EXPECT_TRUE(load_project(dir_ / "p.RON", false));

  write_file(dir_ / "zero.ron", "(fps: 0)");
  // Validation failures use a different outer message that names the path, so load_project
  // validates after parsing.
  EXPECT_EQ(load_project(dir_ / "zero.ron", false).error().chain(),
            (std::vector<std::string>{"invalid project file: " + (dir_ / "zero.ron").string(),
                                      "`fps` must be greater than 0"}));
}

TEST_F(ProjectFiles, Utf16WithByteOrderMarkLoadsLikeUtf8) {
  // FF FE is the UTF-16 little-endian byte order mark. Following each ASCII byte with a zero byte
  // gives its UTF-16LE code unit.
  std::string le = "\xFF\xFE";
  for (char c : template_text) {
    le += c;
    le += '\0';
  }
  write_file(dir_ / "u16.ron", le);
  const auto p = load_project(dir_ / "u16.ron", false);
  ASSERT_TRUE(p) << p.error().joined();
  // The decoded text must give exactly the same record as the UTF-8 template.
  EXPECT_EQ(*p, template_project());
}

TEST_F(ProjectFiles, WhichInputIsAProjectFile) {
  write_file(dir_ / "Scene.RON", "()");
  write_file(dir_ / "shader.ron", "()");
  write_file(dir_ / "shader.RON", "()");
  write_file(dir_ / "notes.txt", "");
  // A folder with a .ron name, and a link to a .ron file, check whether kind or name decides.
  fs::create_directories(dir_ / "x.ron");
  fs::create_symlink(dir_ / "Scene.RON", dir_ / "link.ron");

  // No input at all is its own kind, distinct from a single shader.
  EXPECT_TRUE(std::holds_alternative<NoInput>(is_project_file(std::nullopt)));
  const auto project = [&](const fs::path& p) {
    const auto k = is_project_file(p);
    // A project result must carry the path exactly as given.
    return std::holds_alternative<ProjectFile>(k) && std::get<ProjectFile>(k).path == p;
  };
  const auto single = [&](const fs::path& p) {
    const auto k = is_project_file(p);
    // A single-shader result carries the input unchanged as its text, whether or not it names an
    // existing file.
    return std::holds_alternative<SingleShader>(k) && std::get<SingleShader>(k).text == p.string();
  };
  EXPECT_TRUE(project(dir_ / "Scene.RON"));
  EXPECT_TRUE(project(dir_ / "shader.RON"));  // the name test is case-sensitive
  // The link to a project file is classed as a project file, like its target.
  EXPECT_TRUE(project(dir_ / "link.ron"));
  EXPECT_TRUE(single(dir_ / "shader.ron"));
  // A folder is not a project file even when its name ends in .ron.
  EXPECT_TRUE(single(dir_ / "x.ron"));
  EXPECT_TRUE(single(dir_ / "absent.ron"));
  EXPECT_TRUE(single(dir_ / "notes.txt"));
  EXPECT_TRUE(single("XsXXDn"));
}

TEST(ProjectRecords, SingleShaderProject) {
  Project want;
  // The expected record has one chain, "output", with one layer whose fx is the given text. The
  // output points at that chain.
  want.chains = {ChainConfig{"output", {}, {LayerConfig{"XsXXDn", {}, false}}, std::nullopt}};
  want.output = {"output", true};
  EXPECT_EQ(single_shader_project("XsXXDn", true), want);
  want.output.cubemap = false;
  EXPECT_EQ(single_shader_project("XsXXDn", false), want);
  // The generated record passes validation as it stands.
  EXPECT_TRUE(validate_project(want));
}

}  // namespace
}  // namespace lum

namespace lum {
namespace {

// Mutations of real files must give a record or an error, never a crash.
TEST_F(ProjectFiles, MutatedFilesNeverCrashTheReaders) {
  // The fixed seed makes every run apply the same edits, so any crash can be reproduced.
  std::mt19937 rng(1109);
  // Draws uniformly from 0 to n - 1. Each call site keeps n at 1 or more: the size + 1 call always
  // does, and the replace branch checks for empty text first.
  const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  const std::string_view snippets[] = {"(", ")", "[", "]", "{", "}", ",", ":", "\"", "None", "Some(", "Cam((",
                                       "Vid(", "r#\"", "/*", "//", "\n", "0x", "-1", "1e99", "#![enable("};
  // The second seed includes shadertoy_login and project, which are not among the Project fields
  // in the refusal message, so mutations reach both the refusal path and the config reader.
  const std::string seeds[] = {
      std::string(template_text),
      R"((inputs: [(id: "c", src: Cam((name: "n", size: (1, 2), fps: 1, idx: 3, rec: true))),
                   (id: "v", src: Vid(VidSrc(path: "a", size: Some((1, 2)), ss: 1.5)))],
          shadertoy_login: Some((username: "u", password: "p")), project: Some("p.ron")))",
  };
  // Each of the 4000 rounds makes a fresh copy of one seed, so edits never pile up across rounds.
  for (int iter = 0; iter < 4000; ++iter) {
    std::string text = seeds[pick(std::size(seeds))];
    // Each round applies 1 to 3 edits.
    for (std::size_t k = 0, n = 1 + pick(3); k < n; ++k) {
      // The position may equal the size, so an insert can append. erase at that position with an
      // over-long count is trimmed by std::string.
      const std::size_t at = pick(text.size() + 1);
      switch (pick(3)) {
        case 0: text.insert(at, snippets[pick(std::size(snippets))]); break;
        case 1: text.erase(at, 1 + pick(6)); break;
        // Any byte from 0 to 255 may be written, including NUL and bytes that are not valid UTF-8.
        default: if (!text.empty()) text[pick(text.size())] = static_cast<char>(pick(256)); break;
      }
    }
    (void)parse_project(text);
    (void)parse_config(text);
  }
}

}  // namespace
}  // namespace lum
