/*
 * Runs an HTTP server on loopback in a background thread and answers it from in-memory state. Each
 * request is copied into a RecordedRequest and passed to dispatch, which appends it to requests_,
 * writes the log line and looks for a scripted route under mu_. Without a route, builtin and
 * builtin_save serve the form download, sign-in, save and media from the shader and media maps.
 * Test-side setters and request handlers run on different threads and share every field behind
 * mu_. An Answer with hold blocks its handler until the destructor sets stopping_.
 */
#include "tests/support/service/fake_service.hpp"

#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace lum::test {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  // Strings of different length compare unequal; bytes go to tolower as unsigned char, since a
  // negative char value there is undefined.
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

std::string read_all(const std::filesystem::path& p) {
  // A missing or unreadable file reads as an empty string.
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The first "id": "..." of a record, which is its info.id in the service's layout.
std::optional<std::string> first_id(const std::string& json) {
  // For {"info":{"id":"Ab12"}} the capture is Ab12; blanks around the colon are allowed.
  static const std::regex re(R"re("id"\s*:\s*"([^"]*)")re");
  std::smatch m;
  if (std::regex_search(json, m, re)) return m[1].str();
  return std::nullopt;
}

}  // namespace

std::string form_decode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // For example "a%20b+c" decodes to "a b c".
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size()) {
      // stoi throws std::invalid_argument when the first of the two characters is not a hex digit.
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string gzip_compress(std::string_view data) {
  z_stream zs{};
  // Window bits 15+16 make zlib write a gzip header and trailer instead of the zlib wrapper.
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // The buffer is sized from deflateBound plus slack, so one Z_FINISH call writes all output; it
  // is then cut to total_out.
  std::string out(deflateBound(&zs, data.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

std::vector<std::string> RecordedRequest::header_values(const std::string& name) const {
  std::vector<std::string> out;
  // Matches keep their stored order; header() takes the first.
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) out.push_back(v);
  return out;
}

std::string RecordedRequest::header(const std::string& name) const {
  auto v = header_values(name);
  return v.empty() ? std::string() : v.front();
}

std::vector<std::pair<std::string, std::string>> RecordedRequest::form() const {
  std::vector<std::pair<std::string, std::string>> out;
  std::string_view rest = body;
  // "a=1&b&c=x%3Dy" gives (a,1), (b,""), (c,"x=y"); an empty body gives no pairs, and a trailing
  // '&' adds no pair.
  while (!rest.empty()) {
    size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    size_t eq = pair.find('=');
    out.emplace_back(form_decode(pair.substr(0, eq)),
                     eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1)));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return out;
}

std::string RecordedRequest::form_value(const std::string& key) const {
  // The first pair with that key wins; a missing key gives "".
  for (auto& [k, v] : form())
    if (k == key) return v;
  return {};
}

struct FakeService::Server {
  // Kept behind a pointer so the header need not include httplib.
  httplib::Server http;
};

FakeService::FakeService() : server_(std::make_unique<Server>()) {
  // Runs on httplib's worker threads, one call per request.
  auto handler = [this](const httplib::Request& req, httplib::Response& res, std::string body) {
    RecordedRequest r{req.method, req.path, {}, std::move(body)};
    for (const auto& [k, v] : req.headers) {
      // httplib adds these itself; they were not sent.
      if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") continue;
      r.headers.emplace_back(k, v);
    }
    // dispatch takes mu_ itself, so it is not held here.
    Answer a = dispatch(r);
    if (a.hold) {
      std::unique_lock lock(mu_);
      // The wait releases mu_, so other requests and test calls proceed while this one is held.
      cv_.wait(lock, [&] { return stopping_; });
    }
    res.status = a.status;
    for (const auto& [k, v] : a.headers) res.set_header(k, v);
    // A gzip answer is sent as application/octet-stream whatever content_type says.
    if (a.gzip) {
      res.set_header("Content-Encoding", "gzip");
      res.set_content(gzip_compress(a.body), "application/octet-stream");
    } else {
      res.set_content(a.body, a.content_type);
    }
  };
  server_->http.Get(".*", [handler](const httplib::Request& req, httplib::Response& res) { handler(req, res, req.body); });
  // POST bodies are read here: httplib's own form parsing answers 413 to form bodies
  // above 8 KiB, and the save form of a real shader is larger.
  server_->http.Post(".*", [handler](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& reader) {
    std::string body;
    reader([&](const char* data, size_t n) {
      body.append(data, n);
      return true;
    });
    handler(req, res, std::move(body));
  });
  // Binding in the constructor makes port_ and origin() valid as soon as it returns; the port is
  // any free one.
  port_ = server_->http.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake service: cannot bind 127.0.0.1");
  // listen_after_bind blocks in this thread until stop().
  thread_ = std::thread([this] { server_->http.listen_after_bind(); });
  // stop() is only heard once the accept loop runs.
  for (int i = 0; !server_->http.is_running(); ++i) {
    if (i == 10000) throw std::runtime_error("fake service: the server did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

FakeService::~FakeService() {
  {
    std::lock_guard lock(mu_);
    // Held handlers are released first, so they can finish; stop() then ends the accept loop and
    // the join waits for it.
    stopping_ = true;
  }
  cv_.notify_all();
  server_->http.stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeService::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeService::route(const std::string& method, const std::string& path, Handler h) {
  std::lock_guard lock(mu_);
  // The key is the exact method and path, and a second call for the same pair replaces the
  // handler.
  routes_[{method, path}] = std::move(h);
}

void FakeService::answer(const std::string& method, const std::string& path, Answer a) {
  // The Answer is copied into the handler, so every matching request gets the same one.
  route(method, path, [a](const RecordedRequest&) { return a; });
}

void FakeService::add_shader(const std::string& id, std::string record_json) {
  std::lock_guard lock(mu_);
  shaders_[id] = std::move(record_json);
}

std::vector<std::string> FakeService::add_shader_folder(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  // Only *.json files; sorting makes the ids come in file-name order whatever the folder order.
  // Files without an "id" are skipped, and a repeated id keeps the later file's record.
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".json") files.push_back(e.path());
  std::ranges::sort(files);
  std::vector<std::string> ids;
  for (const auto& f : files) {
    std::string text = read_all(f);
    if (auto id = first_id(text)) {
      add_shader(*id, std::move(text));
      ids.push_back(*id);
    }
  }
  return ids;
}

void FakeService::add_media(const std::string& name, std::string bytes) {
  std::lock_guard lock(mu_);
  // builtin finds media by the part of the path after /media/a/.
  media_[name] = std::move(bytes);
}

std::optional<std::string> FakeService::shader(const std::string& id) const {
  std::lock_guard lock(mu_);
  auto it = shaders_.find(id);
  if (it == shaders_.end()) return std::nullopt;
  // Returns a copy, so no reference into the map escapes the lock.
  return it->second;
}

void FakeService::set_session(std::string value) {
  std::lock_guard lock(mu_);
  session_ = std::move(value);
}

void FakeService::set_login(std::string user, std::string password) {
  std::lock_guard lock(mu_);
  login_ = std::pair(std::move(user), std::move(password));
}

void FakeService::set_next_ids(std::vector<std::string> ids) {
  std::lock_guard lock(mu_);
  next_ids_ = std::move(ids);
}

std::vector<RecordedRequest> FakeService::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

void FakeService::clear_requests() {
  std::lock_guard lock(mu_);
  requests_.clear();
}

void FakeService::reset() {
  std::lock_guard lock(mu_);
  routes_.clear();
  shaders_.clear();
  media_.clear();
  requests_.clear();
  session_ = "sess1on";
  login_.reset();
  next_ids_.clear();
  // log_file_ is kept; generated ids restart at NewAa0.
  created_ = 0;
}

FakeService& process_service() {
  // A function-local static is set up once even with concurrent callers, so the variables are set
  // on the first call.
  static FakeService* service = [] {
    auto* s = new FakeService();  // lives until the process ends
    ::setenv("LUM_SERVICE_ORIGIN", s->origin().c_str(), 1);
    ::setenv("LUM_PAGE_ORIGIN", s->origin().c_str(), 1);
    return s;
  }();
  return *service;
}

void FakeService::set_log_file(std::filesystem::path p) {
  std::lock_guard lock(mu_);
  log_file_ = std::move(p);
}

Answer FakeService::dispatch(const RecordedRequest& r) {
  Handler h;
  {
    std::lock_guard lock(mu_);
    // Every request is recorded before routing, including those that end in 404; the log file is
    // reopened in append mode each time.
    requests_.push_back(r);
    if (!log_file_.empty()) {
      std::ofstream log(log_file_, std::ios::app);
      log << r.method << ' ' << r.path << '\n';
    }
    // The handler is copied under the lock and run outside it, so it can call shader() or other
    // locking members without deadlock.
    if (auto it = routes_.find({r.method, r.path}); it != routes_.end()) h = it->second;
  }
  if (h) return h(r);
  return builtin(r);
}

Answer FakeService::builtin(const RecordedRequest& r) {
  if (r.path == "/shadertoy" && r.method == "POST") {
    // The first "u" or "s" key decides; other keys are passed over, and a form with neither gets
    // 400.
    for (const auto& [k, v] : r.form()) {
      if (k == "u") return builtin_save(r);
      if (k == "s") {
        static const std::regex ids(R"re("([^"]*)")re");
        std::smatch m;
        // {"shaders" : ["<id>"] }: the second quoted text is the id.
        std::string s = v;
        std::vector<std::string> quoted;
        for (auto it = std::sregex_iterator(s.begin(), s.end(), ids); it != std::sregex_iterator(); ++it)
          quoted.push_back((*it)[1].str());
        if (quoted.size() < 2) return Answer{200, {}, "-1"};
        // builtin runs without mu_, so shader() can take it.
        auto rec = shader(quoted[1]);
        if (!rec) return Answer{200, {}, "-1"};
        return Answer{200, {}, "[" + *rec + "]", "application/json"};
      }
    }
    return Answer{400, {}, "bad form"};
  }
  if (r.path == "/signin" && r.method == "GET") {
    std::lock_guard lock(mu_);
    return Answer{200, {{"Set-Cookie", "sdtd=" + session_ + "; path=/; HttpOnly"}}, "<html>sign in</html>", "text/html"};
  }
  if (r.path == "/signin" && r.method == "POST") {
    return Answer{200, {}, "<html>welcome</html>", "text/html"};
  }
  if (r.method == "GET" && r.path.starts_with("/media/a/")) {
    std::lock_guard lock(mu_);
    // substr(9) drops "/media/a/", so "/media/a/tex.png" looks up "tex.png".
    auto it = media_.find(r.path.substr(9));
    if (it == media_.end()) return Answer{404, {}, "not found"};
    return Answer{200, {}, it->second, "application/octet-stream"};
  }
  return Answer{404, {}, "not found"};
}

Answer FakeService::builtin_save(const RecordedRequest& r) {
  // The form and cookie come from the request copy, so they are read before locking.
  std::string record = r.form_value("u");
  std::string cookie = r.header("Cookie");
  std::lock_guard lock(mu_);
  // The Cookie header must be exactly "scmp=0; sdtd=<session>"; another order or an extra cookie
  // gives result -3.
  if (cookie != "scmp=0; sdtd=" + session_) return Answer{200, {}, R"({"result":-3,"id":""})", "application/json"};
  if (login_) {
    // The sign-in form must have come with the right login before a save.
    bool signed_in = std::ranges::any_of(requests_, [&](const RecordedRequest& q) {
      return q.method == "POST" && q.path == "/signin" && q.form_value("user") == login_->first &&
             q.form_value("password") == login_->second;
    });
    if (!signed_in) return Answer{200, {}, R"({"result":-3,"id":""})", "application/json"};
  }
  auto id = first_id(record);
  if (!id) return Answer{200, {}, R"({"result":-1,"id":""})", "application/json"};
  std::string stored_id = *id;
  // An id of "-1" or an unknown id creates a record under a new id; a known id overwrites its
  // record.
  if (*id == "-1" || !shaders_.contains(*id)) {
    // With next_ids_ {"X"}, the first create gives X and the second NewAa1, since created_ counts
    // all creates.
    stored_id = created_ < static_cast<int>(next_ids_.size()) ? next_ids_[created_]
                                                              : "NewAa" + std::to_string(created_);
    ++created_;
    // The first quoted occurrence of the old id is replaced; the +2 covers its quotes.
    size_t at = record.find("\"" + *id + "\"");
    record.replace(at, id->size() + 2, "\"" + stored_id + "\"");
  }
  shaders_[stored_id] = record;
  return Answer{200, {}, R"({"result":0,"id":")" + stored_id + "\"}", "application/json"};
}

}  // namespace lum::test
