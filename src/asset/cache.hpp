#pragma once
// The download cache: one flat folder holding shader records as "<id>.json" (the
// service's download answer) and the service's media files under their names.
// Entries are written to a temporary name and renamed into place, so an interrupted
// write never leaves a broken entry.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "src/util/error.hpp"
#include "vitrine/model.hpp"

namespace lum::asset {

using Fetcher = std::function<Result<std::string>()>;

// The cached bytes of `file_name` (logging "loaded from cache: ") unless `skip` is set or
// the file cannot be read; otherwise the fetcher's bytes, stored first ("cache asset: ").
Result<std::string> cached_fetch(const std::filesystem::path& cache_folder, std::string_view file_name, bool skip,
                                 const Fetcher& fetch);

// Logs "cache asset: <name>", creates the folder (a failure shows in the write) and
// writes the bytes through a temporary file. A failed write is the bare I/O error.
Status store_cache_entry(const std::filesystem::path& cache_folder, std::string_view file_name,
                         std::string_view bytes);

// The record of one shader from "<id>.json", downloaded when missing or when skipping
// (refetch, a rebuild, or a forced retry). The id must be letters and digits.
Result<vitrine::Shader> load_cached_shader(const std::filesystem::path& cache_folder, std::string_view id,
                                           bool refetch, bool first_build, bool force);

// "<id>.json" holding the record in the download-answer form (an array), pretty.
Status store_shader_entry(const std::filesystem::path& cache_folder, std::string_view id,
                          const vitrine::Shader& shader);

// A cache entry written beside its place under a temporary name. `commit` moves it into
// place; dropped before that, it is removed and an old entry stays as it was.
class StagedEntry {
 public:
  StagedEntry(std::filesystem::path staged, std::filesystem::path path);
  StagedEntry(StagedEntry&& other) noexcept;
  StagedEntry& operator=(StagedEntry&&) = delete;
  ~StagedEntry();
  // The rename into place; a failure is the bare I/O error.
  Status commit();

 private:
  std::filesystem::path staged_, path_;
};

// As store_shader_entry (logging "cache asset: " now), but the entry takes its place
// only on commit: a record is kept once what it was fetched for has succeeded.
Result<StagedEntry> stage_shader_entry(const std::filesystem::path& cache_folder, std::string_view id,
                                       const vitrine::Shader& shader);

// The cached record of an id, when there is a readable and valid one ("loaded from
// cache: " when the file was read); anything else means no cached copy, silently.
std::optional<vitrine::Shader> cached_shader_copy(const std::filesystem::path& cache_folder, std::string_view id);

}  // namespace lum::asset
