// Downloading shader records from the fake service.
#include <gtest/gtest.h>

#include "tests/support/service/fake_service.hpp"
#include "vitrine/api.hpp"

namespace lum::vitrine {
namespace {

using test::Answer;
using test::FakeService;

// A minimal record with a single image pass. Its id XsBXWt and name Tiny are what fetch_shader's
// result is checked against.
const std::string record = R"({"ver":"0.1","info":{"id":"XsBXWt","date":"1400000000","viewed":5,"name":"Tiny","username":"someone","description":"d","likes":1,"published":3,"flags":0,"tags":["t"]},"renderpass":[{"inputs":[],"outputs":[{"id":"4dfGRr","channel":0}],"code":"void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }","name":"Image","description":"","type":"image"}]})";

// Points both origins at the fake service, so every request lands there.
ServiceOrigins at(const FakeService& svc) { return {svc.origin(), svc.origin()}; }

TEST(Download, SendsTheServiceFormWithTheServiceHeaders) {
  FakeService svc;
  svc.add_shader("XsBXWt", record);
  auto text = fetch_json_shader(at(svc), "XsBXWt");
  ASSERT_TRUE(text.has_value()) << text.error().joined();
  // fetch_json_shader returns the service's answer as text, a one-element JSON array around the
  // record.
  EXPECT_EQ(*text, "[" + record + "]");

  auto reqs = svc.requests();
  // Exactly one request: the download is a single POST.
  ASSERT_EQ(reqs.size(), 1u);
  const auto& r = reqs[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/shadertoy");
  // The form body is URL-encoded: the s field holds the JSON query, with spaces as "+" and
  // brackets, braces, quotes and the colon percent-escaped, followed by nt=1 and nl=1.
  EXPECT_EQ(r.body, "s=%7B+%22shaders%22+%3A+%5B%22XsBXWt%22%5D+%7D&nt=1&nl=1");
  EXPECT_EQ(r.form_value("s"), R"({ "shaders" : ["XsBXWt"] })");
  EXPECT_EQ(r.header("Origin"), svc.origin());
  // The Referer is the origin with "/new" appended.
  EXPECT_EQ(r.header("Referer"), svc.origin() + "/new");
  EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(r.header("Accept"), "*/*");
  EXPECT_EQ(r.header("Accept-Encoding"), "gzip");
  EXPECT_EQ(r.header("User-Agent"),
            "Mozilla/5.0 (Windows NT 6.3; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/86.0.4240.75 Safari/537.36");
  // No cookies are sent.
  EXPECT_TRUE(r.header_values("Cookie").empty());
}

TEST(Download, HttpsOriginHeaderWritesThePort) {
  // An https origin without a port gets ":443" in the Origin header, while the Referer keeps the
  // origin as written. There are three headers in all.
  auto h = service_headers({"https://shaders.example", "https://shaders.example"});
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[0].value, "https://shaders.example:443");
  EXPECT_EQ(h[1].value, "https://shaders.example/new");
}

// A chain lists error contexts outermost first: fetch_shader, then fetch_json_shader, then the
// cause.
TEST(Download, AnswersAndTheirErrors) {
  struct Case {
    std::string name;
    Answer answer;
    std::vector<std::string> chain;  // empty: success
  };
  // A gzip-compressed answer must be decoded before it is parsed.
  Answer gz{200, {}, "[" + record + "]"};
  gz.gzip = true;
  // A 302 to "/moved" is followed to the GET answer below. Plain http to a host that is not
  // loopback is refused, with the default port :80 written out.
  std::vector<Case> cases = {
      {"gzip", gz, {}},
      {"not found", Answer{404, {}, "nope"},
       {"fetch_shader(XsBXWt)", "fetch_json_shader(XsBXWt)", "HTTP error `404 Not Found` when fetching `XsBXWt`"}},
      {"unknown status", Answer{599, {}, ""},
       {"fetch_shader(XsBXWt)", "fetch_json_shader(XsBXWt)",
        "HTTP error `599 <unknown status code>` when fetching `XsBXWt`"}},
      {"forbidden", Answer{403, {}, ""},
       {"fetch_shader(XsBXWt)", "fetch_json_shader(XsBXWt)", "HTTP error `403 Forbidden` when fetching `XsBXWt`"}},
      {"not utf-8", Answer{200, {}, "[\"\xff\xfe\"]", "application/octet-stream"},
       {"fetch_shader(XsBXWt)", "fetch_json_shader(XsBXWt)", "stream did not contain valid UTF-8"}},
      {"redirect", Answer{302, {{"Location", "/moved"}}, ""}, {}},
      // Plain http only on loopback, for every hop as for the configured origin.
      {"redirect to plain http elsewhere", Answer{302, {{"Location", "http://example.com/moved"}}, ""},
       {"fetch_shader(XsBXWt)", "fetch_json_shader(XsBXWt)",
        "redirect to plain http refused: `http://example.com:80` (http is accepted only on a loopback host)"}},
      {"redirect to plain http on loopback", Answer{302, {{"Location", "{origin}/moved"}}, ""}, {}},
  };
  for (const auto& c : cases) {
    FakeService svc;
    Answer answer = c.answer;
    // "{origin}" is replaced by this service's own origin, known only once it runs; 8 is the
    // length of "{origin}".
    for (auto& [name, value] : answer.headers)
      if (value.starts_with("{origin}")) value.replace(0, 8, svc.origin());
    svc.answer("POST", "/shadertoy", answer);
    // Each service also answers GET /moved, so any redirect that is followed succeeds.
    svc.answer("GET", "/moved", Answer{200, {}, "[" + record + "]"});
    auto s = fetch_shader(at(svc), "XsBXWt");
    if (c.chain.empty()) {
      ASSERT_TRUE(s.has_value()) << c.name << ": " << s.error().joined();
      EXPECT_EQ(s->info.id, "XsBXWt") << c.name;
      EXPECT_EQ(s->info.name, "Tiny") << c.name;
    } else {
      ASSERT_FALSE(s.has_value()) << c.name;
      EXPECT_EQ(s.error().chain(), c.chain) << c.name;
    }
  }
}

// fetch_json_shader passes the "-1" answer through as text, while fetch_shader fails on it with a
// two-entry chain.
TEST(Download, MinusOneIsReturnedAsTextAndRefusedAsARecord) {
  FakeService svc;  // knows no shader: answers "-1"
  auto text = fetch_json_shader(at(svc), "Nope12");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "-1");
  auto s = fetch_shader(at(svc), "Nope12");
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().text(), "fetch_shader(Nope12)");
  EXPECT_EQ(s.error().chain().size(), 2u) << s.error().joined();
}

TEST(Download, StatusCheckBounds) {
  // 200 to 299 pass, including the edges.
  for (long status : {200L, 204L, 299L}) {
    EXPECT_TRUE(check_status(platform::HttpResponse{status, {}, "", ""}, "x").has_value()) << status;
  }
  // 199 and 300 lie just outside the range, and 304 is refused like any other code outside it.
  for (long status : {199L, 300L, 304L, 500L}) {
    auto r = check_status(platform::HttpResponse{status, {}, "", ""}, "lbl");
    ASSERT_FALSE(r.has_value()) << status;
    EXPECT_EQ(r.error().text(), "HTTP error `" + status_text(status) + "` when fetching `lbl`");
  }
  EXPECT_EQ(status_text(404), "404 Not Found");
  EXPECT_EQ(status_text(300), "300 Multiple Choices");
  // Numbers without a phrase are shown as "<unknown status code>".
  EXPECT_EQ(status_text(199), "199 <unknown status code>");
}

TEST(Download, StatusTextsSpellTheRegisteredReasonPhrases) {
  const std::pair<long, std::string_view> texts[] = {
      {103, "103 Early Hints"},
      {203, "203 Non-Authoritative Information"},
      {207, "207 Multi-Status"},
      {226, "226 IM Used"},
      {308, "308 Permanent Redirect"},
      {413, "413 Content Too Large"},
      {416, "416 Range Not Satisfiable"},
      {421, "421 Misdirected Request"},
      {422, "422 Unprocessable Content"},
      {425, "425 Too Early"},
      {451, "451 Unavailable For Legal Reasons"},
      {505, "505 HTTP Version Not Supported"},
      {511, "511 Network Authentication Required"},
      // Reserved or unregistered numbers have no phrase.
      {306, "306 <unknown status code>"},
      {418, "418 <unknown status code>"},
      {420, "420 <unknown status code>"},
      {509, "509 <unknown status code>"},
      {599, "599 <unknown status code>"},
  };
  for (const auto& [status, text] : texts) EXPECT_EQ(status_text(status), text);
}

TEST(Download, MediaFilesByName) {
  FakeService svc;
  // The bytes include a NUL, so the length 6 is passed to keep the whole string.
  svc.add_media("abc.png", std::string("\x89PNG\0\1", 6));
  auto bytes = fetch_media(at(svc), "abc.png");
  ASSERT_TRUE(bytes.has_value()) << bytes.error().joined();
  EXPECT_EQ(*bytes, std::string("\x89PNG\0\1", 6));
  // Media files are requested by name under /media/a/.
  EXPECT_EQ(svc.requests().at(0).path, "/media/a/abc.png");
  auto missing = fetch_media(at(svc), "gone.jpg");
  ASSERT_FALSE(missing.has_value());
  // fetch_media's chain starts with fetch_asset and ends with the 404 cause.
  EXPECT_EQ(missing.error().chain(),
            (std::vector<std::string>{"fetch_asset(gone.jpg)", "HTTP error `404 Not Found` when fetching `gone.jpg`"}));
}

}  // namespace
}  // namespace lum::vitrine
