#pragma once
// Names for output files: a suffix on the stem, and the first free numbered name.
#include <filesystem>
#include <string_view>

namespace lum {

// The path in the same folder whose file name is stem + suffix + "." + extension (the
// dot and extension only when the name has one; "name." keeps its empty extension).
// Stem and extension split at the last dot, so "archive.tar.gz" gives "archive.tar"
// and "gz", and ".mp4" gives an empty stem. Trailing "/" are ignored. A path without
// a file name (empty, a root, "." or "..") gets the suffix as a file name below it.
std::filesystem::path append_to_file_stem(const std::filesystem::path& path,
                                          std::string_view suffix);

// The wanted path when nothing exists there, else the first of "<stem> (1).<ext>",
// "<stem> (2).<ext>", ... at which nothing exists. Any failure to read an entry's
// status counts as free. Creates nothing.
std::filesystem::path free_file_path(const std::filesystem::path& wanted);

}  // namespace lum
