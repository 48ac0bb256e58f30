// Saving and creating shaders against the fake service.
#include <gtest/gtest.h>

#include "tests/support/service/fake_service.hpp"
#include "vitrine/api.hpp"
#include "vitrine/json_writer.hpp"
#include "vitrine/shader_flags.hpp"

namespace lum::vitrine {
namespace {

using test::Answer;
using test::FakeService;

// Points both the service origin and the page origin at the one fake service.
ServiceOrigins at(const FakeService& svc) { return {svc.origin(), svc.origin()}; }

// Builds one Image pass whose code defines mainVR, so the recomputed flags report VR; callers vary
// only the id.
Shader sample(std::string id = "AbCd12") {
  Shader s;
  s.ver = "0.1";
  s.info.id = std::move(id);
  s.info.name = "Sample";
  s.info.description = "d";
  s.info.tags = {"t"};
  RenderPass p;
  p.type = PassType::Image;
  p.name = "Image";
  p.outputs = {{"4dfGRr", 0}};
  p.code = "void mainVR(out vec4 c, in vec2 p, in vec3 o, in vec3 d) {}\nvoid mainImage(out vec4 c, in vec2 p) {}";
  s.renderpass = {p};
  return s;
}

TEST(Save, PostsTheRecordUnderTheSessionWithRecomputedFlags) {
  FakeService svc;
  svc.answer("POST", "/shadertoy", Answer{200, {}, R"({"result":0,"id":"AbCd12"})"});
  Shader s = sample();
  // These flags disagree with the passes, so the test can show that save_shader replaces them.
  s.flags = {{ShaderFlag::Keyboard, true}};  // disagrees with the passes
  auto r = save_shader(at(svc), s, "sEss");
  ASSERT_TRUE(r.has_value()) << r.error().joined();
  // The service answered with the id that was sent, so there is no new id to report.
  EXPECT_FALSE(r->has_value());
  // s is passed as a non-const lvalue and comes back holding the recomputed flags.
  EXPECT_EQ(s.flags, compute_flags(sample()));
  EXPECT_TRUE(s.flags.at(ShaderFlag::Vr));

  auto reqs = svc.requests();
  ASSERT_EQ(reqs.size(), 1u);
  const auto& q = reqs[0];
  EXPECT_EQ(q.method, "POST");
  EXPECT_EQ(q.path, "/shadertoy");
  // The Cookie header is scmp=0 followed by the session, in a single line.
  EXPECT_EQ(q.header_values("Cookie"), std::vector<std::string>{"scmp=0; sdtd=sEss"});
  EXPECT_EQ(q.header("Origin"), svc.origin());
  EXPECT_EQ(q.header("Referer"), svc.origin() + "/new");
  EXPECT_EQ(q.header("Content-Type"), "application/x-www-form-urlencoded");
  // The body is one form field, u, holding the record as shader_to_json writes it after the flags
  // were recomputed.
  auto form = q.form();
  ASSERT_EQ(form.size(), 1u);
  EXPECT_EQ(form[0].first, "u");
  std::string json;
  shader_to_json(s, json);
  EXPECT_EQ(form[0].second, json);
}

TEST(Save, ResultTable) {
  const std::string retry = "The shader could not be saved, please try again. Error code: ";
  struct Case {
    std::string answer;
    std::optional<std::string> new_id;          // on success
    std::vector<std::string> chain;              // on failure
  };
  // An id equal to the one sent gives no new id, a different id is returned, and the array form
  // [id, result] is read too. Known negative results give the service's message alone, and other
  // results give the retry text with the code. Malformed answers give three links: the call, the
  // raw answer, and the parser's error with its position. 3000000000 is above the i32 maximum of
  // 2147483647.
  std::vector<Case> cases = {
      {R"({"result":0,"id":"AbCd12"})", std::nullopt, {}},
      {R"({"id":"Zz9","result":0,"extra":[1,{"a":2}]})", std::string("Zz9"), {}},
      {R"(["Zz9", 0])", std::string("Zz9"), {}},
      {R"({"result":-2,"id":""})", {}, {"Shader name is already used by another shader. Please use a different name."}},
      {R"({"result":-3,"id":""})", {}, {"The shader could not be saved, either the name is empty or you might not be logged in anymore."}},
      {R"({"result":-4,"id":""})", {}, {"Shader name is too long."}},
      {R"({"result":-5,"id":""})", {}, {"You must give a description to your shader."}},
      {R"({"result":-11,"id":""})", {}, {"You must assign at least one tag to your shader."}},
      {R"({"result":-13,"id":""})", {}, {"The shader coubld not be saved, it is using private assets."}},
      {R"({"result":-15,"id":""})", {}, {"Account verification required. The shader could not be published. Your account is not verified, please go to your Shadertoy profile for instructions."}},
      {R"({"result":-16,"id":""})", {}, {"The shader could not be published. You have reached the maximum daily shaders allowed with your current status. If you want to keep improving your status, participate more actively in the Shadertoy community. Please go to your Shadertoy profile for more details."}},
      {R"({"result":-1,"id":""})", {}, {retry + "-1"}},
      {R"({"result":7,"id":""})", {}, {retry + "7"}},
      {R"({"result":-14,"id":""})", {}, {retry + "-14"}},
      {R"({"result":0})", {}, {"save_shader(AbCd12)", R"(SaveShaderResult: `{"result":0}`)", "missing field `id` at line 1 column 12"}},
      {R"({})", {}, {"save_shader(AbCd12)", "SaveShaderResult: `{}`", "missing field `id` at line 1 column 2"}},
      {R"({"id":"a","result":0,"id":"b"})", {}, {"save_shader(AbCd12)", R"(SaveShaderResult: `{"id":"a","result":0,"id":"b"}`)", "duplicate field `id` at line 1 column 25"}},
      {R"({"id":"a","result":3000000000})", {}, {"save_shader(AbCd12)", R"(SaveShaderResult: `{"id":"a","result":3000000000}`)", "invalid value: integer `3000000000`, expected i32 at line 1 column 19"}},
      {R"({"id":5,"result":0})", {}, {"save_shader(AbCd12)", R"(SaveShaderResult: `{"id":5,"result":0}`)", "invalid type: integer `5`, expected a string at line 1 column 6"}},
      {R"({"id":"a","result":0} x)", {}, {"save_shader(AbCd12)", R"(SaveShaderResult: `{"id":"a","result":0} x`)", "trailing characters at line 1 column 23"}},
  };
  for (const auto& c : cases) {
    FakeService svc;
    svc.answer("POST", "/shadertoy", Answer{200, {}, c.answer, "application/json"});
    Shader s = sample();
    auto r = save_shader(at(svc), s, "sEss");
    if (c.chain.empty()) {
      ASSERT_TRUE(r.has_value()) << c.answer << ": " << r.error().joined();
      // nullopt here means the answer repeated the id that was sent.
      EXPECT_EQ(*r, c.new_id) << c.answer;
    } else {
      ASSERT_FALSE(r.has_value()) << c.answer;
      EXPECT_EQ(r.error().chain(), c.chain) << c.answer;
    }
  }
}

TEST(Save, HtmlPageAndStatusErrors) {
  {
    // An answer nested past any sense is refused, not followed down the stack.
    FakeService svc;
    // One million [ after {"x": must be stopped by the parser's depth limit; the column is left
    // open because it depends on where the limit falls.
    svc.answer("POST", "/shadertoy", Answer{200, {}, R"({"x":)" + std::string(1'000'000, '['), "application/json"});
    Shader s = sample();
    auto r = save_shader(at(svc), s, "x");
    ASSERT_FALSE(r.has_value());
    ASSERT_EQ(r.error().chain().size(), 3u);
    EXPECT_TRUE(r.error().chain()[2].starts_with("recursion limit exceeded at line 1 column ")) << r.error().chain()[2];
  }
  {
    FakeService svc;
    const std::string page = "<html><body>oops</body></html>";
    // An HTML page with status 200 is still parsed as the result, fails there, and is quoted whole
    // in the second link.
    svc.answer("POST", "/shadertoy", Answer{200, {}, page, "text/html"});
    Shader s = sample();
    auto r = save_shader(at(svc), s, "x");
    ASSERT_FALSE(r.has_value());
    ASSERT_EQ(r.error().chain().size(), 3u);
    EXPECT_EQ(r.error().chain()[1], "SaveShaderResult: `" + page + "`");
  }
  {
    FakeService svc;
    svc.answer("POST", "/shadertoy", Answer{403, {}, ""});
    Shader s = sample();
    auto r = save_shader(at(svc), s, "x");
    ASSERT_FALSE(r.has_value());
    // A status error has two links, and the HTTP error names the shader id, not a method and path.
    EXPECT_EQ(r.error().chain(), (std::vector<std::string>{"save_shader(AbCd12)",
                                                           "HTTP error `403 Forbidden` when fetching `AbCd12`"}));
  }
  {
    // The session never follows a redirect off the service.
    FakeService svc, other;
    // A 307 would resend the POST and its session cookie to the other service; the chain's top
    // link, the call context, is all the text shows.
    svc.answer("POST", "/shadertoy", Answer{307, {{"Location", other.origin() + "/shadertoy"}}, ""});
    Shader s = sample();
    auto r = save_shader(at(svc), s, "x");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), "save_shader(AbCd12)");
    EXPECT_TRUE(other.requests().empty());
  }
}

}  // namespace
}  // namespace lum::vitrine
