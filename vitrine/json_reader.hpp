#pragma once
// Reading shader records from JSON: the service's download answer and shader files.
#include <cstddef>
#include <span>
#include <string_view>

#include "src/util/error.hpp"
#include "vitrine/model.hpp"

namespace lum::vitrine {

// Bytes for the streaming reader. `read` fills at most `buf.size()` bytes and
// returns how many it gave; 0 means the end.
class JsonSource {
 public:
  virtual ~JsonSource() = default;
  virtual Result<std::size_t> read(std::span<char> buf) = 0;
};

// The download answer: a JSON array holding exactly one shader record.
Result<Shader> parse_json_shader(std::string_view body);

// One shader record (an object, or its array form) followed by nothing but white space.
// Errors are the reader's own, positioned " at line L column C".
Result<Shader> read_json_shader(JsonSource& source);
Result<Shader> read_json_shader(std::string_view text);

// Nesting deeper than this is refused.
inline constexpr int json_depth_limit = 128;

}  // namespace lum::vitrine
