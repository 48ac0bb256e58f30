#pragma once
// SPIR-V passes: a fragment module given as "base64:<module>", with the entry point
// main_fs, drawn with the built-in vertex module.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "src/util/error.hpp"

namespace lum::vfx {

inline constexpr std::string_view spirv_entry_point = "main_fs";

// fixed_vertex_shader as a SPIR-V module for OpenGL.
std::span<const uint32_t> builtin_vertex_module();

// What the text listing of spirv-dis tells about a module.
struct SpirvListing {
  std::vector<std::string> fragment_entry_points;
  // Names of uniform variables with their locations: drivers may report no names for
  // SPIR-V uniforms, so they are set by location.
  std::vector<std::pair<std::string, int>> uniform_locations;
};
SpirvListing parse_spirv_listing(std::string_view listing);

// Runs spirv-dis over the module. Errors: start failure, exit status, non-UTF-8 text.
Result<std::string> disassemble_spirv(std::span<const std::byte> module);
// Runs spirv-val (OpenGL 4.5 rules); an invalid module is an error with its findings.
Status validate_spirv(std::span<const std::byte> module);

}  // namespace lum::vfx
