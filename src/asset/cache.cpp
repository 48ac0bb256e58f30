/*
 * Keeps fetched bytes and shader records as files in one cache folder: cached_fetch reads a file
 * there or calls the fetcher and stores its answer, and the shader functions wrap it with id
 * checks, UTF-8 decoding and JSON parsing. StagedEntry holds a record written under a temporary
 * name until commit renames it onto the entry; its destructor deletes an uncommitted file.
 * cached_shader_copy reads a record without ever fetching, turning any failure into no value.
 */
#include "src/asset/cache.hpp"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "src/util/log.hpp"
#include "src/util/replace_file.hpp"
#include "vitrine/api.hpp"
#include "vitrine/ids.hpp"
#include "vitrine/json_reader.hpp"
#include "vitrine/json_writer.hpp"

namespace lum::asset {
namespace {

constexpr std::string_view log_target = "lumatrope::asset::cache";
namespace fs = std::filesystem;

// Gives nothing for a missing or non-regular path, an open failure or a read error, so callers
// treat each of these as a cache miss.
std::optional<std::string> read_whole(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  std::ifstream f(p, std::ios::binary);
  if (!f) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

Status store_cache_entry(const fs::path& cache_folder, std::string_view file_name, std::string_view bytes) {
  LUM_INFO("cache asset: {}", file_name);
  std::error_code ec;
  fs::create_directories(cache_folder, ec);  // a failure shows in the write
  return replace_file(cache_folder / file_name, bytes);
}

Result<std::string> cached_fetch(const fs::path& cache_folder, std::string_view file_name, bool skip,
                                 const Fetcher& fetch) {
  if (!skip) {
    if (auto bytes = read_whole(cache_folder / file_name)) {
      LUM_INFO("loaded from cache: {}", file_name);
      return std::move(*bytes);
    }
  }
  auto bytes = LUM_TRY(fetch());
  // A failed store fails the whole fetch even though the bytes were already downloaded.
  LUM_TRY(store_cache_entry(cache_folder, file_name, bytes));
  return bytes;
}

Result<vitrine::Shader> load_cached_shader(const fs::path& cache_folder, std::string_view id, bool refetch,
                                           bool first_build, bool force) {
  LUM_TRY(vitrine::check_shader_id(id));
  std::string name = std::string(id) + ".json";
  // Only a first build without refetch or force reads the cached file; for example first_build
  // true, refetch false, force false gives skip false, and any other combination downloads.
  bool skip = refetch || !first_build || force;
  auto bytes = LUM_TRY(cached_fetch(cache_folder, name, skip, [&] { return vitrine::fetch_json_shader(id); }));
  auto text = LUM_TRY(vitrine::utf8_body(std::move(bytes)));
  return with_context(vitrine::parse_json_shader(text), fmt::format("parse_json_shader: {}", id));
}

Status store_shader_entry(const fs::path& cache_folder, std::string_view id, const vitrine::Shader& shader) {
  LUM_TRY(vitrine::check_shader_id(id));
  return store_cache_entry(cache_folder, std::string(id) + ".json", vitrine::shader_list_to_json_pretty(shader));
}

StagedEntry::StagedEntry(fs::path staged, fs::path path) : staged_(std::move(staged)), path_(std::move(path)) {}

// Emptying the source's staged path keeps the moved-from destructor from deleting the file this
// object now owns.
StagedEntry::StagedEntry(StagedEntry&& other) noexcept
    : staged_(std::exchange(other.staged_, {})), path_(std::move(other.path_)) {}

StagedEntry::~StagedEntry() {
  std::error_code ignored;
  // An empty path marks a committed or moved-from entry, which has nothing to remove.
  if (!staged_.empty()) fs::remove(staged_, ignored);
}

Status StagedEntry::commit() {
  std::error_code ec;
  fs::rename(staged_, path_, ec);
  if (ec) return fail(ec.message());  // the destructor removes the staged file
  // Clearing marks the entry committed, so the destructor attempts no removal.
  staged_.clear();
  return {};
}

Result<StagedEntry> stage_shader_entry(const fs::path& cache_folder, std::string_view id, const vitrine::Shader& shader) {
  LUM_TRY(vitrine::check_shader_id(id));
  const std::string name = std::string(id) + ".json";
  LUM_INFO("cache asset: {}", name);
  std::error_code ec;
  fs::create_directories(cache_folder, ec);  // a failure shows in the write
  // A short name of our own: it fits wherever the entry's does, and no reader looks it up.
  static std::atomic<unsigned> counter{0};
  // Process id plus an atomic per-process counter keeps stagings from different threads or
  // processes off one name.
  fs::path staged = cache_folder / fmt::format(".staged.{}.{}", ::getpid(), counter++);
  LUM_TRY(replace_file(staged, vitrine::shader_list_to_json_pretty(shader)));
  return StagedEntry(std::move(staged), cache_folder / name);
}

std::optional<vitrine::Shader> cached_shader_copy(const fs::path& cache_folder, std::string_view id) {
  if (!vitrine::is_shader_id(id)) return std::nullopt;
  std::string name = std::string(id) + ".json";
  auto bytes = read_whole(cache_folder / name);
  if (!bytes) return std::nullopt;
  LUM_INFO("loaded from cache: {}", name);
  auto text = vitrine::utf8_body(std::move(*bytes));
  if (!text) return std::nullopt;
  auto shader = vitrine::parse_json_shader(*text);
  if (!shader) return std::nullopt;
  return std::move(*shader);
}

}  // namespace lum::asset
