#pragma once
// The one-shot sub-commands: each does its work, prints or writes its result and
// returns without opening a window. dl, ul and new read the config (from --cfg when given).
#include <filesystem>
#include <optional>

#include "src/cli/args/args.hpp"
#include "src/util/error.hpp"

namespace lum::cli {

using CfgPath = std::optional<std::filesystem::path>;

Status run_inject(const InjectArgs& args);
Status run_dl(const DownloadArgs& args, const CfgPath& cfg);
Status run_ul(const UploadArgs& args, const CfgPath& cfg);
Status run_new(const NewShaderArgs& args, const CfgPath& cfg);
Status run_pkg(const PackageArgs& args);
// genproj reads the top-level options (-i, -s, ...) besides its own.
Status run_genproj(const Args& top, const GenProjectArgs& args);
Status run_audio_inputs(const AudioInputsArgs& args);
Status run_cam_list(const CamListArgs& args);
Status run_cam_opts(const CamOptsArgs& args);

}  // namespace lum::cli
