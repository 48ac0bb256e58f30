#pragma once
// The render road: rec, fin and the plain run, from the tool checks to the hand-over to the run.
#include "src/cli/args/args.hpp"
#include "src/util/error.hpp"

namespace lum {

Status start_run(cli::Args args);

}  // namespace lum
