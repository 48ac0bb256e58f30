/*
 * Sends blocking HTTP requests through one libcurl easy handle per client and follows redirects
 * itself. send loops over hops: it resets the handle, rebuilds headers and options, and inspects
 * each answer before choosing the next URL. The header and body callbacks collect into a per-hop
 * Transfer, whose size cap ends a transfer early. The handle's cookie store persists across hops
 * and requests, except that a request's own Cookie header sets the stored cookies aside for its
 * first hop.
 */
#include "src/platform/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "src/util/ascii.hpp"
#include "src/util/log.hpp"

namespace lum::platform {
namespace {

constexpr std::string_view log_target = "lumatrope::platform::http";

bool iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlFree {
  void operator()(char* p) const { curl_free(p); }
};
using CurlString = std::unique_ptr<char, CurlFree>;

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

struct ParsedUrl {
  std::string scheme, host, port;
};

std::optional<ParsedUrl> parse_url(std::string_view text) {
  Url u(curl_url());
  if (!u) return std::nullopt;
  if (curl_url_set(u.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) return std::nullopt;
  // Copies a part out and frees libcurl's string through CurlString; a part the URL lacks gives
  // nullopt.
  auto part = [&](CURLUPart p, unsigned flags) -> std::optional<std::string> {
    char* out = nullptr;
    if (curl_url_get(u.get(), p, &out, flags) != CURLUE_OK) return std::nullopt;
    CurlString owned(out);
    return std::string(out);
  };
  auto scheme = part(CURLUPART_SCHEME, 0);
  auto host = part(CURLUPART_HOST, 0);
  auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  return ParsedUrl{ascii_lower(*scheme), ascii_lower(*host), *port};
}

// A curl error as text; the detail buffer is more specific when libcurl filled it.
Error curl_error(CURLcode code, const char* detail) {
  std::string text = curl_easy_strerror(code);
  if (detail && *detail) text += fmt::format(" ({})", detail);
  return Error(std::move(text));
}

}  // namespace

std::vector<std::string> HttpResponse::header_values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& h : headers)
    if (iequals(h.name, name)) out.push_back(h.value);
  return out;
}

bool is_loopback_host(std::string_view host) {
  std::string h = ascii_lower(host);
  if (h == "localhost" || h == "[::1]" || h == "::1") return true;
  // 127.0.0.0/8 in dotted-quad form only.
  int parts = 0;
  size_t i = 0;
  std::string first;
  while (i <= h.size()) {
    size_t j = h.find('.', i);
    if (j == std::string::npos) j = h.size();
    std::string_view p(h.data() + i, j - i);
    if (p.empty() || p.size() > 3 || !std::ranges::all_of(p, [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    if (std::stoi(std::string(p)) > 255) return false;
    if (parts == 0) first = p;
    ++parts;
    i = j + 1;
  }
  return parts == 4 && first == "127";
}

std::string url_origin(std::string_view url) {
  auto p = parse_url(url);
  if (!p || (p->scheme != "http" && p->scheme != "https")) return {};
  return p->scheme + "://" + p->host + ":" + p->port;
}

std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  auto enc = [](std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
      // Letters, digits and *-._ pass through, a space becomes '+', and every other byte becomes
      // %XX: key "a b" with value "1/2" gives "a+b=1%2F2".
      if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
        out += static_cast<char>(c);
      } else if (c == ' ') {
        out += '+';
      } else {
        out += fmt::format("%{:02X}", c);
      }
    }
    return out;
  };
  std::string out;
  for (const auto& [k, v] : pairs) {
    if (!out.empty()) out += '&';
    out += enc(k);
    out += '=';
    out += enc(v);
  }
  return out;
}

struct HttpClient::Impl {
  HttpClientSettings settings;
  CURL* curl = nullptr;
  ~Impl() {
    if (curl) curl_easy_cleanup(curl);
  }
};

namespace {

struct Transfer {
  std::string body;
  std::vector<HttpHeader> headers;
  std::size_t max_body = 0;
  bool too_big = false;
};

// Returning a count other than len makes libcurl stop the transfer with an error; too_big lets
// send tell that case apart from other failures. With max_body 10, 8 bytes held and 4 arriving, 12
// exceeds 10 and the transfer ends.
size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  if (t->body.size() + len > t->max_body) {
    t->too_big = true;
    return 0;  // aborts the transfer
  }
  t->body.append(data, len);
  return len;
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  std::string_view line(data, len);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    t->headers.clear();  // an interim answer (100 Continue) came before
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // Names keep their case, and duplicates are kept in order; a line without a colon, such as the
    // blank line ending the block, is dropped.
    t->headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  }
  return len;
}

bool has_header(const std::vector<HttpHeader>& hs, std::string_view name) {
  return std::ranges::any_of(hs, [&](const HttpHeader& h) { return iequals(h.name, name); });
}

// Cookies held by the engine, as Netscape-format lines.
std::vector<std::string> cookie_lines(CURL* curl) {
  std::vector<std::string> out;
  curl_slist* list = nullptr;
  // The list handed back is the caller's to free, so it is freed here once its lines are copied.
  if (curl_easy_getinfo(curl, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
    for (curl_slist* l = list; l; l = l->next) out.emplace_back(l->data);
    curl_slist_free_all(list);
  }
  return out;
}

}  // namespace

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

Result<HttpClient> HttpClient::create(HttpClientSettings settings) {
  global_init();
  auto impl = std::make_unique<Impl>();
  impl->settings = std::move(settings);
  impl->curl = curl_easy_init();
  if (!impl->curl) return fail("the HTTP client could not be created");
  // An empty file name turns the cookie engine on without reading any file.
  if (curl_easy_setopt(impl->curl, CURLOPT_COOKIEFILE, "") != CURLE_OK)
    return fail("the HTTP client's cookie store could not be enabled");
  return HttpClient(std::move(impl));
}

Result<HttpResponse> HttpClient::send(const HttpRequest& request) {
  CURL* curl = impl_->curl;
  const auto& settings = impl_->settings;
  // One deadline covers every hop, and each hop gets only the time still left, so ten quick
  // redirects cannot stretch the timeout tenfold.
  const auto deadline = std::chrono::steady_clock::now() + settings.timeout;
  const std::string first_origin = url_origin(request.url);
  if (first_origin.empty()) return failf("invalid URL `{}`", request.url);

  std::string method = request.method;
  std::optional<std::string> body = request.body;
  std::vector<HttpHeader> headers = request.headers;
  std::string url = request.url;
  // Checked once on the caller's headers; only the first hop can carry a caller's Cookie header,
  // because it is stripped before every later hop.
  bool own_cookie = has_header(headers, "Cookie");

  for (int redirects = 0;; ++redirects) {
    auto parsed = parse_url(url);
    if (!parsed) return failf("invalid URL `{}`", url);

    curl_easy_reset(curl);  // keeps the stored cookies, but the engine must be switched on again
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    char errbuf[CURL_ERROR_SIZE] = {};
    Transfer t;
    t.max_body = settings.max_body;

    Slist list;
    // curl_slist_append returns the list head, which is the same node once the list exists, so
    // ownership is released and taken back instead of freeing the list; on failure the line is
    // skipped and the old list stays owned.
    auto add = [&](const std::string& line) {
      curl_slist* n = curl_slist_append(list.get(), line.c_str());
      if (n) {
        (void)list.release();
        list.reset(n);
      }
    };
    for (const auto& h : headers) add(h.name + ": " + h.value);
    for (const auto& h : settings.default_headers)
      if (!has_header(headers, h.name)) add(h.name + ": " + h.value);
    if (!has_header(headers, "Expect")) add("Expect:");  // no 100-continue round trip

    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    // The cap also goes to libcurl, which can reject an answer whose announced size is too large
    // before any body arrives.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.max_body));
    // Proxies come from the environment, but never for this machine's own loopback.
    if (is_loopback_host(parsed->host)) curl_easy_setopt(curl, CURLOPT_PROXY, "");
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return fail("operation timed out");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    if (method == "GET") {
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
      // POST uses libcurl's own method; any other verb besides GET is sent through CUSTOMREQUEST
      // with the body as post fields.
      if (method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
      // A non-GET request without a body sends an empty one of length zero; body lives outside the
      // loop, so its buffer outlasts the perform.
      if (!body) body.emplace();
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->c_str());
    }

    // A request with its own Cookie header must carry only that one: the engine's
    // cookies are set aside for this hop, and what the answer sets is kept.
    std::vector<std::string> saved;
    if (own_cookie) {
      // saved holds the store as it was before this hop; clearing it makes the hop send only the
      // caller's Cookie header.
      saved = cookie_lines(curl);
      curl_easy_setopt(curl, CURLOPT_COOKIELIST, "ALL");
    }
    CURLcode rc = curl_easy_perform(curl);
    if (own_cookie) {
      // fresh holds only what this answer set, since the store was empty during the transfer, and
      // it is added after the saved lines.
      auto fresh = cookie_lines(curl);
      curl_easy_setopt(curl, CURLOPT_COOKIELIST, "ALL");
      for (const auto& l : saved) curl_easy_setopt(curl, CURLOPT_COOKIELIST, l.c_str());
      for (const auto& l : fresh) curl_easy_setopt(curl, CURLOPT_COOKIELIST, l.c_str());
    }
    // The size check comes first because an aborted write also makes rc fail, and the size message
    // is the more precise one.
    if (t.too_big || rc == CURLE_FILESIZE_EXCEEDED)
      return failf("the answer from `{}` is larger than {} bytes", url, settings.max_body);
    if (rc != CURLE_OK) return std::unexpected(curl_error(rc, errbuf));

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    // REDIRECT_URL is the absolute target libcurl would have followed, resolved against url; it is
    // null when the answer has no Location.
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    bool is_redirect = (status == 301 || status == 302 || status == 303 || status == 307 || status == 308);
    // A status that is not a redirect, or a redirect without a Location, ends the loop; any status
    // is returned as a response, not as an error.
    if (!is_redirect || !location) {
      LUM_DEBUG("{} {} -> {}", method, url, status);
      return HttpResponse{status, std::move(t.headers), std::move(t.body), url};
    }

    std::string next = location;
    LUM_DEBUG("{} {} -> {} redirect", method, url, status);
    // With max_redirects 10, redirects at hops 0 to 9 are followed and an eleventh fails; with 0
    // the first redirect fails.
    if (redirects >= settings.max_redirects) return failf("too many redirects (more than {})", settings.max_redirects);
    std::string next_origin = url_origin(next);
    if (next_origin.empty()) return failf("redirect to an unsupported location `{}`", next);
    // Every hop obeys the rule of the configured origins: https anywhere, http only on
    // this machine.
    if (const auto hop = parse_url(next); hop && hop->scheme == "http" && !is_loopback_host(hop->host))
      return failf("redirect to plain http refused: `{}` (http is accepted only on a loopback host)", next_origin);
    if (request.redirects == RedirectPolicy::SameOrigin && next_origin != first_origin)
      return failf("redirect to another origin refused: `{}`", next_origin);
    // A 303 always, and a 301 or 302 after a POST, turn the next hop into a GET without body or
    // Content-Type; a 307 or 308 repeats method and body.
    if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
      method = "GET";
      body.reset();
      std::erase_if(headers, [](const HttpHeader& h) { return iequals(h.name, "Content-Type"); });
    }
    // After the first answer the cookie store serves the request; credentials never
    // travel to another origin.
    std::erase_if(headers, [&](const HttpHeader& h) {
      return iequals(h.name, "Cookie") || (next_origin != url_origin(url) && iequals(h.name, "Authorization"));
    });
    own_cookie = false;
    url = std::move(next);
  }
}

}  // namespace lum::platform
