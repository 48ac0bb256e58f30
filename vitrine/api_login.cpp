/*
 * Signs in through two requests on one client. A GET of the sign-in page must answer with a
 * Set-Cookie header whose first value begins "sdtd=" and has a ";" after the value, and that value
 * becomes the session. A POST of the form-encoded credentials then carries the session in a Cookie
 * header. Both requests keep redirects on the same origin, and the returned session is what
 * session_cookie and save_shader take later.
 */
#include "vitrine/api.hpp"
#include "src/util/log.hpp"

namespace lum::vitrine {
namespace {

constexpr std::string_view log_target = "lumatrope::vitrine::api";

// True for printable ASCII (0x20 to 0x7E) and tab only; an empty string counts as printable.
bool printable(std::string_view s) {
  for (unsigned char c : s)
    if (!((c >= 0x20 && c <= 0x7E) || c == '\t')) return false;
  return true;
}

Result<std::string> login_inner(const ServiceOrigins& at, std::string_view user, std::string_view password) {
  // The same client sends both requests, so its cookie store keeps whatever the first answer set.
  auto client = LUM_TRY(http_client());
  // Sign-in requests carry the login and the session: they never leave the origin.
  platform::HttpRequest page{"GET", at.service + "/signin", service_headers(at), std::nullopt,
                             platform::RedirectPolicy::SameOrigin};
  auto res = LUM_TRY(client.send(page));
  res = LUM_TRY(check_status(std::move(res), "GET /signin"));
  // Only the first Set-Cookie value is examined; any others are ignored.
  auto cookies = res.header_values("Set-Cookie");
  if (cookies.empty()) return fail("expected Set-Cookie header");
  const std::string& first = cookies.front();
  if (!printable(first)) return fail("Set-Cookie value to_str");
  if (!first.starts_with("sdtd=")) return fail("expected cookie `sdtd`");
  // The search starts after "sdtd="; for "sdtd=xyz; Path=/" the ";" is at 8 and the session is
  // "xyz".
  auto semi = first.find(';', 5);
  if (semi == std::string::npos) return fail("expected `;`");
  std::string session = first.substr(5, semi - 5);

  auto headers = service_headers(at);
  headers.push_back({"Cookie", session_cookie(session)});
  platform::HttpRequest form{"POST", at.service + "/signin", std::move(headers),
                             platform::form_urlencode({{"user", std::string(user)}, {"password", std::string(password)}}),
                             platform::RedirectPolicy::SameOrigin};
  auto posted = LUM_TRY(client.send(form));
  // The answer body is never read: any 2xx status counts as a successful sign-in.
  LUM_TRY(check_status(std::move(posted), "POST /signin"));
  LUM_DEBUG("signed in");
  return session;
}

}  // namespace

Result<std::string> login(const ServiceOrigins& at, std::string_view user, std::string_view password) {
  return with_context(login_inner(at, user, password), "login");
}

Result<std::string> login(std::string_view user, std::string_view password) {
  const auto& at = configured_origins();
  if (!at) return std::unexpected(at.error().context("login"));
  return login(*at, user, password);
}

}  // namespace lum::vitrine
