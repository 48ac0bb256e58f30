#pragma once
// Process-wide logger: records go to stderr as "[LEVEL] message"; each record
// has a target (module path) used only by the LUM_LOG filter.
//
// Usage: declare `constexpr std::string_view log_target = "lumatrope::asset::cache";`
// in the file (an anonymous namespace), then LUM_INFO("cache asset: {}", name).
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace lum::log {

enum class Level { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

struct Directive {
  std::string module;  // empty: the default for every target
  Level level;
};

// Parsed LUM_LOG text: comma-separated "level", "module=level" or "module" (= trace).
// The directive with the longest module prefix matching a target wins; without one,
// errors only.
class Filter {
 public:
  static Filter parse(std::string_view directives);
  bool enabled(Level level, std::string_view target) const;
  Level level_for(std::string_view target) const;
  Level max_level() const;

 private:
  std::vector<Directive> directives_;
};

enum class ColorStyle { Auto, Always, Never };
ColorStyle parse_style(std::string_view text);

// Sets LUM_LOG to "info" when unset, then installs the logger from LUM_LOG and LUM_LOG_STYLE.
void init_logging();

// Formats one record as written (without colour): "[INFO ] msg\n", continuation lines indented.
std::string format_record(Level level, std::string_view msg, bool color);

bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string_view msg);

// Captures records into a string instead of stderr (tests); empty string_view ends capture.
void set_capture(std::string* sink);

}  // namespace lum::log

#define LUM_LOG_AT(lvl, ...)                                                  \
  do {                                                                        \
    if (::lum::log::enabled((lvl), log_target))                               \
      ::lum::log::write((lvl), log_target, ::fmt::format(__VA_ARGS__));       \
  } while (0)
#define LUM_ERROR(...) LUM_LOG_AT(::lum::log::Level::Error, __VA_ARGS__)
#define LUM_WARN(...) LUM_LOG_AT(::lum::log::Level::Warn, __VA_ARGS__)
#define LUM_INFO(...) LUM_LOG_AT(::lum::log::Level::Info, __VA_ARGS__)
#define LUM_DEBUG(...) LUM_LOG_AT(::lum::log::Level::Debug, __VA_ARGS__)
#define LUM_TRACE(...) LUM_LOG_AT(::lum::log::Level::Trace, __VA_ARGS__)
