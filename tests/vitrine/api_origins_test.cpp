// The service origins as settings, and the names that may reach file names.
#include <gtest/gtest.h>

#include "vitrine/ids.hpp"
#include "vitrine/origins.hpp"

namespace lum::vitrine {
namespace {

TEST(Origins, OnlyHttpsOrLoopbackHttp) {
  struct Case {
    const char* text;
    const char* origin;  // nullptr: refused
  };
  // https is accepted with any host and port, and a lone trailing slash is dropped; http is
  // accepted only with a loopback host; a path, user info, another scheme, a missing scheme or
  // empty text is refused.
  for (const Case& c : std::initializer_list<Case>{
           {"https://www.shadertoy.com", "https://www.shadertoy.com"},
           {"https://example.org:8443/", "https://example.org:8443"},
           {"http://127.0.0.1:5000", "http://127.0.0.1:5000"},
           {"http://127.8.9.10", "http://127.8.9.10"},
           {"http://localhost:81", "http://localhost:81"},
           {"http://[::1]:81", "http://[::1]:81"},
           {"http://example.org", nullptr},
           {"http://10.0.0.1:80", nullptr},
           {"http://127.0.0.1.evil.example", nullptr},
           {"http://localhost.example", nullptr},
           {"ftp://127.0.0.1", nullptr},
           {"https://example.org/path", nullptr},
           {"https://user@example.org", nullptr},
           {"www.shadertoy.com", nullptr},
           {"", nullptr},
       }) {
    auto r = parse_origin(c.text);
    if (c.origin) {
      ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error().joined();
      EXPECT_EQ(*r, c.origin);
    } else {
      EXPECT_FALSE(r.has_value()) << c.text;
    }
  }
}

TEST(Origins, DefaultsAndWhichSettingWasRefused) {
  // With neither setting given, both origins fall back to the same https default.
  auto d = origins_from(nullptr, nullptr);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->service, "https://www.shadertoy.com");
  EXPECT_EQ(d->page, "https://www.shadertoy.com");
  auto bad = origins_from("http://example.org", nullptr);
  ASSERT_FALSE(bad.has_value());
  // A refused setting is named in the error text: the service setting for the first argument, the
  // page setting for the second.
  EXPECT_EQ(bad.error().text(), "LUM_SERVICE_ORIGIN");
  auto bad_page = origins_from(nullptr, "http://example.org");
  ASSERT_FALSE(bad_page.has_value());
  EXPECT_EQ(bad_page.error().text(), "LUM_PAGE_ORIGIN");
}

TEST(Names, ShaderIdsAndMediaNames) {
  // Shader ids must be non-empty and made only of ASCII letters and digits, so dots, slashes,
  // spaces and dashes are all refused.
  for (const char* ok : {"XsBXWt", "a", "0123abcXYZ"}) EXPECT_TRUE(is_shader_id(ok)) << ok;
  for (const char* bad : {"", "../x", "a/b", "a.b", "a b", "Xs-1", "\xc3\xa9"}) EXPECT_FALSE(is_shader_id(bad)) << bad;
  // Here names made of letters, digits, _, - and dots pass. A name is refused if it is empty,
  // starts with ., - or _, or contains .., a slash, a backslash, a space or %.
  for (const char* ok : {"52d3a6b7f3e84b7a4d2f5e37ee3b2b8bc6a37b8af2b2e6c5cfa3f64b9ee0b1b1.png", "a_1.jpg", "x-y.bin", "a"})
    EXPECT_TRUE(is_media_name(ok)) << ok;
  for (const char* bad : {"", ".hidden", "a..b", "../a.png", "a/b.png", "a\\b.png", "-a", "_a", "a b.png", "a%2f.png"})
    EXPECT_FALSE(is_media_name(bad)) << bad;
  // check_shader_id wraps the same test in an error that quotes the id and states the allowed
  // characters.
  EXPECT_EQ(check_shader_id("a/b").error().text(), "invalid shader id `a/b`: only ASCII letters and digits are allowed");
}

}  // namespace
}  // namespace lum::vitrine
