/*
 * Builds the video module's inject request from the arguments and runs the spatial-metadata
 * injection.
 */
#include "src/cli/commands.hpp"

#include "src/cli/args/video_requests.hpp"

namespace lum::cli {

Status run_inject(const InjectArgs& args) {
  LUM_TRY(video::inject_spatial_metadata(inject_request(args)));
  return {};
}

}  // namespace lum::cli
