#pragma once
// Errors as values: a text plus a chain of causes, outermost first.
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace lum {

class Error {
 public:
  Error() : chain_{std::string()} {}
  explicit Error(std::string text) : chain_{std::move(text)} {}

  // Wraps this error in an outer context; the current text becomes the first cause.
  Error context(std::string outer) && {
    chain_.insert(chain_.begin(), std::move(outer));
    return std::move(*this);
  }
  Error context(std::string outer) const& { return Error(*this).context(std::move(outer)); }

  // Appends an innermost cause (for wrapping a low-level reason under a known text).
  Error caused_by(std::string inner) && {
    chain_.push_back(std::move(inner));
    return std::move(*this);
  }

  const std::string& text() const { return chain_.front(); }
  // Causes, from the nearest to the innermost.
  std::vector<std::string> causes() const { return {chain_.begin() + 1, chain_.end()}; }
  const std::vector<std::string>& chain() const { return chain_; }
  // "text: cause: cause" on one line.
  std::string joined(std::string_view sep = ": ") const;

 private:
  std::vector<std::string> chain_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error(std::move(text))); }

template <class... A>
std::unexpected<Error> failf(fmt::format_string<A...> f, A&&... a) {
  return std::unexpected(Error(fmt::format(f, std::forward<A>(a)...)));
}

// Adds an outer context to a failed result, passes success through.
template <class T>
std::expected<T, Error> with_context(std::expected<T, Error>&& r, std::string ctx) {
  if (!r) return std::unexpected(std::move(r).error().context(std::move(ctx)));
  return std::move(r);
}

// The top-level report: "Error: ..." with the cause list (exactly as the user sees it).
std::string format_error_report(const Error& e);

// Stops the process for a broken invariant or an unrecoverable run state.
[[noreturn]] void panic_with_error(const Error& e);
[[noreturn]] void panic(std::string_view text);

}  // namespace lum

// Early return on failure; evaluates to the value on success (g++ statement expression).
#define LUM_TRY(expr)                                                        \
  ({                                                                         \
    auto&& lum_try_r_ = (expr);                                              \
    if (!lum_try_r_) return std::unexpected(std::move(lum_try_r_).error()); \
    std::move(lum_try_r_).value();                                           \
  })

// As LUM_TRY, wrapping the error in a context text first.
#define LUM_TRY_CTX(expr, ctx)                                                              \
  ({                                                                                        \
    auto&& lum_try_r_ = (expr);                                                             \
    if (!lum_try_r_) return std::unexpected(std::move(lum_try_r_).error().context((ctx))); \
    std::move(lum_try_r_).value();                                                          \
  })
