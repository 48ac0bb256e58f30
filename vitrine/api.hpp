#pragma once
// The client of the shader service: every exchange builds its own HTTP client,
// blocks until done and drops the client. Each call exists twice: with the origins
// configured for the process, and with explicit origins.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/platform/http.hpp"
#include "src/util/error.hpp"
#include "vitrine/model.hpp"
#include "vitrine/origins.hpp"

namespace lum::vitrine {

// The browser-like client: Accept "*/*", the desktop User-Agent, cookie store, 30 s,
// redirects <= 10, gzip, proxies from the environment, verified TLS.
Result<platform::HttpClient> http_client();

// Passes 2xx; else "HTTP error `<code> <reason>` when fetching `<label>`".
Result<platform::HttpResponse> check_status(platform::HttpResponse response, std::string_view label);
// "404 Not Found"; "<code> <unknown status code>" without a standard phrase.
std::string status_text(long status);

// Origin (with ":443" for https origins without a port), Referer and Content-Type.
std::vector<platform::HttpHeader> service_headers(const ServiceOrigins& at);
// "scmp=0; sdtd=<session>".
std::string session_cookie(std::string_view session);
// The body as text; "stream did not contain valid UTF-8" otherwise.
Result<std::string> utf8_body(std::string body);

// The download answer for one id, unparsed; errors inside "fetch_json_shader(<id>)".
Result<std::string> fetch_json_shader(std::string_view id);
Result<std::string> fetch_json_shader(const ServiceOrigins& at, std::string_view id);
// The downloaded record; errors inside "fetch_shader(<id>)".
Result<Shader> fetch_shader(std::string_view id);
Result<Shader> fetch_shader(const ServiceOrigins& at, std::string_view id);

// Signs in and returns the session value; errors inside "login".
Result<std::string> login(std::string_view user, std::string_view password);
Result<std::string> login(const ServiceOrigins& at, std::string_view user, std::string_view password);

// Saves (or creates) the shader; returns the new id when the service gave another one.
// The record's flags are recomputed first and stay so.
Result<std::optional<std::string>> save_shader(Shader& shader, std::string_view session);
Result<std::optional<std::string>> save_shader(const ServiceOrigins& at, Shader& shader, std::string_view session);

// GET "<service>/media/a/<name>": the media file's bytes; errors inside "fetch_asset(<name>)".
Result<std::string> fetch_media(std::string_view name);
Result<std::string> fetch_media(const ServiceOrigins& at, std::string_view name);

}  // namespace lum::vitrine
