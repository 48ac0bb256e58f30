// Sign-in against the fake service.
#include <gtest/gtest.h>

#include "src/util/log.hpp"
#include "tests/support/service/fake_service.hpp"
#include "vitrine/api.hpp"

namespace lum::vitrine {
namespace {

using test::Answer;
using test::FakeService;

// Points both the service origin and the page origin at the one fake service.
ServiceOrigins at(const FakeService& svc) { return {svc.origin(), svc.origin()}; }

TEST(Login, GetsTheSessionAndPostsTheFormUnderIt) {
  FakeService svc;
  svc.set_session("Ab12;x");
  svc.answer("GET", "/signin", Answer{200, {{"Set-Cookie", "sdtd=Ab12; path=/; HttpOnly"}, {"Set-Cookie", "o=1; path=/"}}, "page"});
  // The user name and password contain a space, & and =, so the form body below shows how they are
  // encoded.
  auto session = login(at(svc), "some user", "p&ss=w rd");
  ASSERT_TRUE(session.has_value()) << session.error().joined();
  EXPECT_EQ(*session, "Ab12");

  // The first GET already carries Origin, Referer and the form Content-Type, and no cookie, since
  // login has no session yet.
  auto reqs = svc.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].path, "/signin");
  EXPECT_EQ(reqs[0].header("Origin"), svc.origin());
  EXPECT_EQ(reqs[0].header("Referer"), svc.origin() + "/new");
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_TRUE(reqs[0].header_values("Cookie").empty());

  EXPECT_EQ(reqs[1].method, "POST");
  EXPECT_EQ(reqs[1].path, "/signin");
  // As in form_urlencode, spaces become + and & and = are percent-encoded.
  EXPECT_EQ(reqs[1].body, "user=some+user&password=p%26ss%3Dw+rd");
  // Exactly the one Cookie line, although the store now holds sdtd and o.
  EXPECT_EQ(reqs[1].header_values("Cookie"), std::vector<std::string>{"scmp=0; sdtd=Ab12"});
  EXPECT_EQ(reqs[1].header("Origin"), svc.origin());
}

TEST(Login, SetCookieTable) {
  struct Case {
    std::string name;
    std::vector<std::string> set_cookies;
    std::string session;  // expected value, or the error below
    std::string error;
  };
  // The session is the value of the first Set-Cookie, which must be named sdtd and be followed by
  // ;. An empty value is accepted, and a value that is not printable is refused.
  std::vector<Case> cases = {
      {"attributes after ;", {"sdtd=v4lue; path=/"}, "v4lue", ""},
      {"empty value", {"sdtd=; path=/"}, "", ""},
      {"no ;", {"sdtd=abc"}, "", "expected `;`"},
      {"sdtd second", {"a=1; path=/", "sdtd=x; path=/"}, "", "expected cookie `sdtd`"},
      {"no header", {}, "", "expected Set-Cookie header"},
      {"not printable", {"sdtd=\xc3\xa9; path=/"}, "", "Set-Cookie value to_str"},
  };
  for (const auto& c : cases) {
    FakeService svc;
    Answer page{200, {}, "page"};
    for (const auto& v : c.set_cookies) page.headers.emplace_back("Set-Cookie", v);
    svc.answer("GET", "/signin", page);
    auto r = login(at(svc), "u", "p");
    if (c.error.empty()) {
      ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().joined();
      EXPECT_EQ(*r, c.session) << c.name;
      // The form post sends the value found in the header, after scmp=0.
      EXPECT_EQ(svc.requests().at(1).header_values("Cookie"), std::vector<std::string>{"scmp=0; sdtd=" + c.session});
    } else {
      ASSERT_FALSE(r.has_value()) << c.name;
      EXPECT_EQ(r.error().chain(), (std::vector<std::string>{"login", c.error})) << c.name;
      // On each failure login stops after the GET, so the form holding the password is never
      // posted.
      EXPECT_EQ(svc.requests().size(), 1u) << c.name;
    }
  }
}

TEST(Login, StatusesDecide) {
  {
    FakeService svc;
    // A failing GET gives a two-link chain: the "login" context, then the HTTP error with its
    // status text, method and path.
    svc.answer("GET", "/signin", Answer{500, {}, ""});
    auto r = login(at(svc), "u", "p");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().chain(), (std::vector<std::string>{
                                     "login", "HTTP error `500 Internal Server Error` when fetching `GET /signin`"}));
  }
  {
    FakeService svc;
    // Here the GET succeeds and the failure comes from the POST, which the error names by method
    // and path.
    svc.answer("POST", "/signin", Answer{403, {}, ""});
    auto r = login(at(svc), "u", "p");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().chain(),
              (std::vector<std::string>{"login", "HTTP error `403 Forbidden` when fetching `POST /signin`"}));
  }
  {
    // A redirect within the service after the form is followed; the store serves it.
    FakeService svc;
    svc.answer("POST", "/signin", Answer{302, {{"Location", "/home"}}, ""});
    svc.answer("GET", "/home", Answer{200, {}, "home"});
    auto r = login(at(svc), "u", "p");
    ASSERT_TRUE(r.has_value()) << r.error().joined();
    auto reqs = svc.requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[2].path, "/home");
    // The followed GET carries only the store's sdtd cookie, without the scmp=0 that the form post
    // carries.
    EXPECT_EQ(reqs[2].header_values("Cookie"), std::vector<std::string>{"sdtd=sess1on"});
  }
}

TEST(Login, RedirectToAnotherOriginIsRefusedAndNothingReachesIt) {
  FakeService svc, other;
  // A 307 would repeat the POST, password included, at the other origin.
  svc.answer("POST", "/signin", Answer{307, {{"Location", other.origin() + "/signin"}}, ""});
  auto r = login(at(svc), "u", "secret-pw");
  ASSERT_FALSE(r.has_value());
  // The error's text is only its top link; the refusal itself lies further down the chain.
  EXPECT_EQ(r.error().text(), "login");
  EXPECT_TRUE(other.requests().empty());
}

TEST(Login, NothingLogsThePasswordOrTheSession) {
  FakeService svc;
  svc.set_session("S3ssionValue");
  std::string logs;
  // Everything logged from here until set_capture(nullptr) collects in logs, so both sign-in and a
  // save are covered before the checks run.
  log::set_capture(&logs);
  auto r = login(at(svc), "user", "Pa55word");
  Shader s;
  s.info.id = "AbCd12";
  auto saved = save_shader(at(svc), s, *r);
  log::set_capture(nullptr);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(logs.find("Pa55word"), std::string::npos) << logs;
  EXPECT_EQ(logs.find("S3ssionValue"), std::string::npos) << logs;
}

}  // namespace
}  // namespace lum::vitrine
