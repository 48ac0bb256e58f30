#pragma once
// Where the shader service lives, as settings that tests can point at 127.0.0.1.
#include <string>

namespace lum::cli {

// The origin of the service's shader pages ("<origin>/view/<id>"): LUM_PAGE_ORIGIN,
// else "https://www.shadertoy.com".
std::string page_origin();

}  // namespace lum::cli
