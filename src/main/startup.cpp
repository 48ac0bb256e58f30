#include "src/main/startup.hpp"

namespace lum {

Status start_run(cli::Args) { return fail("the run is not available yet"); }

}  // namespace lum
