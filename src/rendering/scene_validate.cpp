/*
 * Prepares a project before a scene is built. It merges the config's shader map with the project's
 * entries and rewrites each layer's fx through the merged map. It then checks ids and chains,
 * walks from the output to find what it reaches, and drops the rest. prepare_project runs these
 * steps in a fixed order and returns at the first failure. The fx rewrite happens before any
 * check, so a failed project is already partly rewritten.
 */
#include "src/rendering/scene_validate.hpp"

#include <algorithm>
#include <set>
#include <vector>

#include "src/util/log.hpp"

namespace lum::rendering {
namespace {

constexpr std::string_view log_target = "lumatrope::rendering::scene";

// The project wins on a shared name: config {a: x} and project {a: y} give a -> y, since
// insert_or_assign overwrites.
ShaderMap merged_shader_map(const Config& config, const Project& project) {
  ShaderMap map = config.shaders;
  for (const auto& [name, value] : project.shaders) map.insert_or_assign(name, value);
  return map;
}

// One lookup per layer. An fx value with no entry in the map is left unchanged.
void resolve_aliases(Project& project, const ShaderMap& map) {
  for (ChainConfig& chain : project.chains)
    for (LayerConfig& layer : chain.layers)
      if (const auto it = map.find(layer.fx); it != map.end()) layer.fx = it->second;
}

// Inputs and chains share one id space, so an input and a chain both called "bg" fail like two
// chains would. Inputs are checked first, and the first repeat found is the one reported.
Status check_unique_ids(const Project& project) {
  std::set<std::string> ids;
  for (const CustomIChannelInput& input : project.inputs)
    if (!ids.insert(input.id).second) return failf("duplicate input/chain id: {}", input.id);
  for (const ChainConfig& chain : project.chains)
    if (!ids.insert(chain.id).second) return failf("duplicate input/chain id: {}", chain.id);
  return {};
}

Status check_chains(const Project& project) {
  for (const ChainConfig& chain : project.chains) {
    // Layers are checked before the id, so a chain with neither fails as empty, with an empty id
    // in the message.
    if (chain.layers.empty()) return failf("chain cannot be empty: {}", chain.id);
    if (chain.id.empty()) return fail("chain id cannot be empty");
  }
  return {};
}

// Every chain and input the output reaches through chain inputs; cycles are visited once.
Result<std::set<std::string>> reachable(const Project& project) {
  std::set<std::string> used;
  // The walk starts at the output id, which may name a chain or an input.
  std::vector<std::string> stack{project.output.id};
  while (!stack.empty()) {
    std::string name = std::move(stack.back());
    stack.pop_back();
    // Ids are unique by now, so the first match is the only chain with this id.
    const auto chain = std::find_if(project.chains.begin(), project.chains.end(),
                                    [&](const ChainConfig& c) { return c.id == name; });
    if (chain != project.chains.end()) {
      // A chain's inputs are pushed only on its first visit; this ends cycles such as A reading B
      // and B reading A. Unset input refs are skipped.
      if (!used.contains(name))
        for (const auto& ref : chain->inputs)
          if (ref) stack.push_back(ref->id);
      used.insert(std::move(name));
      continue;
    }
    const bool is_input = std::any_of(project.inputs.begin(), project.inputs.end(),
                                      [&](const CustomIChannelInput& i) { return i.id == name; });
    // Any reached id that names neither a chain nor an input fails the whole preparation.
    if (!is_input) return failf("undefined chain or input `{}`", name);
    used.insert(std::move(name));
  }
  return used;
}

// Each dropped input and chain is logged once before the erases.
void prune(Project& project, const std::set<std::string>& used) {
  for (const CustomIChannelInput& input : project.inputs)
    if (!used.contains(input.id)) LUM_WARN("unused input `{}`", input.id);
  for (const ChainConfig& chain : project.chains)
    if (!used.contains(chain.id)) LUM_WARN("unused chain `{}` won't be processed", chain.id);
  std::erase_if(project.inputs, [&](const CustomIChannelInput& i) { return !used.contains(i.id); });
  std::erase_if(project.chains, [&](const ChainConfig& c) { return !used.contains(c.id); });
}

}  // namespace

Result<ShaderMap> prepare_project(Project& project, const Config& config) {
  if (project.output.id.empty()) return fail("`output` must be defined and must reference chain!");
  ShaderMap map = merged_shader_map(config, project);
  resolve_aliases(project, map);
  LUM_TRY(check_unique_ids(project));
  LUM_TRY(check_chains(project));
  const std::set<std::string> used = LUM_TRY(reachable(project));
  prune(project, used);
  return map;
}

}  // namespace lum::rendering
