/*
 * Prints the number of cameras followed by one name per line, or the option text of one named
 * camera; a platform error is returned before anything is printed.
 */
#include <cstdio>

#include <fmt/format.h>

#include "src/cli/commands.hpp"
#include "src/platform/camera.hpp"

namespace lum::cli {

Status run_cam_list(const CamListArgs&) {
  const std::vector<std::string> names = LUM_TRY(platform::list_cameras());
  std::string out = fmt::format("{} available cameras:\n", names.size());
  for (const std::string& name : names) out += name + "\n";
  std::fputs(out.c_str(), stdout);
  return {};
}

Status run_cam_opts(const CamOptsArgs& args) {
  const std::string options = LUM_TRY(platform::list_camera_options(args.camera_name));
  std::fputs((options + "\n").c_str(), stdout);
  return {};
}

}  // namespace lum::cli
