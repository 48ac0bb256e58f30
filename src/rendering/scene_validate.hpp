#pragma once
// The checks and rewrites a project goes through before anything is opened or built:
// output defined, shader aliases, unique ids, non-empty chains, reachability from the
// output, and pruning of what the output does not reach.
#include <map>
#include <string>

#include "src/config/config.hpp"
#include "src/config/project.hpp"
#include "src/util/error.hpp"

namespace lum::rendering {

// The config's shaders map with the project's entries replacing those of the same name.
using ShaderMap = std::map<std::string, std::string>;

// Rewrites every layer's fx through the alias map (once: aliases of aliases are not
// followed), validates the graph and removes, with a warning each, the inputs and
// chains the output does not reach. Gives back the alias map.
Result<ShaderMap> prepare_project(Project& project, const Config& config);

}  // namespace lum::rendering
