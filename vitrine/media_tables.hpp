#pragma once
// The service's built-in media and the fixed identity of every pass kind.
#include <optional>
#include <span>
#include <string_view>

#include "vitrine/model.hpp"
#include "vitrine/shader_cfg.hpp"

namespace lum::vitrine {

struct MediaPreset {
  std::string_view id;
  std::string_view name;  // the service's display name
  std::string_view path;  // on the service's origin; empty for keyboard and soundcloud
};

// The table of one category, in preset order.
std::span<const MediaPreset> media_table(AssetCategory category);
const MediaPreset& media_preset(const BuiltinAsset& asset);
// The preset of `category` whose id is `id`.
std::optional<BuiltinAsset> find_preset(AssetCategory category, std::string_view id);

// The JSON input type that a preset becomes.
InputType input_type_of(const BuiltinAsset& asset);
// What the Default sampler stands for in each category.
CfgSampler default_sampler(AssetCategory category);

struct PassKindInfo {
  PassType type;
  std::string_view name;       // the JSON pass name, "Buffer A"
  std::string_view output_id;  // empty for Common: it has no output
};
const PassKindInfo& pass_kind_info(PassKind kind);

}  // namespace lum::vitrine
