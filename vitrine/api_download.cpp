/*
 * Downloads shader records and media files from the service. Each explicit-origin function builds
 * a fresh client with http_client, sends one request, passes the answer through check_status and
 * wraps any error in a context naming the call. Each configured-origin overload reads
 * configured_origins and either forwards to its twin or returns the configuration error under the
 * same context. fetch_shader runs parse_json_shader over the text from fetch_json_shader, so a
 * failed download carries both contexts.
 */
#include "vitrine/api.hpp"
#include "src/util/log.hpp"
#include "vitrine/json_reader.hpp"

namespace lum::vitrine {
namespace {

constexpr std::string_view log_target = "lumatrope::vitrine::api";

// POSTs the id as a one-element JSON list in the form field "s" to "<service>/shadertoy", with
// "nt" and "nl" both set to "1"; for id abc the field reads { "shaders" : ["abc"] }.
Result<std::string> fetch_json_shader_inner(const ServiceOrigins& at, std::string_view id) {
  auto client = LUM_TRY(http_client());
  // The id goes in as it is: the form is the service's own, byte for byte.
  std::string s = fmt::format("{{ \"shaders\" : [\"{}\"] }}", id);
  platform::HttpRequest req{"POST", at.service + "/shadertoy", service_headers(at),
                            platform::form_urlencode({{"s", s}, {"nt", "1"}, {"nl", "1"}}),
                            platform::RedirectPolicy::Follow};
  LUM_DEBUG("downloading shader {}", id);
  auto res = LUM_TRY(client.send(req));
  // The bare id is the label that check_status puts in its error message.
  res = LUM_TRY(check_status(std::move(res), id));
  return utf8_body(std::move(res.body));
}

}  // namespace

Result<std::string> fetch_json_shader(const ServiceOrigins& at, std::string_view id) {
  return with_context(fetch_json_shader_inner(at, id), fmt::format("fetch_json_shader({})", id));
}

Result<std::string> fetch_json_shader(std::string_view id) {
  const auto& at = configured_origins();
  // The configuration error gets the same context as a failed download, so callers see the same
  // wording on both paths.
  if (!at) return with_context(Result<std::string>(std::unexpected(at.error())), fmt::format("fetch_json_shader({})", id));
  return fetch_json_shader(*at, id);
}

Result<Shader> fetch_shader(const ServiceOrigins& at, std::string_view id) {
  auto text = LUM_TRY_CTX(fetch_json_shader(at, id), fmt::format("fetch_shader({})", id));
  return with_context(parse_json_shader(text), fmt::format("fetch_shader({})", id));
}

Result<Shader> fetch_shader(std::string_view id) {
  const auto& at = configured_origins();
  // Both contexts are stacked, fetch_json_shader inside fetch_shader, to match what the
  // explicit-origin path produces.
  if (!at)
    return with_context(Result<Shader>(std::unexpected(at.error().context(fmt::format("fetch_json_shader({})", id)))),
                        fmt::format("fetch_shader({})", id));
  return fetch_shader(*at, id);
}

Result<std::string> fetch_media(const ServiceOrigins& at, std::string_view name) {
  // A lambda lets every error from client creation, sending or status checking get the one context
  // below.
  auto inner = [&]() -> Result<std::string> {
    auto client = LUM_TRY(http_client());
    platform::HttpRequest req{"GET", at.service + "/media/a/" + std::string(name), {}, std::nullopt,
                              platform::RedirectPolicy::Follow};
    auto res = LUM_TRY(client.send(req));
    res = LUM_TRY(check_status(std::move(res), name));
    // Media bytes are returned as they came, with no UTF-8 check, unlike the shader download.
    return std::move(res.body);
  };
  // The context says "fetch_asset", not "fetch_media".
  return with_context(inner(), fmt::format("fetch_asset({})", name));
}

Result<std::string> fetch_media(std::string_view name) {
  const auto& at = configured_origins();
  if (!at) return std::unexpected(at.error().context(fmt::format("fetch_asset({})", name)));
  return fetch_media(*at, name);
}

}  // namespace lum::vitrine
