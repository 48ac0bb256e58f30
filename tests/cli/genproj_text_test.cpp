// The project template's text and its quoting rules.
#include <gtest/gtest.h>

#include "src/cli/genproj_text.hpp"
#include "src/config/project.hpp"
#include "tests/support/temp_dir.hpp"

namespace lum::cli {
namespace {

// Splits on '\n' and keeps empty pieces, so "a\nb" gives {"a", "b"} and "a\n" gives {"a", ""};
// when no newline is left, nl is npos and substr takes the rest of the text.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    auto nl = text.find('\n', at);
    out.push_back(text.substr(at, nl - at));
    if (nl == std::string::npos) return out;
    at = nl + 1;
  }
}

TEST(GenprojText, DefaultsFillTheTemplate) {
  ProjectTemplateValues v;
  v.name = "my_cool_shader";
  v.input = "XsBXWt";
  auto text = project_template(v);
  auto lines = lines_of(text);
  // The template has 67 lines; a final line break would have made lines_of add an empty 68th
  // entry, which the next check rules out separately.
  ASSERT_EQ(lines.size(), 67u);
  EXPECT_FALSE(text.ends_with('\n'));
  EXPECT_EQ(lines[0], "#![enable(implicit_some, unwrap_newtypes)]");
  EXPECT_EQ(lines[2], "\tres: \"1600x900\",");
  EXPECT_EQ(lines[3], "\tshift_midi_beats: 0,");
  EXPECT_EQ(lines[4], "\tfps: 30,");
  EXPECT_EQ(lines[5], "\tfov: 60,");
  EXPECT_EQ(lines[6], "\taudio_input: None,");
  EXPECT_EQ(lines[7], "\tmidi_input: None,");
  // The name and input from the values become the one entry of the shaders map, both in ordinary
  // quotes.
  EXPECT_EQ(lines[9], "\t\t\"my_cool_shader\": \"XsBXWt\",");
  EXPECT_EQ(lines[15], "\t\t// ( id: \"my_cam\", src: Cam(( name: \"Camera Name\", size: (1920, 1080), fps: 30 )) ),");
  EXPECT_EQ(lines[18], "\t\t// ( id: \"my_cubemap\", src: Cubemap(r\"path\\prefix\\to\\cubemap\\face\\images\") ),");
  EXPECT_EQ(lines[28], "\t\t\t\t\tfx: \"my_cool_shader\",");
  EXPECT_EQ(lines[56], "\t\t\t\t\t\t\"param_bar\": \"powi(1 - Ch0Cc0, 4)\",");
  EXPECT_EQ(lines[61], "\t\t\tscale: 1.,");
  EXPECT_EQ(lines[65], "\toutput: ( id: \"main\", cubemap: false ),");
  EXPECT_EQ(lines[66], ")");
}

TEST(GenprojText, OptionsAndPaths) {
  ProjectTemplateValues v;
  // Each field differs from its default so that each line of the output shows its own value.
  v.res = "hd";
  v.shift_midi_beats = 1.5f;
  v.fps = 60;
  v.fov = 100.f;
  v.cubemap = true;
  v.audio_input = "C:\\music\\song.wav";
  v.midi_input = "weird \"# name";
  v.name = "s";
  v.input = "C:\\shaders\\mine";
  auto lines = lines_of(project_template(v));
  EXPECT_EQ(lines[2], "\tres: \"hd\",");
  EXPECT_EQ(lines[3], "\tshift_midi_beats: 1.5,");
  EXPECT_EQ(lines[4], "\tfps: 60,");
  // A whole float prints without a decimal point, so 100.f appears as 100.
  EXPECT_EQ(lines[5], "\tfov: 100,");
  // Paths go out as raw strings: the backslashes stay single, and with no quote in the text no
  // hashes are needed.
  EXPECT_EQ(lines[6], "\taudio_input: r\"C:\\music\\song.wav\",");
  // The name holds `"#`, so the raw string needs two hashes to end unambiguously.
  EXPECT_EQ(lines[7], "\tmidi_input: r##\"weird \"# name\"##,");
  // The input goes through ordinary quoting instead, so each backslash is doubled.
  EXPECT_EQ(lines[9], "\t\t\"s\": \"C:\\\\shaders\\\\mine\",");
  EXPECT_EQ(lines[65], "\toutput: ( id: \"main\", cubemap: true ),");
}

TEST(GenprojText, QuotingRules) {
  EXPECT_EQ(ron_quoted("a\"b\\c\nd\re\tf\x01g\x7f" "\xc3\xa9"), "\"a\\\"b\\\\c\\nd\\re\\tf\\u{1}g\\u{7f}\xc3\xa9\"");
  // The listings' rule: private use and unassigned code points are not printable either.
  EXPECT_EQ(ron_quoted("\xee\x80\x80|\xf3\xb0\x80\x80|\xe2\x80\xa8"), "\"\\u{e000}|\\u{f0000}|\\u{2028}\"");
  // The number of hashes is one more than the longest run of '#' after a quote in the text: none
  // gives 0, `"` gives 1, and `"##` gives 3.
  EXPECT_EQ(ron_raw("plain\\path"), "r\"plain\\path\"");
  EXPECT_EQ(ron_raw("a\"b"), "r#\"a\"b\"#");
  EXPECT_EQ(ron_raw("a\"##b\"#"), "r###\"a\"##b\"#\"###");
  // Shortest decimal text with no exponent: -0 keeps its sign, and 1e-7 and 1e20 are written out
  // in full.
  for (auto [f, text] : std::initializer_list<std::pair<float, const char*>>{
           {0.f, "0"}, {60.f, "60"}, {1.5f, "1.5"}, {0.25f, "0.25"}, {0.1f, "0.1"}, {-2.f, "-2"}, {-0.f, "-0"}, {1e-7f, "0.0000001"}, {123.456f, "123.456"}, {1e20f, "100000000000000000000"}})
    EXPECT_EQ(ron_number(f), text);
}

// The template must load through the project reader itself; the audio path's quotes and '#'
// survive only if the raw string picks enough hashes.
TEST(GenprojText, TheProjectReaderLoadsIt) {
  test::TempDir tmp;
  ProjectTemplateValues v;
  v.name = "my_shader";
  v.input = "XsBXWt";
  v.audio_input = "song \"#1\".wav";
  test::write_file(tmp / "project.ron", project_template(v));
  auto p = load_project(tmp / "project.ron", false);
  ASSERT_TRUE(p.has_value()) << p.error().joined();
  ASSERT_EQ(p->chains.size(), 1u);
  EXPECT_EQ(p->chains[0].id, "main");
  ASSERT_EQ(p->chains[0].layers.size(), 1u);
  EXPECT_EQ(p->chains[0].layers[0].fx, "my_shader");
  EXPECT_TRUE(p->inputs.empty());
  EXPECT_EQ(p->output.id, "main");
  EXPECT_EQ(p->shaders.at("my_shader"), "XsBXWt");
  ASSERT_TRUE(p->audio_input.has_value());
  EXPECT_EQ(p->audio_input->string(), "song \"#1\".wav");
}

}  // namespace
}  // namespace lum::cli
