/*
 * Checks the JSON shader reader against one valid one-line record, `base`, and against variants
 * made by swapping one substring of it. read_json_shader takes a bare shader object. It returns
 * either a Shader or an error whose text ends with a line and column. parse_json_shader takes the
 * answer form: an array holding exactly one shader, or a bare -1. It reports failures as "parsing
 * failed: " plus the body, with the reader's message as a cause. Several tests feed accepted
 * results back through shader_to_json_pretty, so what the reader accepts must also survive the
 * writer.
 */
#include <gtest/gtest.h>

#include <string>

#include "vitrine/json_reader.hpp"
#include "vitrine/json_writer.hpp"

namespace lum::vitrine {
namespace {

// One valid record on one line, so columns are byte offsets + 1.
const std::string base =
    R"({"ver":"0.1","info":{"id":"abc123","date":"1","viewed":5,"name":"N","username":"u",)"
    R"("description":"d","likes":2,"published":3,"flags":0,"tags":["a"]},"flags":{"mFlagVR":"true"},)"
    R"("renderpass":[{"type":"image","name":"Image","description":"","inputs":[{"id":"XdX3Rn",)"
    R"("filepath":"/p","type":"texture","channel":1,"sampler":{"filter":"mipmap","wrap":"repeat",)"
    R"("vflip":"true","srgb":"false","internal":"byte"}}],"outputs":[{"id":"4dfGRr","channel":0}],)"
    R"("code":"void main(){}","params":{"b":1,"a":2.5}}]})";

// Replaces only the first occurrence of from. A missing from fails the current test, so a case can
// never pass by quietly testing base itself.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(JsonReader, ReadsEveryField) {
  auto s = read_json_shader(base);
  ASSERT_TRUE(s) << s.error().joined();
  EXPECT_EQ(s->ver, "0.1");
  EXPECT_EQ(s->info.id, "abc123");
  EXPECT_EQ(s->info.viewed, 5);
  EXPECT_EQ(s->info.published, 3);
  EXPECT_EQ(s->info.tags, std::vector<std::string>{"a"});
  // The flag map holds only the flags the document names. "mFlagVR":"true" becomes a single Vr
  // entry set to true, because flag values are the strings "true" and "false", not JSON booleans.
  EXPECT_EQ(s->flags, (ShaderFlags{{ShaderFlag::Vr, true}}));
  ASSERT_EQ(s->renderpass.size(), 1u);
  const RenderPass& p = s->renderpass[0];
  EXPECT_EQ(p.type, PassType::Image);
  ASSERT_EQ(p.inputs.size(), 1u);
  EXPECT_EQ(p.inputs[0], (Input{"XdX3Rn", "/p", InputType::Texture, 1,
                               Sampler{Filter::Mipmap, Wrap::Repeat, true, false, "byte"}}));
  EXPECT_EQ(p.outputs, std::vector<Output>{(Output{"4dfGRr", 0})});
  EXPECT_EQ(p.code, "void main(){}");
  // params are kept by name, so the written order b then a still equals {a:2.5, b:1}. The integer
  // 1 reads as the float 1.0.
  EXPECT_EQ(p.params, (ShaderParams{{"a", 2.5f}, {"b", 1.0f}}));
}

// Documents that differ from `base` in one place and still read; the check looks at the result.
TEST(JsonReader, AcceptedVariations) {
  struct Case {
    std::string_view from, to;
    bool (*check)(const Shader&);
  };
  // viewed accepts the full i32 range. A repeated key inside flags or params keeps the last value,
  // so mFlagVR ends false and z ends 3. Unknown keys are skipped at every level, even when nested.
  // An enum may also be written as a one-key map, and an output may be an [id, channel] pair.
  // String escapes, including a surrogate pair, become UTF-8 bytes.
  const Case cases[] = {
      {R"("viewed":5)", R"("viewed":2147483647)", [](const Shader& s) { return s.info.viewed == 2147483647; }},
      {R"("viewed":5)", R"("viewed":-2147483648)", [](const Shader& s) { return s.info.viewed == INT32_MIN; }},
      {R"("flags":{"mFlagVR":"true"},)", "", [](const Shader& s) { return s.flags.empty(); }},
      {R"("mFlagVR":"true")", R"("mFlagVR":"true","mFlagKeyboard":"false","mFlagVR":"false")",
       [](const Shader& s) { return s.flags == ShaderFlags{{ShaderFlag::Vr, false}, {ShaderFlag::Keyboard, false}}; }},
      {R"(,"params":{"b":1,"a":2.5})", "", [](const Shader& s) { return s.renderpass[0].params.empty(); }},
      {R"("params":{"b":1,"a":2.5})", R"("params":{"z":1,"y":2,"z":3})",
       [](const Shader& s) { return s.renderpass[0].params == ShaderParams{{"y", 2.0f}, {"z", 3.0f}}; }},
      {R"("params":{"b":1,"a":2.5})", R"("params":{"a":0.1,"b":1e39,"c":-1e-50})",
       [](const Shader& s) {
         // 0.1 must equal the nearest float. 1e39 overflows to infinity and -1e-50 underflows to
         // zero, and neither is refused.
         const auto& p = s.renderpass[0].params;
         return p.at("a") == 0.1f && std::isinf(p.at("b")) && p.at("c") == 0.0f;
       }},
      {R"("type":"image")", R"("type":{"image":null})",
       [](const Shader& s) { return s.renderpass[0].type == PassType::Image; }},
      {R"("ver":"0.1")", R"("ver":"0.1","extra":{"a":[1,{"b":null}],"c":true})",
       [](const Shader& s) { return s.ver == "0.1"; }},
      {R"("likes":2)", R"("likes":2,"hasliked":0,"usePreview":1)", [](const Shader& s) { return s.info.likes == 2; }},
      {R"("channel":1)", R"("channel":1,"published":1,"previewfilepath":"/x")",
       [](const Shader& s) { return s.renderpass[0].inputs[0].channel == 1; }},
      {R"("internal":"byte")", R"("internal":"byte","mipmap":[])",
       [](const Shader& s) { return s.renderpass[0].inputs[0].sampler.internal == "byte"; }},
      {R"("tags":["a"])", R"("tags":[])", [](const Shader& s) { return s.info.tags.empty(); }},
      {R"("code":"void main(){}")", R"("code":"a\"b\\c\n\u00e9\ud83d\ude0a")",
       [](const Shader& s) { return s.renderpass[0].code == "a\"b\\c\n\xc3\xa9\xf0\x9f\x98\x8a"; }},
      // Array forms: a pass without its last (defaulted) element, an output as a pair.
      {R"({"id":"4dfGRr","channel":0})", R"(["4dfGRr",0])",
       [](const Shader& s) { return s.renderpass[0].outputs[0] == Output{"4dfGRr", 0}; }},
  };
  // Each case edits a fresh copy of base, so cases never combine.
  for (const auto& c : cases) {
    auto s = read_json_shader(replaced(base, c.from, c.to));
    ASSERT_TRUE(s) << c.to << ": " << s.error().joined();
    EXPECT_TRUE(c.check(*s)) << c.to;
  }
}

// A render pass may also be written positionally as type, name, description, inputs, outputs,
// code, params. Only the last element may be left out.
TEST(JsonReader, PassInArrayForm) {
  std::string with_obj = R"({"ver":"1","info":)" + std::string(R"({"id":"i","date":"d","viewed":0,"name":"n",)") +
                         R"("username":"u","description":"","likes":0,"published":0,"flags":0,"tags":[]},"renderpass":[)";
  auto seven = read_json_shader(with_obj + R"(["image","Image","","[]",[],[],"c",{"a":1}]]})");
  EXPECT_FALSE(seven);  // "[]" as a string is not a list
  // Six elements read, with params defaulted to empty.
  auto six = read_json_shader(with_obj + R"(["image","Image","",[],[],"c"]]})");
  ASSERT_TRUE(six) << six.error().joined();
  EXPECT_TRUE(six->renderpass[0].params.empty());
  EXPECT_EQ(six->renderpass[0].code, "c");
  auto full = read_json_shader(with_obj + R"(["image","Image","",[],[],"c",{"a":1}]]})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->renderpass[0].params, (ShaderParams{{"a", 1.0f}}));
  // Five elements are refused.
  auto five = read_json_shader(with_obj + R"(["image","Image","",[],[]]]})");
  ASSERT_FALSE(five);
  // The pass array ["image","Image","",[],[]] is 26 bytes long. The column with_obj.size() + 26
  // therefore points at its closing bracket, where the short length was found.
  EXPECT_EQ(five.error().text(),
            "invalid length 5, expected struct RenderPass with 7 elements at line 1 column " +
                std::to_string(with_obj.size() + 26));
  // Eight elements are refused too; only the start of the message is fixed here.
  auto eight = read_json_shader(with_obj + R"(["image","Image","",[],[],"c",{},1]]})");
  ASSERT_FALSE(eight);
  EXPECT_TRUE(eight.error().text().starts_with("invalid length 8")) << eight.error().text();
  // The whole shader as an array: ver, info, flags, renderpass.
  auto arr = read_json_shader(R"(["1",{"id":"i","date":"d","viewed":0,"name":"n","username":"u",)"
                              R"("description":"","likes":0,"published":0,"flags":0,"tags":[]},{},[]])");
  // The shader itself may be an array of ver, info, flags and renderpass; here flags and
  // renderpass are empty.
  ASSERT_TRUE(arr) << arr.error().joined();
  EXPECT_EQ(arr->ver, "1");
}

// Each document differs from `base` in one place and is refused with this message.
TEST(JsonReader, RefusalsName) {
  struct Case {
    std::string_view from, to, message;
  };
  // Each message is the leading part of the error text. viewed must fit i32 and must be written
  // with no fraction or exponent. String booleans must be exactly lowercase. Enum names are case
  // sensitive, and a param value must be a number. published accepts 3 but refuses 4 and -1. A
  // repeated top-level key is refused, unlike repeats inside flags or params.
  const Case cases[] = {
      {R"("viewed":5)", R"("viewed":2147483648)", "invalid value: integer `2147483648`, expected i32"},
      {R"("viewed":5)", R"("viewed":1.0)", "invalid type: floating point `1.0`, expected i32"},
      {R"("viewed":5)", R"("viewed":1e3)", "invalid type: floating point `1e3`, expected i32"},
      {R"("viewed":5)", R"("viewed":"12")", "invalid type: string \"12\", expected i32"},
      {R"("published":3)", R"("published":4)", "published: 4"},
      {R"("published":3)", R"("published":-1)", "published: -1"},
      {R"("vflip":"true")", R"("vflip":"TRUE")", "provided string was not `true` or `false`"},
      {R"("vflip":"true")", R"("vflip":"1")", "provided string was not `true` or `false`"},
      {R"("vflip":"true")", R"("vflip":true)", "invalid type: boolean `true`, expected a string"},
      {R"("mFlagVR":"true")", R"("mFlagVR":true)", "invalid type: boolean `true`, expected a string"},
      {R"("mFlagVR":"true")", R"("mFlagVR":"True")", "provided string was not `true` or `false`"},
      {R"("mFlagVR":"true")", R"("mFlagVr":"true")",
       "unknown variant `mFlagVr`, expected one of `mFlagVR`, `mFlagWebcam`, `mFlagSoundInput`, "
       "`mFlagSoundOutput`, `mFlagKeyboard`, `mFlagMultipass`, `mFlagMusicStream`"},
      {R"("type":"image")", R"("type":"Image")",
       "unknown variant `Image`, expected one of `image`, `buffer`, `cubemap`, `sound`, `common`"},
      {R"("wrap":"repeat")", R"("wrap":"mirror")", "unknown variant `mirror`, expected `repeat` or `clamp`"},
      {R"("b":1)", R"("b":"1")", "data did not match any variant of untagged enum ShaderParamVal"},
      {R"("b":1)", R"("b":null)", "data did not match any variant of untagged enum ShaderParamVal"},
      {R"("b":1)", R"("b":[1])", "data did not match any variant of untagged enum ShaderParamVal"},
      {R"("ver":"0.1")", R"("ver":"0.1","ver":"0.2")", "duplicate field `ver`"},
      {R"("date":"1",)", "", "missing field `date`"},
      {R"("outputs":[{"id":"4dfGRr","channel":0}],)", "", "missing field `outputs`"},
      {R"(,"renderpass":)", R"(,"passes":)", "missing field `renderpass`"},
      {R"("info":{)", R"("info":5,"x":{)", "invalid type: integer `5`, expected struct Info"},
      {R"("tags":["a"])", R"("tags":"a")", "invalid type: string \"a\", expected a sequence"},
      {R"("tags":["a"])", R"("tags":[1])", "invalid type: integer `1`, expected a string"},
      {R"("params":{"b":1,"a":2.5})", R"("params":[])", "invalid type: sequence, expected a map"},
      {R"("name":"N")", R"("name":null)", "invalid type: null, expected a string"},
      {R"("ver":"0.1",)", R"("ver":"0.1" )", "expected `,` or `}`"},
      {R"("code":"void main(){}")", "\"code\":\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string"},
      {R"("code":"void main(){}")", "\"code\":\"a\xff\"", "invalid unicode code point"},
  };
  for (const auto& c : cases) {
    auto s = read_json_shader(replaced(base, c.from, c.to));
    ASSERT_FALSE(s) << c.to;
    EXPECT_TRUE(s.error().text().starts_with(c.message)) << c.to << " gave: " << s.error().text();
    // Every refusal here must name the line and column where reading stopped.
    EXPECT_NE(s.error().text().find(" at line 1 column "), std::string::npos) << s.error().text();
    // Errors straight from the reader carry one message and no causes; causes come from the
    // parse_json_shader wrapper.
    EXPECT_TRUE(s.error().causes().empty());
  }
}

TEST(JsonReader, PositionsAndTheEndOfTheText) {
  // Line and column of where reading stopped.
  auto dup = read_json_shader("{\n  \"ver\": \"1\",\n  \"ver\": \"2\"\n}");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().text(), "duplicate field `ver` at line 3 column 7");
  auto missing = read_json_shader("{\"ver\":\"1\"}");
  // A missing field is only known when the object ends, so column 11 is the object's closing
  // brace.
  EXPECT_EQ(missing.error().text(), "missing field `info` at line 1 column 11");

  // Trailing spaces, CR, LF and tab after the record are allowed.
  EXPECT_TRUE(read_json_shader(base + " \r\n\t "));
  auto trailing = read_json_shader(base + "\n x");
  ASSERT_FALSE(trailing);
  EXPECT_EQ(trailing.error().text(), "trailing characters at line 2 column 2");
  // A second complete record counts as trailing characters, not as a list.
  auto second = read_json_shader(base + base);
  EXPECT_TRUE(second.error().text().starts_with("trailing characters")) << second.error().text();
  // The first 100 bytes end mid-record, so reading runs out of input.
  auto cut = read_json_shader(base.substr(0, 100));
  EXPECT_TRUE(cut.error().text().starts_with("EOF while parsing")) << cut.error().text();
  EXPECT_FALSE(read_json_shader(""));

  // Depth is limited even inside skipped values.
  auto nested = [](int depth) {
    // Adds an unknown key x holding depth nested empty arrays. The value is skipped, but its
    // nesting still counts toward the limit.
    return replaced(base, R"("ver":"0.1")",
                    R"("ver":"0.1","x":)" + std::string(depth, '[') + std::string(depth, ']'));
  };
  // Inside the top-level object, json_depth_limit - 1 arrays still read and json_depth_limit
  // arrays are refused, which pins the exact boundary.
  EXPECT_TRUE(read_json_shader(nested(json_depth_limit - 1)));
  auto deep = read_json_shader(nested(json_depth_limit));
  ASSERT_FALSE(deep);
  EXPECT_TRUE(deep.error().text().starts_with("recursion limit exceeded")) << deep.error().text();
  // A depth of 100000 is refused as well.
  EXPECT_FALSE(read_json_shader(nested(100000)));
}

// Every one-character damage of a valid record either reads or fails with a positioned error.
TEST(JsonReader, DamagedRecordsFailCleanly) {
  // Each replacement either deletes the byte (the empty string) or writes in a bracket, quote,
  // comma, colon, digit, minus, backslash, control byte or lone UTF-8 lead byte.
  const std::string_view replacements[] = {"", "{", "}", "[", "]", "\"", ",", ":", "0", "-", "\\", "\x01", "\xc3"};
  // Counts damaged documents that still read, so the success branch is shown to run.
  int read = 0;
  for (std::size_t at = 0; at < base.size(); ++at) {
    for (std::string_view r : replacements) {
      std::string doc = base;
      doc.replace(at, 1, r);
      auto s = read_json_shader(doc);
      if (s) {
        ++read;
        // Whatever the reader accepts must survive a pretty write and a second read unchanged.
        auto again = read_json_shader(shader_to_json_pretty(*s));
        ASSERT_TRUE(again) << doc;
        EXPECT_EQ(*again, *s) << doc;
      } else {
        EXPECT_NE(s.error().text().find(" at line 1 column "), std::string::npos) << doc << ": " << s.error().text();
      }
      EXPECT_FALSE(parse_json_shader(doc)) << doc;  // an object is not the answer form
      // Wrapped in brackets, the damaged record must succeed or fail exactly as the bare reader
      // did. This ties the answer-form path to read_json_shader.
      EXPECT_EQ(parse_json_shader("[" + doc + "]").has_value(), s.has_value()) << doc;
    }
  }
  EXPECT_GT(read, 0);  // replacing digits, letters in skipped values and the like still reads
}

TEST(ParseJsonShader, AnswerForms) {
  // The answer form is an array holding one shader, and that shader is returned.
  auto one = parse_json_shader("[" + base + "]");
  ASSERT_TRUE(one) << one.error().joined();
  EXPECT_EQ(one->info.id, "abc123");

  struct Case {
    std::string body;
    std::string text;
    std::string cause;  // empty: no cause
  };
  // -1 means no content, with any white space around it. Even the multi-byte characters around it
  // in the third case are trimmed. Other bodies fail with the whole body in the text. A cause is
  // attached when the reader refused the JSON. An empty array, or one holding two shaders, fails
  // with no cause. In the last case the column is base.size() + 4: the x after "[", base, "]" and
  // a space.
  const Case cases[] = {
      {"-1", "no content. is shader set to private?", ""},
      {" \n-1\r\n\t", "no content. is shader set to private?", ""},
      {"\xe2\x80\x83-1\xc2\xa0", "no content. is shader set to private?", ""},
      {"-1.0", "parsing failed: -1.0", "invalid type: floating point `-1.0`, expected a sequence at line 1 column 4"},
      {"[-1]", "parsing failed: [-1]", "invalid type: integer `-1`, expected struct Shader at line 1 column 3"},
      {"[]", "parsing failed: []", ""},
      {"[" + base + "," + base + "]", "parsing failed: [" + base + "," + base + "]", ""},
      {base, "parsing failed: " + base, "invalid type: map, expected a sequence at line 1 column 1"},
      {"[" + base + "] x", "parsing failed: [" + base + "] x",
       "trailing characters at line 1 column " + std::to_string(base.size() + 4)},
  };
  for (const auto& c : cases) {
    auto r = parse_json_shader(c.body);
    ASSERT_FALSE(r) << c.body;
    EXPECT_EQ(r.error().text(), c.text);
    // An empty expected cause means causes() must be empty, not that it holds an empty string.
    if (c.cause.empty())
      EXPECT_TRUE(r.error().causes().empty()) << r.error().joined();
    else
      EXPECT_EQ(r.error().causes(), std::vector<std::string>{c.cause});
  }
}

TEST(ParseJsonShader, LongBodiesAreCut) {
  // A body of 2500 characters keeps only its first 1000, followed by the "\n[...]\n" marker.
  std::string long_body = "[" + std::string(2499, 'x');
  auto r = parse_json_shader(long_body);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "parsing failed: " + long_body.substr(0, 1000) + "\n[...]\n");
  // A body of exactly 1000 characters is shown whole and still gets the marker.
  std::string exact = "[" + std::string(999, 'y');
  EXPECT_EQ(parse_json_shader(exact).error().text(), "parsing failed: " + exact + "\n[...]\n");
  // Characters, not bytes: 1000 two-byte letters are 2000 bytes, shown whole without the marker.
  std::string wide = "[";
  // 1201 characters in 2401 bytes.
  for (int i = 0; i < 1200; ++i) wide += "\xc3\xa9";
  std::string shown = "[";
  // The first 1000 characters: the bracket and 999 two-byte letters.
  for (int i = 0; i < 999; ++i) shown += "\xc3\xa9";
  // The cut counts characters, not bytes, so no multi-byte sequence is split. This body is
  // expected without the marker.
  EXPECT_EQ(parse_json_shader(wide).error().text(), "parsing failed: " + shown);
}

}  // namespace
}  // namespace lum::vitrine
