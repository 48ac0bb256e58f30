#pragma once
// genproj reads the top-level options (-i, -s, -d, -r, -f, -a, -m, --vr) besides its own.
#include "src/cli/args/args.hpp"
#include "src/util/error.hpp"

namespace lum::cli {

Status run_genproj(const Args& top, const GenProjectArgs& args);

struct ShaderFolderOps;
Status run_genproj_with(const Args& top, const GenProjectArgs& args, const ShaderFolderOps& ops);

}  // namespace lum::cli
