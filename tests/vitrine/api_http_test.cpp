// The HTTP client against a real server on 127.0.0.1.
#include <gtest/gtest.h>

#include "src/platform/http.hpp"
#include "tests/support/service/fake_service.hpp"
#include "vitrine/api.hpp"

namespace lum::platform {
namespace {

using test::Answer;
using test::FakeService;

// Builds a client from the given settings; a failed create is recorded as a test failure instead
// of stopping the test.
HttpClient make_client(HttpClientSettings s = {}) {
  auto c = HttpClient::create(std::move(s));
  EXPECT_TRUE(c.has_value());
  return std::move(*c);
}

TEST(HttpClient, DefaultHeadersOnlyWhereTheRequestSetsNone) {
  FakeService svc;
  svc.answer("GET", "/x", Answer{200, {}, "ok"});
  HttpClientSettings s;
  s.default_headers = {{"Accept", "*/*"}, {"User-Agent", "UA/1"}};
  auto client = make_client(s);
  // The request sets its own Accept, so of the two defaults only User-Agent should be added to it.
  auto r = client.send({"GET", svc.origin() + "/x", {{"Accept", "text/html"}}, std::nullopt});
  ASSERT_TRUE(r.has_value()) << r.error().joined();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "ok");
  auto req = svc.requests().at(0);
  // header_values lists every line with that name, so a single "text/html" shows that the default
  // Accept was not sent alongside it.
  EXPECT_EQ(req.header_values("Accept"), std::vector<std::string>{"text/html"});
  EXPECT_EQ(req.header("User-Agent"), "UA/1");
  // The client asks for gzip on its own and sends no Expect header, even though neither was set in
  // the settings or the request.
  EXPECT_EQ(req.header("Accept-Encoding"), "gzip");
  EXPECT_TRUE(req.header_values("Expect").empty());
}

TEST(HttpClient, GzipAnswersAreDecoded) {
  FakeService svc;
  std::string text(10000, 'z');
  Answer a{200, {}, text};
  // With gzip set, the fake compresses the 10000-byte body, and the client must return the
  // original text.
  a.gzip = true;
  svc.answer("GET", "/z", a);
  auto client = make_client();
  auto r = client.send({"GET", svc.origin() + "/z", {}, std::nullopt});
  ASSERT_TRUE(r.has_value()) << r.error().joined();
  EXPECT_EQ(r->body, text);
}

TEST(HttpClient, BodiesAboveTheCapAreRefused) {
  FakeService svc;
  svc.answer("GET", "/big", Answer{200, {}, std::string(5000, 'b'), "application/octet-stream"});
  Answer packed{200, {}, std::string(5000, 'b')};
  packed.gzip = true;  // small on the wire, large decoded
  svc.answer("GET", "/bomb", packed);
  HttpClientSettings s;
  // Both answers are 5000 bytes once decoded, 904 over this cap, so each must fail with the same
  // message whether it was compressed or not.
  s.max_body = 4096;
  auto client = make_client(s);
  for (const char* path : {"/big", "/bomb"}) {
    auto r = client.send({"GET", svc.origin() + path, {}, std::nullopt});
    ASSERT_FALSE(r.has_value()) << path;
    EXPECT_NE(r.error().text().find("larger than 4096 bytes"), std::string::npos) << r.error().text();
  }
}

TEST(HttpClient, TimeLimitEndsAnUnansweredRequest) {
  FakeService svc;
  Answer never;
  // A held answer is never sent, so only the 200 ms limit can end the request.
  never.hold = true;
  svc.answer("GET", "/slow", never);
  HttpClientSettings s;
  s.timeout = std::chrono::milliseconds(200);
  auto client = make_client(s);
  auto r = client.send({"GET", svc.origin() + "/slow", {}, std::nullopt});
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().text().find("Timeout"), std::string::npos) << r.error().text();
}

TEST(HttpClient, RedirectsAreFollowedUpToTheLimit) {
  FakeService svc;
  // /r0 to /r11 each answer 302 to the next number, and /r12 ends the chain.
  for (int i = 0; i < 12; ++i)
    svc.answer("GET", "/r" + std::to_string(i), Answer{302, {{"Location", "/r" + std::to_string(i + 1)}}, ""});
  svc.answer("GET", "/r12", Answer{200, {}, "end"});
  auto client = make_client();
  // 10 redirects in a row are followed...
  auto ok = client.send({"GET", svc.origin() + "/r2", {}, std::nullopt});
  ASSERT_TRUE(ok.has_value()) << ok.error().joined();
  EXPECT_EQ(ok->body, "end");
  // From /r2, the answers for /r2 through /r11 give ten redirects, and the reported url is the
  // last one reached.
  EXPECT_EQ(ok->url, svc.origin() + "/r12");
  // ...an 11th is not.
  auto r = client.send({"GET", svc.origin() + "/r1", {}, std::nullopt});
  ASSERT_FALSE(r.has_value());
  // From /r1 the chain has eleven redirects, one over the limit, and the error names the limit.
  EXPECT_EQ(r.error().text(), "too many redirects (more than 10)");
}

TEST(HttpClient, RedirectMethodRules) {
  struct Case {
    int status;
    std::string method_after;
    bool body_kept;
  };
  // 301, 302 and 303 turn the POST into a GET with no body; 307 and 308 repeat the POST with its
  // body.
  for (const Case& c : {Case{301, "GET", false}, Case{302, "GET", false}, Case{303, "GET", false},
                        Case{307, "POST", true}, Case{308, "POST", true}}) {
    // A fresh service for each case keeps requests() down to this case's two requests.
    FakeService svc;
    svc.answer("POST", "/from", Answer{c.status, {{"Location", "/to"}}, ""});
    svc.answer("GET", "/to", Answer{200, {}, "got"});
    svc.answer("POST", "/to", Answer{200, {}, "got"});
    auto client = make_client();
    auto r = client.send({"POST", svc.origin() + "/from", {{"Content-Type", "text/plain"}}, std::string("a=1")});
    ASSERT_TRUE(r.has_value()) << c.status << r.error().joined();
    auto reqs = svc.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].method, c.method_after) << c.status;
    EXPECT_EQ(reqs[1].body, c.body_kept ? "a=1" : "") << c.status;
  }
}

TEST(HttpClient, ThreeHundredWithoutLocationIsTheAnswer) {
  FakeService svc;
  // A 300 without a Location header is returned as the answer, not treated as an error.
  svc.answer("GET", "/m", Answer{300, {}, "choices"});
  auto client = make_client();
  auto r = client.send({"GET", svc.origin() + "/m", {}, std::nullopt});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->status, 300);
}

TEST(HttpClient, SameOriginPolicyRefusesRedirectsElsewhere) {
  FakeService here, elsewhere;
  here.answer("POST", "/signin", Answer{302, {{"Location", elsewhere.origin() + "/steal"}}, ""});
  elsewhere.answer("GET", "/steal", Answer{200, {}, "thanks"});
  auto client = make_client();
  // Under SameOrigin the redirect is refused before anything reaches the other service, and the
  // error quotes that origin as url_origin writes it.
  HttpRequest req{"POST", here.origin() + "/signin", {{"Cookie", "sdtd=secret"}}, std::string("password=pw"),
                  RedirectPolicy::SameOrigin};
  auto r = client.send(req);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), "redirect to another origin refused: `" + url_origin(elsewhere.origin()) + "`");
  EXPECT_TRUE(elsewhere.requests().empty());

  // Under the default policy the redirect is followed, without the request's own cookie.
  req.redirects = RedirectPolicy::Follow;
  auto followed = client.send(req);
  ASSERT_TRUE(followed.has_value()) << followed.error().joined();
  ASSERT_EQ(elsewhere.requests().size(), 1u);
  EXPECT_TRUE(elsewhere.requests()[0].header_values("Cookie").empty());
}

TEST(HttpClient, OwnCookieHeaderIsTheOnlyOneAndTheStoreServesRedirects) {
  FakeService svc;
  svc.answer("GET", "/set", Answer{200, {{"Set-Cookie", "a=1; path=/"}}, ""});
  svc.answer("GET", "/plain", Answer{200, {}, ""});
  svc.answer("POST", "/own", Answer{302, {{"Location", "/after"}, {"Set-Cookie", "b=2; path=/"}}, ""});
  svc.answer("GET", "/after", Answer{200, {}, ""});
  auto client = make_client();
  // The store keeps a=1 from /set and adds it to /plain, which sets no Cookie of its own.
  ASSERT_TRUE(client.send({"GET", svc.origin() + "/set", {}, std::nullopt}).has_value());
  ASSERT_TRUE(client.send({"GET", svc.origin() + "/plain", {}, std::nullopt}).has_value());
  ASSERT_TRUE(client.send({"POST", svc.origin() + "/own", {{"Cookie", "mine=x"}}, std::string("q")}).has_value());
  auto reqs = svc.requests();
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[1].header_values("Cookie"), std::vector<std::string>{"a=1"});
  // A request that carries its own Cookie header is sent with that line alone; the stored a=1 is
  // not merged into it.
  EXPECT_EQ(reqs[2].header_values("Cookie"), std::vector<std::string>{"mine=x"});
  // The redirect after it is served by the store, which kept both cookies.
  auto after = reqs[3].header_values("Cookie");
  // b=2 came with the 302 itself, so the store takes cookies from a redirect answer before
  // following it; both arrive in one line, in an order the test leaves open.
  ASSERT_EQ(after.size(), 1u);
  EXPECT_NE(after[0].find("a=1"), std::string::npos);
  EXPECT_NE(after[0].find("b=2"), std::string::npos);
}

TEST(HttpClient, ConnectionFailureIsAnError) {
  int port;
  {
    // The service is destroyed at the end of this block, so its port is no longer served when the
    // request is made.
    FakeService gone;
    port = gone.port();
  }
  auto client = make_client();
  auto r = client.send({"GET", "http://127.0.0.1:" + std::to_string(port) + "/", {}, std::nullopt});
  EXPECT_FALSE(r.has_value());
}

TEST(HttpHelpers, FormEncodingAndOrigins) {
  // A space becomes +; &, =, / and ~ are percent-encoded; *, -, . and _ stay as they are; and é is
  // sent as its two UTF-8 bytes.
  EXPECT_EQ(form_urlencode({{"user", "a b&c=d"}, {"pw", "x*-._~/é"}}), "user=a+b%26c%3Dd&pw=x*-._%7E%2F%C3%A9");
  // The scheme and host are lowercased and https gets its default port 443; a scheme other than
  // http or https gives an empty origin.
  EXPECT_EQ(url_origin("HTTPS://Example.COM/a/b"), "https://example.com:443");
  EXPECT_EQ(url_origin("http://127.0.0.1:8080/x"), "http://127.0.0.1:8080");
  EXPECT_EQ(url_origin("ftp://example.com/"), "");
  for (const char* h : {"127.0.0.1", "127.255.3.4", "localhost", "LOCALHOST", "[::1]"})
    EXPECT_TRUE(is_loopback_host(h)) << h;
  // These are refused: another first octet, only three octets, a longer name that merely begins
  // with a loopback address, other hosts, and an octet above 255.
  for (const char* h : {"128.0.0.1", "127.0.0", "127.0.0.1.example.com", "10.0.0.1", "example.com", "127.0.0.256"})
    EXPECT_FALSE(is_loopback_host(h)) << h;
}

}  // namespace
}  // namespace lum::platform
