#include "vitrine/origins.hpp"

#include <cstdlib>

#include "src/platform/http.hpp"

namespace lum::vitrine {

Result<std::string> parse_origin(std::string_view text) {
  std::string t(text);
  if (t.ends_with('/')) t.pop_back();
  auto refuse = [&] {
    return failf("`{}` is not accepted as an origin: use https://<host>[:port], or http:// on a loopback host",
                 text);
  };
  std::string_view rest;
  bool https = false;
  if (t.starts_with("https://")) {
    https = true;
    rest = std::string_view(t).substr(8);
  } else if (t.starts_with("http://")) {
    rest = std::string_view(t).substr(7);
  } else {
    return refuse();
  }
  // Only an authority: no path, query, fragment or user info.
  if (rest.empty() || rest.find_first_of("/?#@\\ ") != std::string_view::npos) return refuse();
  std::string origin = platform::url_origin(t);
  if (origin.empty()) return refuse();
  if (!https) {
    // The host between "//" and the port (IPv6 keeps its brackets).
    std::string_view host = rest;
    if (host.starts_with('[')) {
      host = host.substr(0, host.find(']') + 1);
    } else if (auto colon = host.find(':'); colon != std::string_view::npos) {
      host = host.substr(0, colon);
    }
    if (!platform::is_loopback_host(host)) return refuse();
  }
  return t;
}

Result<ServiceOrigins> origins_from(const char* service, const char* page) {
  auto s = parse_origin(service ? std::string_view(service) : default_origin);
  if (!s) return std::unexpected(std::move(s).error().context("LUM_SERVICE_ORIGIN"));
  auto p = parse_origin(page ? std::string_view(page) : default_origin);
  if (!p) return std::unexpected(std::move(p).error().context("LUM_PAGE_ORIGIN"));
  return ServiceOrigins{std::move(*s), std::move(*p)};
}

const Result<ServiceOrigins>& configured_origins() {
  // Read once; never changed afterwards.
  static const Result<ServiceOrigins> origins =
      origins_from(std::getenv("LUM_SERVICE_ORIGIN"), std::getenv("LUM_PAGE_ORIGIN"));
  return origins;
}

std::string page_origin() {
  const auto& o = configured_origins();
  return o ? o->page : std::string(default_origin);
}

}  // namespace lum::vitrine
