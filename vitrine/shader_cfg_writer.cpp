#include <fmt/format.h>

#include "src/util/ron/writer.hpp"
#include "vitrine/shader_cfg_ron.hpp"

namespace lum::vitrine {

namespace {

void write_input(ron::Writer& w, const PassInput& in) {
  w.begin_struct();
  w.entry("asset");
  w.value(fmt::format("{}({})", name_of(category_of(in.asset)),
                      preset_names(category_of(in.asset))[preset_index(in.asset)]));
  w.entry("sampler");
  if (!in.sampler.custom) {
    w.value("Default");
  } else {
    const CfgSampler& s = *in.sampler.custom;
    w.begin_variant_struct("Custom");
    w.entry("filter"), w.value(name_of(s.filter));
    w.entry("wrap"), w.value(name_of(s.wrap));
    w.entry("vflip"), w.value(s.vflip ? "true" : "false");
    w.end();
  }
  w.end();
}

void serialize_pass(ron::Writer& w, const Pass& pass) {
  w.begin_struct();
  if (!pass.code.empty()) w.entry("code"), w.value(ron::quote_string(pass.code));
  if (!pass.params.empty()) {
    w.entry("params");
    w.begin_map();
    for (const auto& [name, value] : pass.params) w.entry(ron::quote_string(name)), w.value(ron::format_f32(value));
    w.end();
  }
  w.entry("inputs");
  w.begin_list();
  for (const auto& slot : pass.inputs) {
    w.item();
    if (slot)
      write_input(w, *slot);
    else
      w.value("None");
  }
  w.end();
  w.end();
}

}  // namespace

std::string serialize_shader_cfg(const ShaderCfg& cfg) {
  ron::Writer w;
  w.begin_struct();
  w.entry("meta");
  w.begin_struct();
  w.entry("id"), w.value(ron::quote_string(cfg.meta.id));
  w.entry("name"), w.value(ron::quote_string(cfg.meta.name));
  w.entry("description"), w.value(ron::quote_string(cfg.meta.description));
  w.entry("tags");
  w.begin_list();
  for (const auto& t : cfg.meta.tags) w.item(), w.value(ron::quote_string(t));
  w.end();
  w.end();
  w.entry("passes");
  w.begin_map();
  for (const auto& [kind, pass] : cfg.passes) w.entry(name_of(kind)), serialize_pass(w, pass);
  w.end();
  w.end();
  return w.take();
}

}  // namespace lum::vitrine
