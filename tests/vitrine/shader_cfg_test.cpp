/*
 * Checks the RON shader configuration. serialize_shader_cfg writes a fixed tab-indented layout
 * with CRLF line ends and an implicit_some header. deserialize_shader_cfg reads that layout back,
 * along with looser RON forms. Refusals are text of the form "<line>:<column>: <reason>", which
 * the damage and refusal tests check. Round trips compare whole ShaderCfg values, so anything the
 * reader accepts must be written back as an equal value.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vitrine/shader_cfg_ron.hpp"

namespace lum::vitrine {
namespace {

// Joins lines with CRLF, the writer's line end, leaving no line end after the last one.
std::string lines(std::initializer_list<std::string_view> ls) {
  std::string out;
  for (auto l : ls) {
    if (!out.empty()) out += "\r\n";
    out += l;
  }
  return out;
}

ShaderCfg sample_cfg() {
  ShaderCfg cfg;
  // The name holds a quote, a backslash and a newline to exercise escaping.
  cfg.meta = Metadata{"Xt3cWn", "Glass \"Tunnel\"\\\nv2", "d", {"3d", "fast"}};
  Pass buf;
  buf.params = {{"speed", 2.0f}, {"bias", -3.0f}, {"half", 0.5f}, {"tenth", 0.1f}};
  // Input slots keep their positions. std::nullopt is an empty slot written as None, an empty
  // sampler setting is written as Default, and a CfgSampler is written as Custom.
  buf.inputs = {std::nullopt, PassInput{TextureAsset::Abstract1, {}},
                PassInput{MiscAsset::BufferA, SamplerSetting{CfgSampler{Filter::Nearest, Wrap::Clamp, false}}},
                std::nullopt};
  cfg.passes[PassKind::BufferA] = buf;
  cfg.passes[PassKind::Image] = Pass{};
  return cfg;
}

TEST(ShaderCfgWriter, ExactLayout) {
  // Params are written sorted by name, BufferA comes before Image, and every entry, even the last,
  // ends with a comma.
  EXPECT_EQ(serialize_shader_cfg(sample_cfg()),
            lines({"#![enable(implicit_some)]",
                   "(",
                   "\tmeta: (",
                   "\t\tid: \"Xt3cWn\",",
                   "\t\tname: \"Glass \\\"Tunnel\\\"\\\\\\nv2\",",
                   "\t\tdescription: \"d\",",
                   "\t\ttags: [",
                   "\t\t\t\"3d\",",
                   "\t\t\t\"fast\",",
                   "\t\t],",
                   "\t),",
                   "\tpasses: {",
                   "\t\tBufferA: (",
                   "\t\t\tparams: {",
                   "\t\t\t\t\"bias\": -3.0,",
                   "\t\t\t\t\"half\": 0.5,",
                   "\t\t\t\t\"speed\": 2.0,",
                   "\t\t\t\t\"tenth\": 0.1,",
                   "\t\t\t},",
                   "\t\t\tinputs: [",
                   "\t\t\t\tNone,",
                   "\t\t\t\t(",
                   "\t\t\t\t\tasset: Texture(Abstract1),",
                   "\t\t\t\t\tsampler: Default,",
                   "\t\t\t\t),",
                   "\t\t\t\t(",
                   "\t\t\t\t\tasset: Misc(BufferA),",
                   "\t\t\t\t\tsampler: Custom((",
                   "\t\t\t\t\t\tfilter: nearest,",
                   "\t\t\t\t\t\twrap: clamp,",
                   "\t\t\t\t\t\tvflip: false,",
                   "\t\t\t\t\t)),",
                   "\t\t\t\t),",
                   "\t\t\t\tNone,",
                   "\t\t\t],",
                   "\t\t),",
                   "\t\tImage: (",
                   "\t\t\tinputs: [],",
                   "\t\t),",
                   "\t},",
                   ")"}));
  // Empty lists and maps stay on their line; code is written only when present.
  ShaderCfg bare;
  // A default config writes id "-1", and its empty tags and passes stay inline.
  EXPECT_EQ(serialize_shader_cfg(bare),
            lines({"#![enable(implicit_some)]", "(", "\tmeta: (", "\t\tid: \"-1\",", "\t\tname: \"\",",
                   "\t\tdescription: \"\",", "\t\ttags: [],", "\t),", "\tpasses: {},", ")"}));
  // Empty params are left out, while inputs are always written, as the Image pass above also
  // shows.
  bare.passes[PassKind::Sound].code = "x";
  EXPECT_NE(serialize_shader_cfg(bare).find("\t\tSound: (\r\n\t\t\tcode: \"x\",\r\n\t\t\tinputs: [],\r\n\t\t),"),
            std::string::npos);
}

TEST(ShaderCfgReader, RoundTripAndForms) {
  const ShaderCfg cfg = sample_cfg();
  auto back = deserialize_shader_cfg(serialize_shader_cfg(cfg));
  ASSERT_TRUE(back) << back.error().joined();
  EXPECT_EQ(*back, cfg);

  // An empty tuple reads as a default config, whose id is "-1".
  auto empty = deserialize_shader_cfg("()");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, ShaderCfg{});
  EXPECT_EQ(empty->meta.id, "-1");

  struct Case {
    std::string text;
    bool (*check)(const ShaderCfg&);
  };
  // Accepted: the struct names Shader, Metadata and Input; explicit Some; and a bare tuple as an
  // option once implicit_some is on. Fields may come in any order, with comments, extra spaces and
  // trailing commas. A repeated pass or param key keeps the later value, so the second Image
  // replaces the first one and its params.
  const Case cases[] = {
      {"Shader(meta: Metadata(id: \"a\"))", [](const ShaderCfg& c) { return c.meta.id == "a"; }},
      {"#![enable(implicit_some)]\n(passes: {Image: (inputs: [(asset: Misc(Keyboard))]),})",
       [](const ShaderCfg& c) {
         const auto& in = c.passes.at(PassKind::Image).inputs.at(0);
         return in && in->asset == BuiltinAsset(MiscAsset::Keyboard) && !in->sampler.custom;
       }},
      {"#![enable(implicit_some)]\n(passes: {Image: (inputs: [Some(Input(asset: Misc(Mic)))])})",
       [](const ShaderCfg& c) { return c.passes.at(PassKind::Image).inputs.at(0)->asset == BuiltinAsset(MiscAsset::Mic); }},
      {"(passes: {Image: (inputs: [None, Some((asset: Volume(RGBANoise3D), sampler: Custom((vflip: true, "
       "wrap: clamp, filter: mipmap))))])})",
       [](const ShaderCfg& c) {
         const auto& in = c.passes.at(PassKind::Image).inputs;
         return in.size() == 2 && !in[0] && in[1]->asset == BuiltinAsset(VolumeAsset::RGBANoise3D) &&
                in[1]->sampler.custom == CfgSampler{Filter::Mipmap, Wrap::Clamp, true};
       }},
      {"(passes: {Sound: (), Image: (params: {\"a\": 3, \"a\": 4.5, \"b\": -1e-3}), Image: (code: \"\")}) // end",
       [](const ShaderCfg& c) {
         return c.passes.size() == 2 && c.passes.at(PassKind::Image).params.empty() &&
                c.passes.contains(PassKind::Sound);
       }},
      {"(passes: {Image: (params: {\"a\": 3, \"a\": 4.5, \"b\": -1e-3})})",
       [](const ShaderCfg& c) {
         return c.passes.at(PassKind::Image).params == ShaderParams{{"a", 4.5f}, {"b", -1e-3f}};
       }},
      {"/* c */ ( meta : ( tags : [ \"x\" , ] , ) , ) \n", [](const ShaderCfg& c) { return c.meta.tags.size() == 1; }},
  };
  for (const auto& c : cases) {
    auto r = deserialize_shader_cfg(c.text);
    ASSERT_TRUE(r) << c.text << ": " << r.error().joined();
    EXPECT_TRUE(c.check(*r)) << c.text;
  }
}

// Every one-character damage of a written file either reads or fails with a line and column.
TEST(ShaderCfgReader, DamagedFilesFailCleanly) {
  const std::string text = serialize_shader_cfg(sample_cfg());
  // Damages each position of the written file by deleting its character or writing in a delimiter,
  // quote, comma, colon, digit, letter, backslash or comment opener.
  const std::string_view replacements[] = {"", "(", ")", "[", "]", "{", "}", "\"", ",", ":", "0", "x", "\\", "/*"};
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (std::string_view r : replacements) {
      std::string doc = text;
      doc.replace(at, 1, r);
      auto cfg = deserialize_shader_cfg(doc);
      if (cfg) {
        // A damaged file that still reads must round-trip through the writer unchanged.
        auto again = deserialize_shader_cfg(serialize_shader_cfg(*cfg));
        ASSERT_TRUE(again) << doc;
        EXPECT_EQ(*again, *cfg) << doc;
      } else {
        const std::string& t = cfg.error().text();
        // A refusal must start with the line number and contain ": " before its reason.
        EXPECT_TRUE(!t.empty() && std::isdigit(static_cast<unsigned char>(t[0])) && t.find(": ") != std::string::npos)
            << doc << " gave: " << t;
      }
    }
  }
}

TEST(ShaderCfgReader, Refusals) {
  struct Case {
    std::string text;
    std::string message;  // the reason after "<line>:<column>: "
  };
  const std::string implicit = "#![enable(implicit_some)]\r\n";
  // Refused: a missing required field, an unknown variant at each enum level, a wrong struct name,
  // a duplicate or unknown field, a non-numeric or non-finite param, and trailing text. An empty
  // message, as for 1e39, accepts any reason. Without the implicit_some header, a bare input tuple
  // is not accepted as an option.
  const Case cases[] = {
      {implicit + "(passes: {Image: (inputs: [(sampler: Default)])})", "missing field `asset`"},
      {implicit + "(passes: {Image: (inputs: [(asset: Misc(Mic), sampler: Custom((filter: linear, wrap: clamp)))])})",
       "missing field `vflip`"},
      {implicit + "(passes: {Image: (inputs: [(asset: Texture(Marble))])})", "unknown variant `Marble`"},
      {implicit + "(passes: {Image: (inputs: [(asset: Pictures(Wood))])})", "unknown variant `Pictures`"},
      {"(passes: {Buffer: ()})", "unknown variant `Buffer`"},
      {implicit + "(passes: {Image: (inputs: [(asset: Misc(Mic), sampler: Fancy)])})", "unknown variant `Fancy`"},
      {implicit + "(passes: {Image: (inputs: [(asset: Misc(Mic), sampler: Custom((filter: cubic, wrap: clamp, vflip: true)))])})",
       "unknown variant `cubic`"},
      {"Metadata()", "Expected struct name `Shader`, found `Metadata`"},
      {"(meta: (id: \"a\", id: \"b\"))", "duplicate field `id`"},
      {"(meta: (author: \"a\"))", "unknown field `author`"},
      {"(meta: (id: 5))", "Expected string"},
      {"(passes: {Image: (params: {\"a\": true})})", "data did not match any variant of untagged enum ShaderParamVal"},
      {"(passes: {Image: (params: {\"a\": \"1\"})})", "data did not match any variant of untagged enum ShaderParamVal"},
      {"(passes: {Image: (params: {\"a\": NaN})})", "a parameter must be a finite number"},
      {"(passes: {Image: (params: {\"a\": -inf})})", "a parameter must be a finite number"},
      {"(passes: {Image: (params: {\"a\": 1e39})})", ""},
      {"() x", "Non-whitespace trailing characters"},
      {"(passes: {Image: (inputs: [(asset: Misc(Mic))])})", "Expected option"},  // no implicit_some header
  };
  for (const auto& c : cases) {
    auto r = deserialize_shader_cfg(c.text);
    ASSERT_FALSE(r) << c.text;
    const std::string& t = r.error().text();
    // "<line>:<column>: <reason>"
    auto colon = t.find(": ");
    ASSERT_NE(colon, std::string::npos) << t;
    // Checks only the shape: a leading digit and a colon before the first ": ".
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(t[0])) && t.find(':') < colon) << t;
    EXPECT_TRUE(t.substr(colon + 2).starts_with(c.message)) << c.text << " gave: " << t;
  }
  // The position of a refused parameter is where its value stands.
  auto nan = deserialize_shader_cfg("(passes: {\n\tImage: (params: {\"a\": NaN}),\n})");
  ASSERT_FALSE(nan);
  EXPECT_EQ(nan.error().text(), "2:24: a parameter must be a finite number");
}

}  // namespace
}  // namespace lum::vitrine
