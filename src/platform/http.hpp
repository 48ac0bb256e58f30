#pragma once
// A narrow blocking HTTP client over libcurl. One client owns one cookie store;
// redirects are followed here (not by libcurl) so that each hop can be checked
// against the request's redirect policy and its own Cookie header handled.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/util/error.hpp"

namespace lum::platform {

struct HttpHeader {
  std::string name;
  std::string value;
};

// Under either policy a redirect to plain http is followed only to a loopback host.
enum class RedirectPolicy {
  Follow,      // any https location, or http on a loopback host
  SameOrigin,  // only to the request's own scheme, host and port; else an error
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<HttpHeader> headers;
  std::optional<std::string> body;
  RedirectPolicy redirects = RedirectPolicy::Follow;
};

struct HttpResponse {
  long status = 0;
  std::vector<HttpHeader> headers;  // of the final answer, in order
  std::string body;                 // decoded (gzip) bytes
  std::string url;                  // the URL that gave the final answer

  // Every value of a header, in order; the name is compared without case.
  std::vector<std::string> header_values(std::string_view name) const;
};

struct HttpClientSettings {
  // Added to a request only where it does not set that header itself.
  std::vector<HttpHeader> default_headers;
  std::chrono::milliseconds timeout{30000};  // whole request, redirects included
  int max_redirects = 10;
  std::size_t max_body = std::size_t{64} << 20;
};

class HttpClient {
 public:
  static Result<HttpClient> create(HttpClientSettings settings);

  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  // Sends the request and reads the whole answer. A status outside 2xx is not an error here.
  Result<HttpResponse> send(const HttpRequest& request);

 private:
  struct Impl;
  explicit HttpClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// True for 127.0.0.0/8, "localhost" and [::1] (the hosts where plain http is allowed).
bool is_loopback_host(std::string_view host);

// scheme://host[:port] of an absolute http(s) URL, lower-cased scheme and host; empty when
// the URL cannot be read.
std::string url_origin(std::string_view url);

// application/x-www-form-urlencoded serialisation of key/value pairs, in order.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace lum::platform
