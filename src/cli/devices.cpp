/*
 * Defines cam-list and cam-opts so each fails at once with a "not available yet" error.
 */
#include "src/cli/commands.hpp"

namespace lum::cli {

Status run_cam_list(const CamListArgs&) { return fail("cam-list is not available yet"); }

Status run_cam_opts(const CamOptsArgs&) { return fail("cam-opts is not available yet"); }

}  // namespace lum::cli
