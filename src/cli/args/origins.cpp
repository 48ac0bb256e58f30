#include "src/cli/args/origins.hpp"

#include "vitrine/origins.hpp"

namespace lum::cli {

// The validated setting of the service client (LUM_PAGE_ORIGIN, read once).
std::string page_origin() { return vitrine::page_origin(); }

}  // namespace lum::cli
