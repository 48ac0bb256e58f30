#include "src/cli/commands.hpp"

#include "src/video/inject.hpp"

namespace lum::cli {

Status run_inject(const InjectArgs& args) {
  LUM_TRY(video::inject_spatial_metadata(args));
  return {};
}

}  // namespace lum::cli
