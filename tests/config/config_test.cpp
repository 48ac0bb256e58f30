/*
 * Checks how the config is read. parse_config turns RON text into a Config or a positioned error,
 * and load_config reads a file, including UTF-16 and UTF-8 with a byte-order mark. Readers refuse
 * paths that are no regular text file, and ConfigLookup searches for Lumatrope.ron in a fixed
 * order when no path is given. A warning appears when a readable file holds a login. The tests use
 * the Isolated fixture's dir_, log_ and data_dir(), and ConfigLookupTree builds a small folder
 * tree on top of it.
 */
#include "src/config/config.hpp"

#include <sys/stat.h>

#include <functional>

#include "corrow/folders.hpp"
#include "src/config/project.hpp"
#include "src/config/window_pos.hpp"
#include "tests/config/isolated.hpp"
#include "tests/support/unreadable_files.hpp"

namespace lum {
namespace {

namespace fs = std::filesystem;
using test::write_file;

using ConfigFile = test::Isolated;

TEST_F(ConfigFile, ReadsFieldsAndRefusesWhatTheRecordDoesNotHold) {
  const Config defaults = default_config();
  // The default cache folder lies under data_dir() and is only computed. The check that follows
  // shows that it is not created.
  EXPECT_EQ(defaults.cache_folder, data_dir() / ".cache");
  EXPECT_FALSE(fs::exists(defaults.cache_folder));  // computed, not created
  EXPECT_EQ(defaults.res, "1600x900");
  EXPECT_EQ(defaults.shader_scale, 1.f);

  // When want is set, it edits a copy of the defaults into the expected Config. Otherwise the
  // joined error text must equal error.
  struct Case {
    std::string_view text;
    std::function<void(Config&)> want;  // applied to the defaults; empty when an error is wanted
    std::string_view error = "";
  };
  // Several rules show in the rows: duplicate map keys keep the last value ("a" ends as "3"),
  // while a duplicate struct field is refused. A trailing comma is fine. With implicit_some a bare
  // string is taken as Some, and Some(...) is then refused. Positions are 1-based line:column.
  // shader_scale is checked after parsing, so its errors carry no position.
  const Case cases[] = {
      {"()", [](Config&) {}},
      {"Config()", [](Config&) {}},
      {"// nothing but\n( /* defaults */ ) // here\n", [](Config&) {}},
      {R"((res: "hd"))", [](Config& c) { c.res = "hd"; }},
      {R"((res: "hd",))", [](Config& c) { c.res = "hd"; }},
      {"(shader_scale: 2)", [](Config& c) { c.shader_scale = 2.f; }},
      {"(shader_scale: 0.5)", [](Config& c) { c.shader_scale = 0.5f; }},
      {R"((cache_folder: r"D:\cache"))", [](Config& c) { c.cache_folder = R"(D:\cache)"; }},
      {R"((shaders: {"a": "1", "b": "https://x/view/2", "a": "3"}))",
       [](Config& c) { c.shaders = {{"a", "3"}, {"b", "https://x/view/2"}}; }},
      {R"((project: Some("p.ron")))", [](Config& c) { c.project = "p.ron"; }},
      {R"((project: None))", [](Config&) {}},
      {"#![enable(implicit_some)]\n(project: \"p.ron\")", [](Config& c) { c.project = "p.ron"; }},
      {"#![enable(implicit_some)]\n(project: None)", [](Config&) {}},
      {R"(Config(shadertoy_login: Some(LoginCredentials(password: "p", username: "u"))))",
       [](Config& c) { c.shadertoy_login = LoginCredentials{"u", "p"}; }},
      {"#![enable(implicit_some, unwrap_newtypes)] (shadertoy_login: (username: \"u\", password: \"p\"))",
       [](Config& c) { c.shadertoy_login = LoginCredentials{"u", "p"}; }},
      // errors
      {"", {}, "1:1: Expected struct"},
      {"   \n", {}, "2:1: Expected struct"},
      {"Cfg()", {}, "1:1: Expected struct name `Config`, found `Cfg`"},
      {"(res \"hd\")", {}, "1:6: Expected colon"},
      {"(res: \"hd\" shader_scale: 1)", {}, "1:12: Expected end of struct"},
      {"(\"res\": \"hd\")", {}, "1:2: Expected identifier"},
      {"(res: hd)", {}, "1:7: Expected string"},
      {"(res: \"hd\"", {}, "1:11: Unexpected end of file"},
      {"(shader_scale: \"2\")", {}, "1:16: Expected float"},
      {"(shader_scale: 0)", {}, "invalid `shader_scale` 0: it must be a finite number greater than 0"},
      {"(shader_scale: NaN)", {}, "invalid `shader_scale` nan: it must be a finite number greater than 0"},
      {"(shaders: [])", {}, "1:11: Expected map"},
      {"(shaders: {\"a\": \"1\" \"b\": \"2\"})", {}, "1:21: Expected end of map"},
      {"(shaders: {\"a\": 1})", {}, "1:17: Expected string"},
      {"(project: \"p.ron\")", {}, "1:11: Expected option"},
      {"#![enable(implicit_some)]\n(project: Some(\"p.ron\"))", {}, "2:11: Expected string"},
      {"(project: Some(\"p.ron\" x))", {}, "1:24: Expected end of option"},
      {"(shadertoy_login: Some([]))", {}, "1:24: Expected struct"},
      {"(shadertoy_login: Some((username: \"u\")))", {}, "missing field `password`"},
      {"(shadertoy_login: Some((password: \"p\")))", {}, "missing field `username`"},
      {"(shadertoy_login: Some((user: \"u\")))", {}, "unknown field `user`, expected `username` or `password`"},
      {"(resolution: \"hd\")", {},
       "unknown field `resolution`, expected one of `cache_folder`, `res`, `shader_scale`, `shaders`, `project`, "
       "`shadertoy_login`"},
      {"(res: \"hd\", res: \"sd\")", {}, "duplicate field `res`"},
      {"() ()", {}, "1:4: Non-whitespace trailing characters"},
      {"(res: \"hd\")\n// ok\nx", {}, "3:1: Non-whitespace trailing characters"},
      {"#![enable(implicit_sum)] ()", {}, "1:11: No such RON extension"},
  };
  for (const auto& c : cases) {
    const auto got = parse_config(c.text);
    if (c.want) {
      ASSERT_TRUE(got) << c.text << " -> " << got.error().text();
      Config want = defaults;
      c.want(want);
      EXPECT_EQ(*got, want) << c.text;
    } else {
      // An unexpected success compares as "ok" against the wanted error, so it fails with both
      // texts shown.
      EXPECT_EQ(got ? "ok" : got.error().joined(), c.error) << c.text;
    }
  }
  // Parsing text alone must write nothing to the log.
  EXPECT_TRUE(log_.empty()) << log_;
}

// The UTF-16 files are built from the UTF-8 text one byte per unit. This works because é is C3 A9
// in UTF-8 and the single unit U+00E9 in UTF-16, so C3 is skipped and A9 becomes E9. All three
// byte-order marks must yield the same UTF-8 value.
TEST_F(ConfigFile, Utf16WithByteOrderMarkReadsLikeUtf8) {
  const std::string text = "(res: \"h\xC3\xA9\", project: Some(\"p.ron\"))";
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  for (char c : text) {
    // ASCII and é (U+00E9) only: one UTF-16 unit each.
    if (c == '\xC3') continue;
    const char unit = c == '\xA9' ? '\xE9' : c;
    le += unit;
    le += '\0';
    be += '\0';
    be += unit;
  }
  write_file(dir_ / "le.ron", le);
  write_file(dir_ / "be.ron", be);
  write_file(dir_ / "bom8.ron", "\xEF\xBB\xBF" + text);
  for (const char* name : {"le.ron", "be.ron", "bom8.ron"}) {
    const auto c = load_config(dir_ / name);
    ASSERT_TRUE(c) << name << ": " << c.error().text();
    EXPECT_EQ(c->res, "h\xC3\xA9") << name;
    EXPECT_EQ(c->project, fs::path("p.ron")) << name;
  }
}

// The config, project and window files are read only when regular and within the
// bound; anything else is refused at once, naming the path.
TEST_F(ConfigFile, ReadersRefuseWhatIsNoTextFile) {
  // Each kind of unreadable path is planted at all three files. The config reader returns the
  // unreadable error alone. The project reader puts it under its syntax message. The window reader
  // returns position {0, 0} instead of failing.
  for (const auto kind : test::unreadable_kinds) {
    SCOPED_TRACE(test::name_of(kind));
    const fs::path config = dir_ / "cfg.ron", project = dir_ / "project.ron", window = dir_ / "window.ron";
    for (const auto& path : {config, project, window}) test::plant_unreadable(kind, path);
    auto c = load_config(config);
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().joined(), test::unreadable_error(kind, config));
    auto p = load_project(project, false);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().chain(), (std::vector<std::string>{"loading project file failed. ensure that it's valid RON "
                                                           "syntax",
                                                           test::unreadable_error(kind, project)}));
    EXPECT_EQ(read_window_pos(window), (WindowPos{0, 0}));
  }
}

// The lookup over a tree: work/a/b is the working folder, bin/x the executable's.
class ConfigLookupTree : public test::Isolated {
 protected:
  void SetUp() override {
    Isolated::SetUp();
    // A Lumatrope.ron above the temporary folder would be found by every search.
    if (corrow::find_file_in_ancestors(dir_.path(), "Lumatrope.ron"))
      GTEST_SKIP() << "a Lumatrope.ron lies in an ancestor of " << dir_.path();
    // Both folder chains are created, so the lookup walks real folders.
    fs::create_directories(cwd_);
    fs::create_directories(exe_);
  }
  // A given path bypasses the search. Without one, the lookup starts from cwd_ and exe_.
  Result<Config> load(std::optional<fs::path> cfg = {}) { return load_config(cfg, ConfigLookup{cwd_, exe_}); }
  const fs::path cwd_ = dir_ / "work" / "a" / "b";
  const fs::path exe_ = dir_ / "bin" / "x";
};

TEST_F(ConfigLookupTree, NoFileAnywhereGivesDefaultsSilently) {
  // With no file anywhere, the defaults come back and nothing is logged.
  const auto c = load();
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, default_config());
  EXPECT_EQ(log_, "");
}

// The order checked here is the working folder and its ancestors first, then the executable's
// folder and its ancestors, then data_dir(). The chosen file is logged.
TEST_F(ConfigLookupTree, WorkingFolderTreeWinsOverExecutableAndUserFolder) {
  write_file(dir_ / "work" / "a" / "Lumatrope.ron", R"((res: "cwd-parent"))");
  write_file(dir_ / "bin" / "x" / "Lumatrope.ron", R"((res: "exe"))");
  write_file(data_dir() / "Lumatrope.ron", R"((res: "user"))");
  EXPECT_EQ(load()->res, "cwd-parent");
  EXPECT_EQ(log_, "[INFO ] load config file: " + (dir_ / "work" / "a" / "Lumatrope.ron").string() + "\n");

  fs::remove(dir_ / "work" / "a" / "Lumatrope.ron");
  EXPECT_EQ(load()->res, "exe");
  fs::remove(dir_ / "bin" / "x" / "Lumatrope.ron");
  write_file(dir_ / "bin" / "Lumatrope.ron", R"((res: "exe-parent"))");
  EXPECT_EQ(load()->res, "exe-parent");
  fs::remove(dir_ / "bin" / "Lumatrope.ron");
  EXPECT_EQ(load()->res, "user");
}

TEST_F(ConfigLookupTree, WithoutAWorkingFolderOnlyTheUserFolderIsTried) {
  write_file(cwd_ / "Lumatrope.ron", R"((res: "cwd"))");
  write_file(exe_ / "Lumatrope.ron", R"((res: "exe"))");
  // Without a working folder, the file in exe_ is not used either. Only the user folder counts,
  // and the defaults apply until a file appears there.
  EXPECT_EQ(load_config(std::nullopt, ConfigLookup{std::nullopt, exe_})->res, "1600x900");
  write_file(data_dir() / "Lumatrope.ron", R"((res: "user"))");
  EXPECT_EQ(load_config(std::nullopt, ConfigLookup{std::nullopt, exe_})->res, "user");
}

TEST_F(ConfigLookupTree, GivenPathIsUsedAsIs) {
  write_file(cwd_ / "Lumatrope.ron", R"((res: "cwd"))");
  write_file(dir_ / "mine.ron", R"((res: "mine"))");
  // A given path wins over the Lumatrope.ron in the working folder.
  EXPECT_EQ(load(dir_ / "mine.ron")->res, "mine");

  // A missing given path is logged before reading and yields the system's error text.
  const auto missing = load(dir_ / "missing.ron");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().joined(), "No such file or directory");
  EXPECT_NE(log_.find("load config file: " + (dir_ / "missing.ron").string()), std::string::npos);
}

TEST_F(ConfigLookupTree, AFolderOfThatNameIsFoundAndFailsToRead) {
  // A folder named Lumatrope.ron is found by the search and is not skipped. Reading it then fails
  // with "Is a directory".
  fs::create_directories(cwd_ / "Lumatrope.ron");
  const auto c = load();
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().text(), "Is a directory");
}

TEST_F(ConfigLookupTree, SyntaxErrorsAreReturnedUnchanged) {
  write_file(cwd_ / "Lumatrope.ron", "(res: \"hd\"\n junk)");
  const auto c = load();
  ASSERT_FALSE(c);
  // Config syntax errors come back as a single error with no wrapping context, unlike project
  // errors.
  EXPECT_EQ(c.error().chain(), std::vector<std::string>{"2:2: Expected end of struct"});
}

TEST_F(ConfigLookupTree, ReadableLoginWarnsWithoutShowingThePassword) {
  const fs::path file = cwd_ / "Lumatrope.ron";
  // With mode 0644 and a login in the file, a warning names the file but never the password. Mode
  // 0600 gives no warning, and neither does a 0644 file without a login.
  write_file(file, R"((shadertoy_login: Some((username: "me", password: "s3cr3t-pw"))))");
  ::chmod(file.c_str(), 0644);
  ASSERT_TRUE(load());
  EXPECT_NE(log_.find("[WARN ] config file " + file.string() + " holds the shadertoy login"), std::string::npos)
      << log_;
  EXPECT_EQ(log_.find("s3cr3t-pw"), std::string::npos);

  log_.clear();
  ::chmod(file.c_str(), 0600);
  ASSERT_TRUE(load());
  EXPECT_EQ(log_.find("WARN"), std::string::npos) << log_;

  // Without a login, a readable file is no concern.
  log_.clear();
  write_file(file, R"((res: "hd"))");
  ::chmod(file.c_str(), 0644);
  ASSERT_TRUE(load());
  EXPECT_EQ(log_.find("WARN"), std::string::npos) << log_;
}

}  // namespace
}  // namespace lum
