#pragma once
// Where the service lives. Both origins are settings, read once from the environment
// (LUM_SERVICE_ORIGIN, LUM_PAGE_ORIGIN) so that tests can point them at 127.0.0.1.
#include <string>
#include <string_view>

#include "src/util/error.hpp"

namespace lum::vitrine {

inline constexpr std::string_view default_origin = "https://www.shadertoy.com";

struct ServiceOrigins {
  std::string service;  // requests: "<service>/shadertoy", "/signin", "/media/a/"
  std::string page;     // shader pages: "<page>/view/<id>"
};

// An origin as "scheme://host[:port]" without a path. https is accepted for any host;
// http only for loopback hosts (127.0.0.0/8, localhost, [::1]). A trailing "/" is dropped.
Result<std::string> parse_origin(std::string_view text);

// Validates the two settings; an unset (null) value takes the default.
Result<ServiceOrigins> origins_from(const char* service, const char* page);

// The settings of this process, read from the environment on first use and then kept.
const Result<ServiceOrigins>& configured_origins();

// The page origin for texts shown to the user; the default when the setting is refused.
std::string page_origin();

}  // namespace lum::vitrine
