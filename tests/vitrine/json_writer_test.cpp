/*
 * Checks the JSON writer: float and string formatting, the pretty layout against a golden file,
 * and the compact form as the pretty form with its layout removed. It also covers the answer-form
 * list and compute_flags, which derives the seven shader flags from the passes. Most tests read
 * their output back with read_json_shader or parse_json_shader and compare it with the source
 * Shader, so writer and reader are checked as a pair.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/temp_dir.hpp"
#include "tests/vitrine/records_fixture.hpp"
#include "vitrine/json_reader.hpp"
#include "vitrine/json_writer.hpp"
#include "vitrine/shader_flags.hpp"

namespace lum::vitrine {
namespace {

// Wraps append_json_string, which appends to a buffer, so each case sees only the quoted text.
std::string json_string(std::string_view s) {
  std::string out;
  append_json_string(out, s);
  return out;
}

TEST(JsonWriter, ScalarTexts) {
  struct Case {
    std::string got, want;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {format_json_float(1.0f), "1.0"},
      {format_json_float(0.1f), "0.1"},
      {format_json_float(100.0f), "100.0"},
      {format_json_float(-3.0f), "-3.0"},
      {format_json_float(12.5f), "12.5"},
      {format_json_float(3.14159265f), "3.1415927"},
      {format_json_float(1e12f), "1000000000000.0"},
      {format_json_float(1e13f), "1e13"},
      {format_json_float(1.5e13f), "1.5e13"},
      {format_json_float(16777216.0f), "16777216.0"},
      {format_json_float(0.05f), "0.05"},
      {format_json_float(0.000001f), "0.000001"},
      {format_json_float(1e-7f), "1e-7"},
      {format_json_float(2.5e-8f), "2.5e-8"},
      {format_json_float(-2.5e-8f), "-2.5e-8"},
      {format_json_float(std::numeric_limits<float>::max()), "3.4028235e38"},
      {format_json_float(std::numeric_limits<float>::denorm_min()), "1e-45"},
      {format_json_float(0.0f), "0.0"},
      {format_json_float(-0.0f), "-0.0"},
      {format_json_float(nan), "null"},
      {format_json_float(inf), "null"},
      {format_json_float(-inf), "null"},
      {json_string(""), R"("")"},
      {json_string("q\"b\\n\nt\tc\x01"), R"("q\"b\\n\nt\tc\u0001")"},
      {json_string("\b\f\r\x1f"), R"("\b\f\r\u001f")"},
      {json_string("a/b \xc3\xa9 \x7f"), "\"a/b \xc3\xa9 \x7f\""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(JsonWriter, FloatsReadBackExactly) {
  // The shortest form must still be the same float.
  for (float v : {0.1f, 1.0f / 3.0f, 1e-7f, 123456.79f, 1e13f, 6.02e23f, 1.17549435e-38f}) {
    // text only labels failures. The value goes through a whole shader so that the reader's float
    // parsing is checked as well.
    std::string text = format_json_float(v);
    Shader s = test::multipass_shader();
    // Replaces the params of pass 1, the fixture's buffer pass, with the one value under test.
    s.renderpass[1].params = {{"v", v}};
    auto back = read_json_shader(shader_to_json_pretty(s));
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(back->renderpass[1].params.at("v"), v) << text;
  }
}

TEST(JsonWriter, PrettyMatchesGolden) {
  const Shader s = test::multipass_shader();
  std::string pretty = shader_to_json_pretty(s);
  // LUM_SOURCE_DIR locates the source tree. The golden file must match the writer byte for byte
  // and must also read back to the fixture.
  std::string golden = lum::test::read_file(std::filesystem::path(LUM_SOURCE_DIR) / "tests/vitrine/data/multipass_pretty.json");
  EXPECT_EQ(pretty, golden);
  auto back = read_json_shader(golden);
  ASSERT_TRUE(back) << back.error().joined();
  EXPECT_EQ(*back, s);
}

// Everything outside strings, without white space.
std::string strip_layout(std::string_view text) {
  // Drops spaces and newlines outside strings. Inside a string, each backslash is copied together
  // with the next character, so an escaped quote does not end the string.
  std::string out;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      out += c;
      if (c == '\\') out += text[++i];
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
      out += c;
    } else if (c != ' ' && c != '\n') {
      out += c;
    }
  }
  return out;
}

TEST(JsonWriter, CompactIsPrettyWithoutLayout) {
  Shader empty;
  empty.ver = "0.1";
  // Checks both the fixture and a shader that is empty apart from ver.
  for (const Shader& s : {test::multipass_shader(), empty}) {
    std::string compact = "prefix:";
    // shader_to_json appends to its buffer, which is why a prefix is checked and then erased.
    shader_to_json(s, compact);
    ASSERT_TRUE(compact.starts_with("prefix:"));  // appends
    compact.erase(0, 7);
    EXPECT_EQ(compact, strip_layout(shader_to_json_pretty(s)));
    EXPECT_EQ(compact.find('\n'), std::string::npos);
    auto back = read_json_shader(compact);
    ASSERT_TRUE(back) << back.error().joined();
    EXPECT_EQ(*back, s);
  }
  // Empty containers and the record's fixed members.
  std::string compact;
  // Even an empty shader writes every fixed info member with zero or empty values, plus empty
  // flags and renderpass.
  shader_to_json(empty, compact);
  EXPECT_EQ(compact,
            R"({"ver":"0.1","info":{"id":"","date":"","viewed":0,"name":"","username":"","description":"",)"
            R"("likes":0,"published":0,"flags":0,"tags":[]},"flags":{},"renderpass":[]})");
}

TEST(JsonWriter, AnswerFormReadsBack) {
  const Shader s = test::multipass_shader();
  // The answer form is a one-element array with the shader indented one level, two spaces per
  // level.
  std::string text = shader_list_to_json_pretty(s);
  EXPECT_TRUE(text.starts_with("[\n  {\n    \"ver\": \"0.1\",\n")) << text.substr(0, 40);
  EXPECT_TRUE(text.ends_with("\n  }\n]"));
  auto back = parse_json_shader(text);
  ASSERT_TRUE(back) << back.error().joined();
  EXPECT_EQ(*back, s);
}

TEST(ComputeFlags, FromPassesAndInputs) {
  // Builds a pass of the given type and code with one input per listed type, each with id x and
  // channel 0.
  auto pass = [](PassType t, std::string code, std::vector<InputType> inputs = {}) {
    RenderPass p;
    p.type = t;
    p.code = std::move(code);
    for (InputType i : inputs) p.inputs.push_back(Input{"x", "", i, 0, {}});
    return p;
  };
  using F = ShaderFlag;
  struct Case {
    std::vector<RenderPass> passes;
    std::vector<ShaderFlag> set;
  };
  // Vr needs image-pass code containing "void mainVR" then "(" with at most two spaces between.
  // The match is case sensitive and needs a space, not a tab, after void. A buffer or cubemap pass
  // with mainVR sets no Vr. A buffer pass sets Multipass and a sound pass sets SoundOutput.
  // Keyboard, music stream, webcam and mic inputs set their flags, keyboard even in a common pass,
  // while the other input types set nothing.
  const Case cases[] = {
      {{}, {}},
      {{pass(PassType::Image, "void mainVR(")}, {F::Vr}},
      {{pass(PassType::Image, "void mainVR (")}, {F::Vr}},
      {{pass(PassType::Image, "void mainVR  (")}, {F::Vr}},
      {{pass(PassType::Image, "void mainVR   (")}, {}},
      {{pass(PassType::Image, "mainVR(")}, {}},
      {{pass(PassType::Image, "void\tmainVR(")}, {}},
      {{pass(PassType::Image, "void mainvr(")}, {}},
      {{pass(PassType::Image, "base64: mainVR(")}, {}},
      {{pass(PassType::Image, "base6 void mainVR(")}, {F::Vr}},
      {{pass(PassType::Buffer, "void mainVR(")}, {F::Multipass}},
      {{pass(PassType::Cubemap, "void mainVR(")}, {}},
      {{pass(PassType::Sound, "")}, {F::SoundOutput}},
      {{pass(PassType::Common, "", {InputType::Keyboard})}, {F::Keyboard}},
      {{pass(PassType::Image, "", {InputType::Music, InputType::Texture, InputType::Video, InputType::Cubemap,
                                   InputType::Volume, InputType::Buffer})},
       {}},
      {{pass(PassType::Image, "", {InputType::Musicstream}), pass(PassType::Buffer, "", {InputType::Webcam}),
        pass(PassType::Image, "", {InputType::Mic})},
       {F::MusicStream, F::Multipass, F::Webcam, F::SoundInput}},
  };
  for (const auto& c : cases) {
    Shader s;
    s.renderpass = c.passes;
    ShaderFlags got = compute_flags(s);
    // The result always lists all seven flags, each true or false, not only those that are set.
    ASSERT_EQ(got.size(), 7u);
    for (const auto& [flag, on] : got) {
      bool want = std::find(c.set.begin(), c.set.end(), flag) != c.set.end();
      EXPECT_EQ(on, want) << name_of(flag) << " for " << (c.passes.empty() ? "" : c.passes[0].code);
    }
  }
}

}  // namespace
}  // namespace lum::vitrine
