#pragma once
// A stand-in for the shader web service: a real HTTP server on 127.0.0.1 inside the
// test process. It answers the download form, sign-in, save/create and /media/a/ from
// its own state unless a test scripts a route, and records every request it gets.
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lum::test {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;  // sorted by name, not sent order
  std::string body;

  // Every value of a header (name without case).
  std::vector<std::string> header_values(const std::string& name) const;
  // The one value of a header, or "" when it is missing.
  std::string header(const std::string& name) const;
  // The body read as a form: decoded pairs in order.
  std::vector<std::pair<std::string, std::string>> form() const;
  std::string form_value(const std::string& key) const;
};

struct Answer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string content_type = "text/plain";
  bool gzip = false;  // body is sent gzip-compressed with Content-Encoding: gzip
  bool hold = false;  // never answers until the server stops (time-out tests)
};

// Percent-decoding of one form component ("+" is a blank).
std::string form_decode(std::string_view s);
std::string gzip_compress(std::string_view data);

class FakeService {
 public:
  using Handler = std::function<Answer(const RecordedRequest&)>;

  FakeService();  // listening when constructed
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  int port() const { return port_; }
  std::string origin() const;  // "http://127.0.0.1:<port>"

  // Scripted routes take precedence over the built-in behaviour.
  void route(const std::string& method, const std::string& path, Handler h);
  void answer(const std::string& method, const std::string& path, Answer a);

  // Built-in state: shader records by id (one record object as JSON text), media by name.
  void add_shader(const std::string& id, std::string record_json);
  // Every *.json record of a folder, by the first "id" it holds; returns the ids.
  std::vector<std::string> add_shader_folder(const std::filesystem::path& dir);
  void add_media(const std::string& name, std::string bytes);
  std::optional<std::string> shader(const std::string& id) const;
  // The session value the sign-in page hands out, and the accepted login.
  void set_session(std::string value);
  void set_login(std::string user, std::string password);
  // Ids the built-in create hands out, in order (default "NewAa0", "NewAa1", ...).
  void set_next_ids(std::vector<std::string> ids);

  std::vector<RecordedRequest> requests() const;
  void clear_requests();
  // Back to the built-in behaviour with no state: routes, records, media, requests, login.
  void reset();
  // Optional log file: one line per request ("METHOD path").
  void set_log_file(std::filesystem::path p);

 private:
  Answer dispatch(const RecordedRequest& r);
  Answer builtin(const RecordedRequest& r);
  Answer builtin_save(const RecordedRequest& r);

  struct Server;
  std::unique_ptr<Server> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::map<std::pair<std::string, std::string>, Handler> routes_;
  std::map<std::string, std::string> shaders_;
  std::map<std::string, std::string> media_;
  std::vector<RecordedRequest> requests_;
  std::string session_ = "sess1on";
  std::optional<std::pair<std::string, std::string>> login_;
  std::vector<std::string> next_ids_;
  int created_ = 0;
  std::filesystem::path log_file_;
};

// One service for the whole test process, whose origin is put into LUM_SERVICE_ORIGIN
// and LUM_PAGE_ORIGIN when it starts. The program reads those once, so call this before
// anything asks for them (a namespace-scope initializer in the test file does).
FakeService& process_service();

}  // namespace lum::test
