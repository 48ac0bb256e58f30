/*
 * Finds, reads and checks the user configuration. load_config takes the --cfg path, or else asks
 * find_config_file, which searches the working folder's ancestors, then the executable folder's
 * ancestors, then the per-user data folder. When no file is found, the result is default_config.
 * parse_config reads the RON record through ron::Reader, whose read_struct calls back with each
 * field's index in config_fields, then refuses a bad shader_scale and fills in a cache folder the
 * file left out. When the loaded file carries a login, its group and other read permissions are
 * checked afterwards.
 */
#include "src/config/config.hpp"

#include <sys/stat.h>

#include <cmath>

#include "corrow/folders.hpp"
#include "src/util/log.hpp"
#include "src/util/ron/reader.hpp"
#include "src/util/text_decode.hpp"

namespace lum {

namespace {

constexpr std::string_view log_target = "lumatrope";
constexpr std::string_view config_file_name = "Lumatrope.ron";

// Each name's index is its case number in parse_config's callback, and seen[0] is read as
// cache_folder, so reordering this list means changing both.
constexpr std::string_view config_fields[] = {"cache_folder", "res",     "shader_scale",
                                              "shaders",      "project", "shadertoy_login"};
constexpr std::string_view login_fields[] = {"username", "password"};

// Both fields are required: seen holds one flag per name, so a record giving only username fails
// with the missing-field error for password.
Result<LoginCredentials> read_login(ron::Reader& r) {
  LoginCredentials login;
  const auto seen = LUM_TRY(r.read_struct("LoginCredentials", login_fields, [&](std::size_t i) -> Status {
    (i == 0 ? login.username : login.password) = LUM_TRY(r.read_string());
    return {};
  }));
  for (std::size_t i = 0; i < seen.size(); ++i)
    if (!seen[i]) return std::unexpected(ron::missing_field(login_fields[i]));
  return login;
}

// A login in a file that others can read is a leaked password.
void warn_if_login_readable(const std::filesystem::path& path) {
  struct stat st {};
  // When the file cannot be stat'ed, no warning is given and loading goes on.
  if (::stat(path.c_str(), &st) != 0) return;
  // Any group or other read bit triggers the warning: mode 0644 does, 0600 does not.
  if (st.st_mode & (S_IRGRP | S_IROTH))
    LUM_WARN("config file {} holds the shadertoy login and can be read by other users; make it private (chmod 600)",
             path.string());
}

}  // namespace

Config default_config() {
  Config c;
  c.cache_folder = corrow::persistent_path(".cache");
  return c;
}

Result<Config> parse_config(std::string_view text) {
  ron::Reader r = LUM_TRY(ron::Reader::open(text));
  // Read into a record without defaults first: the default cache folder is computed
  // (and the data folder created) only once the file has been read.
  Config c;
  const auto seen = LUM_TRY(r.read_struct("Config", config_fields, [&](std::size_t i) -> Status {
    switch (i) {
      case 0: c.cache_folder = LUM_TRY(r.read_string()); break;
      case 1: c.res = LUM_TRY(r.read_string()); break;
      case 2: c.shader_scale = LUM_TRY(r.read_f32()); break;
      case 3: return r.read_string_map(c.shaders);
      case 4: {
        std::string project;
        if (LUM_TRY(r.read_option([&]() -> Status {
              project = LUM_TRY(r.read_string());
              return {};
            })))
          c.project = std::move(project);
        break;
      }
      case 5: {
        LoginCredentials login;
        if (LUM_TRY(r.read_option([&]() -> Status {
              login = LUM_TRY(read_login(r));
              return {};
            })))
          c.shadertoy_login = std::move(login);
        break;
      }
    }
    return {};
  }));
  LUM_TRY(r.finish());
  // The negated form also refuses NaN; a file without the field keeps the default 1, which passes.
  if (!std::isfinite(c.shader_scale) || c.shader_scale <= 0.f)
    return failf("invalid `shader_scale` {}: it must be a finite number greater than 0", c.shader_scale);
  // The defaults are built even when the file gives every field (this creates the data folder).
  Config defaults = default_config();
  // Only the cache folder is filled from the defaults here; the other missing fields already hold
  // Config's member defaults.
  if (!seen[0]) c.cache_folder = std::move(defaults.cache_folder);
  return c;
}

ConfigLookup default_config_lookup() {
  ConfigLookup l;
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  // When the working folder cannot be read, exe_dir stays empty too, so find_config_file goes
  // straight to the per-user folder.
  if (!ec) {
    l.cwd = std::move(cwd);
    l.exe_dir = corrow::exe_dir();
  }
  return l;
}

std::optional<std::filesystem::path> find_config_file(const ConfigLookup& lookup) {
  if (lookup.cwd) {
    if (auto p = corrow::find_file_in_ancestors(*lookup.cwd, config_file_name)) return *p;
    if (auto p = corrow::find_file_in_ancestors(lookup.exe_dir, config_file_name)) return *p;
  }
  auto user = corrow::persistent_path(config_file_name);
  std::error_code ec;
  // symlink_status counts a link at that name even when its target is gone; a status error makes
  // exists false.
  if (std::filesystem::exists(std::filesystem::symlink_status(user, ec))) return user;
  return std::nullopt;
}

Result<Config> load_config(const std::optional<std::filesystem::path>& cfg) {
  // A given path skips the search, so the working folder is never read for it.
  if (cfg) return load_config(cfg, ConfigLookup{});
  return load_config(cfg, default_config_lookup());
}

Result<Config> load_config(const std::optional<std::filesystem::path>& cfg, const ConfigLookup& lookup) {
  const auto path = cfg ? cfg : find_config_file(lookup);
  if (!path) return default_config();
  LUM_INFO("load config file: {}", path->string());
  const std::string text = LUM_TRY(read_text_file(*path));
  Config c = LUM_TRY(parse_config(text));
  if (c.shadertoy_login) warn_if_login_readable(*path);
  return c;
}

}  // namespace lum
