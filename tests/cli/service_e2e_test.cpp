// dl, ul, new and genproj as a user runs them: the built lumo against the fake_service
// program on 127.0.0.1, each in a temporary folder with its own home and Lumatrope.ron.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <stdexcept>

#include "src/asset/extract.hpp"
#include "src/asset/load_path.hpp"
#include "src/cli/genproj_text.hpp"
#include "src/config/project.hpp"
#include "src/platform/process.hpp"
#include "src/util/log.hpp"
#include "tests/support/temp_dir.hpp"
#include "vitrine/convert.hpp"
#include "vitrine/json_reader.hpp"
#include "vitrine/json_writer.hpp"

namespace lum::cli {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// Written to srv/XsBXWt.json in SetUp, so the service serves it under that id; the name gives
// folder XsBXWt-my_cool_shader.
const std::string record =
    R"({"ver":"0.1","info":{"id":"XsBXWt","date":"1400000000","viewed":5,"name":"My Cool Shader","username":"someone","description":"d","likes":1,"published":3,"flags":0,"tags":["t"]},"renderpass":[{"inputs":[],"outputs":[{"id":"4dfGRr","channel":0}],"code":"void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }","name":"Image","description":"","type":"image"}]})";

const std::string user = "me";
// Holds a space and an ampersand, so the sign-in body must encode both; ul tests check it never
// shows in lumo's output.
const std::string password = "pw & more";

// The fake_service program serving the records of `root`; stopped with SIGTERM at the end.
class ServiceProcess {
 public:
  // Starts fake_service over `root`, logging each request to `log`, with a fixed session and the
  // one login it accepts; throws if it cannot start or report a port.
  ServiceProcess(const fs::path& root, const fs::path& log) : log_(log) {
    platform::SpawnOptions opts;
    opts.out = platform::Stdio::Pipe;
    auto child = platform::spawn({std::string(LUM_BINARY_DIR) + "/fake_service", "--root", root.string(), "--log",
                                  log.string(), "--session", "s3ss10n", "--login", user, password},
                                 opts);
    if (!child) throw std::runtime_error(child.error().joined());
    child_ = std::move(*child);
    // It prints its port once it listens.
    std::string line;
    char c = 0;
    while (::read(child_.stdout_pipe().get(), &c, 1) == 1 && c != '\n') line += c;
    // atoi gives 0 for an empty or non-numeric line, including when the pipe closes first, which
    // leads to the kill and throw below.
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) {
      child_.kill(SIGTERM);
      throw std::runtime_error("fake_service did not report its port");
    }
  }
  // The process is terminated and waited for when the fixture ends; the wait's result is not used.
  ~ServiceProcess() {
    child_.kill(SIGTERM);
    (void)child_.wait();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // "METHOD path" of every request so far, in order.
  std::vector<std::string> requests() const {
    std::vector<std::string> out;
    // A missing log, as after clear_requests, gives no requests.
    std::string text = fs::exists(log_) ? read_file(log_) : "";
    // Each line of the log, ended by a newline, becomes one "METHOD path" entry.
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      out.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return out;
  }
  // Removes the log file, so requests() reads an empty list until another request is logged.
  void clear_requests() const { fs::remove(log_); }

 private:
  fs::path log_;
  platform::Child child_;
  int port_ = 0;
};

using Requests = std::vector<std::string>;
const Requests none;
// Sign-in page, sign-in form, then one save: the requests of one successful ul.
const Requests sign_in_and_save{"GET /signin", "POST /signin", "POST /shadertoy"};

// A temporary folder holding the service's records (srv/), the user's home and the
// working folder with its Lumatrope.ron.
class ServiceE2E : public ::testing::Test {
 protected:
  void SetUp() override { write_file(tmp_ / "srv" / "XsBXWt.json", record); }

  // Starts the service on first use and keeps it for the test; `root` only counts on that first
  // call, and the default is srv/.
  ServiceProcess& service(const fs::path& root = {}) {
    if (!service_) service_.emplace(root.empty() ? tmp_ / "srv" : root, tmp_ / "requests.log");
    return *service_;
  }

  // The config the user keeps in the working folder; private as a file holding a login should be.
  void config(std::optional<std::string> login_password) {
    // ron_quoted makes the cache path and login fit in RON strings; passing nullopt leaves the
    // login out, so ul and new must refuse.
    std::string text = "#![enable(implicit_some)]\n(cache_folder: " + ron_quoted(cache().string());
    if (login_password)
      text += ", shadertoy_login: (username: " + ron_quoted(user) + ", password: " + ron_quoted(*login_password) + ")";
    write_file(work() / "Lumatrope.ron", text + ")");
    ::chmod((work() / "Lumatrope.ron").c_str(), 0600);
  }

  // lumo in the working folder with a clean environment (no proxies, no LUM_LOG) that
  // points it at the fake service; `env` adds to or replaces variables.
  platform::Output lumo(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
    // Home and the XDG folders point inside the temporary folder, so nothing the user has outside
    // it is read or written.
    const std::string home = (tmp_ / "home").string();
    std::map<std::string, std::string> vars{{"HOME", home},
                                            {"XDG_DATA_HOME", home + "/.local/share"},
                                            {"XDG_CONFIG_HOME", home + "/.config"},
                                            {"XDG_CACHE_HOME", home + "/.cache"},
                                            {"PATH", "/usr/bin:/bin"},
                                            {"LUM_SERVICE_ORIGIN", service().origin()},
                                            {"LUM_PAGE_ORIGIN", service().origin()}};
    // A key given in `env` replaces the default of the same name; new keys are added.
    for (const auto& [k, v] : env) vars[k] = v;
    // `env -i` starts lumo with only the variables listed here.
    std::vector<std::string> argv{"env", "-i"};
    for (const auto& [k, v] : vars) argv.push_back(k + "=" + v);
    argv.push_back(std::string(LUM_BINARY_DIR) + "/lumo");
    argv.insert(argv.end(), args.begin(), args.end());
    // The working folder is created before running, because lumo runs inside it.
    fs::create_directories(work());
    platform::SpawnOptions opts;
    opts.cwd = work();
    auto r = platform::run_capture(argv, opts);
    // A failure to run at all is recorded as a test failure and an empty Output is returned, so
    // callers' status checks then fail too.
    EXPECT_TRUE(r) << r.error().joined();
    return r ? *r : platform::Output{};
  }

  fs::path work() const { return tmp_ / "work"; }
  fs::path cache() const { return tmp_ / "cache"; }
  fs::path folder() const { return work() / "extracted_shaders" / "XsBXWt-my_cool_shader"; }

  TempDir tmp_;
  std::optional<ServiceProcess> service_;
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Names of a folder's entries, sorted so comparisons do not depend on directory order.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::ranges::sort(out);
  return out;
}

// The project reader, quietly.
Result<Project> read_project(const fs::path& path) {
  std::string logs;
  // The reader's log lines go to a local string, so loading a project prints nothing.
  log::set_capture(&logs);
  auto project = load_project(path, false);
  log::set_capture(nullptr);
  return project;
}

TEST_F(ServiceE2E, DlStoresTheEntryUnpacksAndNamesThePkgCommand) {
  config(std::nullopt);
  auto r = lumo({"dl", "XsBXWt"});
  ASSERT_EQ(r.status.code, 0) << r.err;
  // One POST /shadertoy per dl, with no sign-in.
  EXPECT_EQ(service().requests(), Requests{"POST /shadertoy"});
  EXPECT_TRUE(r.err.ends_with(
      "[INFO ] to package for import, run `lumo pkg \"extracted_shaders/XsBXWt-my_cool_shader\"`\n"))
      << r.err;
  EXPECT_TRUE(has(r.err, "[INFO ] cache asset: XsBXWt.json\n")) << r.err;
  // Only the entry itself remains in the cache, so no temporary file was left behind.
  EXPECT_EQ(names_in(cache()), std::vector<std::string>{"XsBXWt.json"});  // no temporary file left
  // parse_json_shader reads the array form the cache entry uses, so the served record is wrapped
  // in brackets to compare.
  auto served = vitrine::parse_json_shader("[" + record + "]");
  auto cached = vitrine::parse_json_shader(read_file(cache() / "XsBXWt.json"));
  ASSERT_TRUE(cached) << cached.error().joined();
  EXPECT_EQ(*cached, *served);
  EXPECT_EQ(read_file(folder() / "Image.frag"), served->renderpass[0].code);
  auto unpacked = asset::load_shader(folder(), false);
  ASSERT_TRUE(unpacked) << unpacked.error().joined();
  EXPECT_EQ(unpacked->info.id, "XsBXWt");
  EXPECT_EQ(unpacked->info.name, "My Cool Shader");

  // Again by page address into the existing folder: unpacking refuses, and the entry stays as it was.
  write_file(cache() / "XsBXWt.json", "old");
  write_file(folder() / "Image.frag", "mine");
  auto again = lumo({"dl", service().origin() + "/view/XsBXWt"});
  // Exit status 1 with the folder refusal as the last line; the "old" cache entry and the edited
  // Image.frag must both survive it.
  EXPECT_EQ(again.status.code, 1);
  EXPECT_TRUE(again.err.ends_with("Error: shader folder exists. use -y to overwrite\n")) << again.err;
  EXPECT_EQ(read_file(cache() / "XsBXWt.json"), "old");
  EXPECT_EQ(names_in(cache()), std::vector<std::string>{"XsBXWt.json"});
  EXPECT_EQ(read_file(folder() / "Image.frag"), "mine");
  // -y lets the same download replace both the folder's code and the cache entry.
  auto forced = lumo({"dl", "-y", "XsBXWt"});
  EXPECT_EQ(forced.status.code, 0) << forced.err;
  EXPECT_EQ(read_file(folder() / "Image.frag"), served->renderpass[0].code);
  auto replaced = vitrine::parse_json_shader(read_file(cache() / "XsBXWt.json"));
  ASSERT_TRUE(replaced) << replaced.error().joined();
  EXPECT_EQ(*replaced, *served);
}

// A record dl cannot unpack whole fails before the cache entry is written: two passes
// writing one file, names too long for the file system, an output folder that is a file.
TEST_F(ServiceE2E, DlOfARecordItCannotUnpackWritesNothing) {
  // A common pass and an image pass both named Image, which would write the same file.
  const std::string passes_one_file =
      R"({"ver":"0.1","info":{"id":"Dup1","date":"1400000000","viewed":0,"name":"Two Images","username":"u","description":"","likes":0,"published":3,"flags":0,"tags":[]},"renderpass":[)"
      R"({"inputs":[],"outputs":[],"code":"float shared_value = 1.0;","name":"Image","description":"","type":"common"},)"
      R"({"inputs":[],"outputs":[{"id":"4dfGRr","channel":0}],"code":"void mainImage(out vec4 c, in vec2 p) { c = vec4(shared_value); }","name":"Image","description":"","type":"image"}]})";
  write_file(tmp_ / "srv" / "Dup1.json", passes_one_file);
  // 300 bytes: "Long1-" plus this name is 306, over the 255-byte folder limit, and the name alone
  // is over the 250-byte pass limit.
  const std::string long_name(300, 'n');
  std::string named = record;
  // The first "XsBXWt" is info.id; replace returns the string, so the name can be swapped in the
  // same statement.
  named.replace(named.find("XsBXWt"), 6, "Long1").replace(named.find("My Cool Shader"), 14, long_name);
  write_file(tmp_ / "srv" / "Long1.json", named);
  std::string pass_named = record;
  // "\"Image\"" with its quotes is 7 characters and first occurs as the pass name, since the type
  // is lowercase "image".
  pass_named.replace(pass_named.find("XsBXWt"), 6, "Long2").replace(pass_named.find("\"Image\""), 7, "\"" + long_name + "\"");
  write_file(tmp_ / "srv" / "Long2.json", pass_named);
  config(std::nullopt);
  // A file named taken, so dl XsBXWt taken cannot make its output folder.
  write_file(work() / "taken", "a file where the output folder would be");

  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"dl", "Dup1"}, "Error: pass name `Image` is used twice\n"},
      {{"dl", "Long1"}, "Error: shader folder `Long1-" + long_name + "` is too long for a file name (at most 255 bytes)\n"},
      {{"dl", "Long2"}, "Error: pass name `" + long_name + "` is too long for a file name (at most 250 bytes)\n"},
      {{"dl", "XsBXWt", "taken"}, "Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    auto r = lumo(c.args);
    EXPECT_EQ(r.status.code, 1) << r.err;
    EXPECT_TRUE(has(r.err, c.error)) << r.err;
    // No "extracting" on stderr means each refusal came before extraction began.
    EXPECT_FALSE(has(r.err, "extracting")) << r.err;
    // The cache may be absent or empty, but no entry may remain.
    EXPECT_TRUE(!fs::exists(cache()) || names_in(cache()).empty()) << names_in(cache()).front();
  }
  // No extracted_shaders folder was created by any of the cases.
  EXPECT_EQ(names_in(work()), (std::vector<std::string>{"Lumatrope.ron", "taken"}));
}

TEST_F(ServiceE2E, RefusalsSendNothingAndWriteNothing) {
  config(std::nullopt);
  // A shader folder of a known shader, unpacked here without the service.
  std::string logs;
  log::set_capture(&logs);
  auto shader = *vitrine::parse_json_shader("[" + record + "]");
  // Extracted with the library directly, so the service logs no request for it.
  ASSERT_TRUE(asset::extract_shader(shader, work() / "extracted_shaders", false));
  // One whose id could not name a cache entry.
  shader.info.id = "Odd";
  ASSERT_TRUE(asset::extract_shader(shader, work() / "odd", false));
  log::set_capture(nullptr);
  std::string ron = read_file(work() / "odd" / "Odd-my_cool_shader" / "shader.ron");
  // "\"Odd\"" is five characters with its quotes and is replaced by the quoted id a.b.
  write_file(work() / "odd" / "Odd-my_cool_shader" / "shader.ron", ron.replace(ron.find("\"Odd\""), 5, "\"a.b\""));
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Each pair is the command and a part of its error; the ul of the known folder shows that the
  // missing login stops it, and the Odd folder is refused for its id.
  const Case cases[] = {
      {{"dl", "a.b"}, "invalid shader id/url or non-existent path: a.b"},
      {{"dl", "../x"}, "../x"},
      {{"dl", "http://127.0.0.1/view/a.b/"}, "a.b"},
      {{"-i", "a.b", "genproj", "proj"}, "a.b"},
      {{"-i", "http://127.0.0.1/view/..%2Fx", "genproj", "proj"}, "..%2Fx"},
      {{"ul", "extracted_shaders/XsBXWt-my_cool_shader"}, "missing `shadertoy_login` in config file"},
      {{"ul", "odd/Odd-my_cool_shader"}, "invalid shader id `a.b`"},
      {{"new", "My Shader"}, "missing `shadertoy_login` in config file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args[1]);
    auto r = lumo(c.args);
    EXPECT_EQ(r.status.code, 1) << r.err;
    EXPECT_TRUE(has(r.err, "Error: ")) << r.err;
    EXPECT_TRUE(has(r.err, c.error)) << r.err;
  }
  // None of the cases sent a request, wrote the cache or made the proj folder.
  EXPECT_EQ(service().requests(), none);
  EXPECT_FALSE(fs::exists(cache()));
  EXPECT_FALSE(fs::exists(work() / "proj"));
  // The known folder is still the only one under extracted_shaders.
  EXPECT_EQ(names_in(work() / "extracted_shaders"), std::vector<std::string>{"XsBXWt-my_cool_shader"});
}

TEST_F(ServiceE2E, OriginsAreSettingsOfTheEnvironment) {
  config(std::nullopt);
  // --help builds the page address from LUM_PAGE_ORIGIN.
  auto help = lumo({"--help"}, {{"LUM_PAGE_ORIGIN", "http://localhost:8"}});
  EXPECT_TRUE(has(help.out, "(http://localhost:8/view/<ID>)")) << help.out;
  // Plain http only on a loopback host, and an origin has no path.
  for (const std::string& bad : std::vector<std::string>{"http://example.com", service().origin() + "/shadertoy", "ftp://127.0.0.1"}) {
    // A remote host over http, an origin with a path, and an ftp scheme: each must stop dl with
    // exit status 1.
    auto r = lumo({"dl", "XsBXWt"}, {{"LUM_SERVICE_ORIGIN", bad}});
    EXPECT_EQ(r.status.code, 1) << bad;
    // The error names the variable and quotes the value it refused.
    EXPECT_TRUE(has(r.err, "LUM_SERVICE_ORIGIN\n    2: `" + bad + "` is not accepted as an origin")) << r.err;
  }
  EXPECT_EQ(service().requests(), none);
  EXPECT_FALSE(fs::exists(cache()));
}

TEST_F(ServiceE2E, UlSavesThenRefusesAnUnchangedFolderUntilForcedOrEdited) {
  config(password);
  // dl needs no login, so it runs before any ul.
  ASSERT_EQ(lumo({"dl", "XsBXWt"}).status.code, 0);
  service().clear_requests();

  // Right after dl the folder differs from the download in what a folder does not keep.
  auto first = lumo({"ul", "extracted_shaders/XsBXWt-my_cool_shader"});
  ASSERT_EQ(first.status.code, 0) << first.err;
  EXPECT_EQ(service().requests(), sign_in_and_save);
  EXPECT_TRUE(has(first.err, "[INFO ] loaded from cache: XsBXWt.json\n[INFO ] logging in...\n"
                             "[INFO ] saving shader on shadertoy...\n[INFO ] shader saved: " +
                                 service().origin() + "/view/XsBXWt\n[INFO ] cache asset: XsBXWt.json\n"))
      << first.err;
  // Neither the password nor the session string may appear on stdout or stderr.
  EXPECT_FALSE(has(first.out + first.err, "pw & more") || has(first.out + first.err, "s3ss10n"));

  service().clear_requests();
  auto second = lumo({"ul", "extracted_shaders/XsBXWt-my_cool_shader"});
  EXPECT_EQ(second.status.code, 1);
  EXPECT_TRUE(second.err.ends_with("Error: shader XsBXWt has no changes compared to cache. use -y to force upload\n"))
      << second.err;
  EXPECT_EQ(service().requests(), none);

  // --force skips the comparison with the cache and makes the full sign-in and save.
  auto forced = lumo({"ul", "--force", "extracted_shaders/XsBXWt-my_cool_shader"});
  EXPECT_EQ(forced.status.code, 0) << forced.err;
  EXPECT_EQ(service().requests(), sign_in_and_save);

  // An edit goes up, as large as real shaders are; a fresh download elsewhere brings it back.
  std::string edited = "void mainImage(out vec4 c, in vec2 p) { c = vec4(0.5); }\n";
  // 400 lines of 59 bytes each, about 23,600 bytes, after the code line.
  for (int i = 0; i < 400; ++i) edited += "// a line of notes, as long as many lines of real code are\n";
  write_file(folder() / "Image.frag", edited);
  auto edit = lumo({"ul", "extracted_shaders/XsBXWt-my_cool_shader"});
  EXPECT_EQ(edit.status.code, 0) << edit.err;
  // Downloading into another folder shows that the service now serves the edited code.
  auto back = lumo({"dl", "XsBXWt", "elsewhere"});
  EXPECT_EQ(back.status.code, 0) << back.err;
  EXPECT_EQ(read_file(work() / "elsewhere" / "XsBXWt-my_cool_shader" / "Image.frag"), edited);
}

TEST_F(ServiceE2E, UlWithALoginTheServiceRefusesKeepsTheCache) {
  // The service only accepts the password `password`, so signing in with "wrong" fails; dl still
  // works because it sends no login.
  config("wrong");
  ASSERT_EQ(lumo({"dl", "XsBXWt"}).status.code, 0);
  const std::string entry = read_file(cache() / "XsBXWt.json");
  // Changing the code keeps ul from stopping at the no-changes check, so it reaches the refused
  // sign-in.
  write_file(folder() / "Image.frag", "void mainImage(out vec4 c, in vec2 p) { c = vec4(0.0); }");
  auto r = lumo({"ul", "extracted_shaders/XsBXWt-my_cool_shader"});
  EXPECT_EQ(r.status.code, 1);
  EXPECT_TRUE(r.err.ends_with("Error: The shader could not be saved, either the name is empty or you might not be "
                              "logged in anymore.\n"))
      << r.err;
  // The cache entry is byte for byte what dl wrote.
  EXPECT_EQ(read_file(cache() / "XsBXWt.json"), entry);
}

TEST_F(ServiceE2E, UlThatCreatesACopyMovesFolderAndCacheToTheNewId) {
  config(password);
  ASSERT_EQ(lumo({"dl", "XsBXWt"}).status.code, 0);
  // A folder whose id the service does not know: saving it creates a shader.
  std::string ron = read_file(folder() / "shader.ron");
  // "\"XsBXWt\"" with its quotes is 8 characters; the folder then names an id the service lacks.
  ron.replace(ron.find("\"XsBXWt\""), 8, "\"Unkn0wn\"");
  write_file(folder() / "shader.ron", ron);
  service().clear_requests();

  auto r = lumo({"ul", "extracted_shaders/XsBXWt-my_cool_shader"});
  ASSERT_EQ(r.status.code, 0) << r.err;
  EXPECT_EQ(service().requests(), sign_in_and_save);
  EXPECT_TRUE(has(r.err, "[INFO ] shader created: " + service().origin() + "/view/NewAa0\n")) << r.err;
  // The folder's shader.ron now carries the id the service returned.
  EXPECT_EQ(asset::load_shader(folder(), false)->info.id, "NewAa0");
  auto cached = vitrine::parse_json_shader(read_file(cache() / "NewAa0.json"));
  ASSERT_TRUE(cached) << cached.error().joined();
  EXPECT_EQ(cached->info.id, "NewAa0");

  // The next upload of the unchanged folder is compared with that entry instead of creating another copy.
  service().clear_requests();
  auto again = lumo({"ul", "extracted_shaders/XsBXWt-my_cool_shader"});
  EXPECT_EQ(again.status.code, 1);
  EXPECT_TRUE(again.err.ends_with("Error: shader NewAa0 has no changes compared to cache. use -y to force upload\n"))
      << again.err;
  EXPECT_EQ(service().requests(), none);
}

// A folder made locally has no id ("-1"): the first upload creates the shader and gives
// folder and cache its id, the next one saves that shader.
TEST_F(ServiceE2E, UlOfALocalFolderCreatesThenUpdates) {
  config(password);
  // No id in the folder's metadata; only the name is given.
  write_file(work() / "loc" / "shader.ron", "#![enable(implicit_some)]\n(meta: (name: \"Local One\"))\n");
  write_file(work() / "loc" / "Image.frag", "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n");

  auto created = lumo({"ul", "loc"});
  ASSERT_EQ(created.status.code, 0) << created.err;
  EXPECT_EQ(service().requests(), sign_in_and_save);
  EXPECT_TRUE(has(created.err, "[INFO ] shader created: " + service().origin() + "/view/NewAa0\n")) << created.err;
  auto folder = asset::load_shader(work() / "loc", false);
  ASSERT_TRUE(folder) << folder.error().joined();
  EXPECT_EQ(folder->info.id, "NewAa0");
  EXPECT_EQ(folder->info.name, "Local One");
  // The cache holds only the new id's entry.
  EXPECT_EQ(names_in(cache()), std::vector<std::string>{"NewAa0.json"});

  const std::string edited = "void mainImage(out vec4 c, in vec2 p) { c = vec4(0.5); }\n";
  write_file(work() / "loc" / "Image.frag", edited);
  service().clear_requests();
  auto updated = lumo({"ul", "loc"});
  ASSERT_EQ(updated.status.code, 0) << updated.err;
  EXPECT_EQ(service().requests(), sign_in_and_save);
  EXPECT_TRUE(has(updated.err, "[INFO ] shader saved: " + service().origin() + "/view/NewAa0\n")) << updated.err;
  // Updating keeps that single entry rather than adding another.
  EXPECT_EQ(names_in(cache()), std::vector<std::string>{"NewAa0.json"});
  // The downloaded folder is named from the new id and the snaked name "Local One".
  auto back = lumo({"dl", "NewAa0", "elsewhere"});
  ASSERT_EQ(back.status.code, 0) << back.err;
  EXPECT_EQ(read_file(work() / "elsewhere" / "NewAa0-local_one" / "Image.frag"), edited);
}

TEST_F(ServiceE2E, NewCreatesDownloadsAndUnpacks) {
  config(password);
  auto r = lumo({"new", "My Shader"});
  ASSERT_EQ(r.status.code, 0) << r.err;
  // Sign-in, then two POST /shadertoy requests for the one new command.
  EXPECT_EQ(service().requests(), (Requests{"GET /signin", "POST /signin", "POST /shadertoy", "POST /shadertoy"}));
  EXPECT_TRUE(has(r.err, "[INFO ] logging in...\n[INFO ] creating new shader on shadertoy...\n"
                         "[INFO ] new shader created with id: NewAa0\n"))
      << r.err;
  EXPECT_TRUE(r.err.ends_with("run `lumo pkg \"extracted_shaders/NewAa0-my_shader\"`\n")) << r.err;
  const fs::path made = work() / "extracted_shaders" / "NewAa0-my_shader";
  auto shader = asset::load_shader(made, false);
  ASSERT_TRUE(shader) << shader.error().joined();
  EXPECT_EQ(shader->info.name, "My Shader");
  EXPECT_EQ(shader->info.description, "shader");
  ASSERT_EQ(shader->renderpass.size(), 1u);
  // The template's Image.frag is 294 bytes, the size checked for the template code in
  // service_commands_test.
  EXPECT_EQ(read_file(made / "Image.frag").size(), 294u);
  EXPECT_TRUE(read_file(made / "Image.frag").ends_with("    fragColor = vec4(col,1.0);\n}"));
  EXPECT_FALSE(fs::exists(cache()));  // new writes no cache entry

  // The new shader is on the service: it downloads like any other.
  auto dl = lumo({"dl", "NewAa0", "again"});
  EXPECT_EQ(dl.status.code, 0) << dl.err;
  EXPECT_EQ(read_file(work() / "again" / "NewAa0-my_shader" / "Image.frag"), read_file(made / "Image.frag"));
}

TEST_F(ServiceE2E, GenprojWritesAProjectTheReaderLoads) {
  config(std::nullopt);
  auto r = lumo({"-i", "XsBXWt", "genproj", "proj"});
  ASSERT_EQ(r.status.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // genproj fetches the shader once, without signing in.
  EXPECT_EQ(service().requests(), Requests{"POST /shadertoy"});
  EXPECT_FALSE(fs::exists(cache()));  // the cache is neither read nor written
  ProjectTemplateValues v;
  v.name = "my_cool_shader";
  v.input = "XsBXWt";
  const std::string text = read_file(work() / "proj" / "project.ron");
  EXPECT_EQ(text, project_template(v));

  auto project = read_project(work() / "proj" / "project.ron");
  ASSERT_TRUE(project) << project.error().joined();
  EXPECT_EQ(project->shaders, (std::map<std::string, std::string>{{"my_cool_shader", "XsBXWt"}}));
  EXPECT_TRUE(project->inputs.empty());
  ASSERT_EQ(project->chains.size(), 1u);
  EXPECT_EQ(project->chains[0].id, "main");
  EXPECT_TRUE(project->chains[0].inputs.empty());
  ASSERT_EQ(project->chains[0].layers.size(), 1u);
  EXPECT_EQ(project->chains[0].layers[0].fx, "my_cool_shader");
  // Without -r or --vr the project outputs chain main, not as a cubemap, at 30 fps and 1600x900.
  EXPECT_EQ(project->output, (ChainOutput{"main", false}));
  EXPECT_EQ(project->res, "1600x900");
  EXPECT_EQ(project->fps, 30);

  // An existing folder stays as it is unless -y; a shader the service lacks fails before it is touched.
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // An existing folder without -y, and an unknown id with -y; both must leave project.ron as it
  // was.
  const Case refused[] = {
      {{"-i", "XsBXWt", "genproj", "proj"}, "Error: project folder exists. use -y to overwrite\n"},
      {{"-i", "N0tThere", "genproj", "proj", "-y"}, "Error: fetch_shader(N0tThere)\n"},
  };
  for (const auto& c : refused) {
    auto e = lumo(c.args);
    EXPECT_EQ(e.status.code, 1);
    EXPECT_TRUE(has(e.err, c.error)) << e.err;
    EXPECT_EQ(read_file(work() / "proj" / "project.ron"), text);
  }
  write_file(work() / "proj" / "other.txt", "x");
  // A page address as -i, -r 60 and --vr, replacing the existing folder.
  auto forced = lumo({"-i", service().origin() + "/view/XsBXWt", "-r", "60", "--vr", "genproj", "proj", "-y"});
  EXPECT_EQ(forced.status.code, 0) << forced.err;
  EXPECT_FALSE(fs::exists(work() / "proj" / "other.txt"));
  auto vr = read_project(work() / "proj" / "project.ron");
  ASSERT_TRUE(vr) << vr.error().joined();
  // The shader's value in the project is the -i text as given, the full page address here.
  EXPECT_EQ(vr->shaders.at("my_cool_shader"), service().origin() + "/view/XsBXWt");
  EXPECT_EQ(vr->fps, 60);
  EXPECT_TRUE(vr->output.cubemap);
}

// The first "id" of a record text: its info.id in the service's layout.
std::string first_id(const std::string& json) {
  // Matches "id", optional spaces, a colon and a quoted value; the capture is the text between the
  // quotes.
  static const std::regex re(R"re("id"\s*:\s*"([^"]*)")re");
  std::smatch m;
  // No match gives an empty string, which the caller's ASSERT_FALSE(id.empty()) rejects.
  return std::regex_search(json, m, re) ? m[1].str() : std::string();
}

// Real exported records as download answers: each goes through `lumo dl` and `lumo pkg`
// and comes back with its passes intact, or fails as the library fails on it, cleanly.
TEST_F(ServiceE2E, RealRecordsDownloadAndPackBack) {
  const fs::path fixtures = test::fixtures_dir();
  // Skipped, not failed, when no fixture folder is found.
  if (fixtures.empty()) GTEST_SKIP() << "no shader fixtures at " << LUM_FIXTURES_DIR << "; this test needs them";
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(fixtures))
    if (e.path().extension() == ".json") files.push_back(e.path());
  std::ranges::sort(files);
  ASSERT_FALSE(files.empty());
  // Started on the fixtures before any lumo call, since lumo would otherwise start the service on
  // srv/.
  service(fixtures);
  config(std::nullopt);

  int round_trips = 0, refused = 0;
  std::string logs;
  // extract_shader's log lines go to a local string instead of the test output.
  log::set_capture(&logs);
  for (const auto& file : files) {
    const std::string text = read_file(file);
    const std::string id = first_id(text);
    SCOPED_TRACE(file.filename().string() + " " + id);
    ASSERT_FALSE(id.empty());
    // What the library makes of the record, as the oracle for the binary.
    auto original = vitrine::parse_json_shader("[" + text + "]");
    const fs::path reference = tmp_ / "reference";
    fs::remove_all(reference);
    // Unreadable records count as refused, the same as records the library will not unpack.
    Status unpacks = original ? asset::extract_shader(*original, reference, false) : Status(fail("unreadable"));

    auto dl = lumo({"dl", id});
    // Shader folders under extracted_shaders whose name starts with this id and a dash.
    auto folders = [&] {
      std::vector<fs::path> out;
      if (fs::exists(work() / "extracted_shaders"))
        for (const auto& e : fs::directory_iterator(work() / "extracted_shaders"))
          if (e.path().filename().string().starts_with(id + "-")) out.push_back(e.path());
      return out;
    };
    // A record the library refuses must make dl exit with status 1 and leave no folder behind.
    if (!unpacks) {
      ++refused;
      EXPECT_EQ(dl.status.code, 1) << dl.err;
      // A record that cannot be read also leaves no cache entry, and dl's error names fetch_shader
      // with the id.
      if (!original) {
        EXPECT_TRUE(has(dl.err, "Error: fetch_shader(" + id + ")\n")) << dl.err;
        EXPECT_FALSE(fs::exists(cache() / (id + ".json")));
      }
      EXPECT_TRUE(folders().empty()) << "a refused record left a shader folder behind";
      continue;
    }
    ASSERT_EQ(dl.status.code, 0) << dl.err;
    auto cached = vitrine::parse_json_shader(read_file(cache() / (id + ".json")));
    ASSERT_TRUE(cached) << cached.error().joined();
    EXPECT_EQ(*cached, *original);

    // The folder the hint names is the one pkg packs.
    static const std::regex hint("run `lumo pkg \"([^\"]+)\"`\n$");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(dl.err, m, hint)) << dl.err;
    const std::string packed_path = "packed/" + id + ".json";
    fs::create_directories(work() / "packed");
    auto pkg = lumo({"pkg", m[1].str(), packed_path});
    ASSERT_EQ(pkg.status.code, 0) << pkg.err;
    auto packed = vitrine::read_json_shader(read_file(work() / packed_path));
    ASSERT_TRUE(packed) << packed.error().joined();
    // The library's own unpacked folder loaded back is the expected result of pkg.
    auto expected = asset::load_shader(reference / asset::shader_file_stem(*original), false);
    ASSERT_TRUE(expected) << expected.error().joined();
    EXPECT_EQ(*packed, *expected);
    EXPECT_EQ(packed->info.id, original->info.id);
    EXPECT_EQ(packed->info.name, original->info.name);
    ASSERT_EQ(packed->renderpass.size(), original->renderpass.size());
    // Passes by kind: a folder names them by kind ("Buf A" comes back as "Buffer A").
    for (const auto& pass : original->renderpass) {
      auto kind = vitrine::pass_kind_of_render_pass(pass);
      ASSERT_TRUE(kind) << pass.name;
      auto it = std::ranges::find_if(packed->renderpass, [&](const vitrine::RenderPass& p) {
        auto k = vitrine::pass_kind_of_render_pass(p);
        return k && *k == *kind;
      });
      ASSERT_NE(it, packed->renderpass.end()) << pass.name;
      EXPECT_EQ(it->code, pass.code) << pass.name;
      EXPECT_EQ(it->params, pass.params) << pass.name;
    }
    ++round_trips;
  }
  log::set_capture(nullptr);
  // One request per record, since each dl sends one and pkg sends none.
  EXPECT_EQ(service().requests().size(), files.size());
  EXPECT_GT(round_trips, 0);
  // The count of round trips and refusals is printed for the log of the run.
  std::printf("real records: %d of %zu through dl and pkg, %d refused\n", round_trips, files.size(), refused);
}

}  // namespace
}  // namespace lum::cli
