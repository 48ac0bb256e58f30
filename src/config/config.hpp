#pragma once
// The user configuration, read from Lumatrope.ron.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "src/util/error.hpp"

namespace lum {

// The service login. The password is only ever sent at sign-in: never log or print it.
struct LoginCredentials {
  std::string username;
  std::string password;
  bool operator==(const LoginCredentials&) const = default;
};

struct Config {
  std::filesystem::path cache_folder;  // default: persistent_path(".cache")
  std::string res = "1600x900";
  float shader_scale = 1.f;
  std::map<std::string, std::string> shaders;
  std::optional<std::filesystem::path> project;
  std::optional<LoginCredentials> shadertoy_login;
  bool operator==(const Config&) const = default;
};

// Every field at its default. Creates the per-user data folder (not ".cache").
Config default_config();

// Reads the text of a config file; fields it leaves out take their defaults.
Result<Config> parse_config(std::string_view text);

// Where the config file is looked for when no --cfg path is given.
struct ConfigLookup {
  std::optional<std::filesystem::path> cwd;  // absent: neither folder tree is searched
  std::filesystem::path exe_dir;
};
// The real working folder (when it can be read) and the executable's folder.
ConfigLookup default_config_lookup();

// "Lumatrope.ron" in cwd and its ancestors, then in exe_dir and its ancestors (both
// only with a cwd), then in the per-user data folder; nothing when none has it.
std::optional<std::filesystem::path> find_config_file(const ConfigLookup& lookup);

// The config from the --cfg path (used as given), else from the file that
// find_config_file finds, else the defaults. Errors are returned unchanged.
Result<Config> load_config(const std::optional<std::filesystem::path>& cfg);
Result<Config> load_config(const std::optional<std::filesystem::path>& cfg, const ConfigLookup& lookup);

}  // namespace lum
