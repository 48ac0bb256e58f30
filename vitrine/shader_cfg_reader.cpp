#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "src/util/ron/reader.hpp"
#include "vitrine/shader_cfg_ron.hpp"

namespace lum::vitrine {

namespace {

// Field and variant errors of the RON reader come without a place; give them the cursor's.
Error positioned(ron::Reader& r, Error e) {
  const std::string& t = e.text();
  std::size_t i = 0;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
  if (i > 0 && i < t.size() && t[i] == ':') return e;
  return r.error(t);
}

template <class T>
Result<T> at(ron::Reader& r, Result<T> v) {
  if (!v) return std::unexpected(positioned(r, std::move(v).error()));
  return v;
}

template <class E>
Status read_enum(ron::Reader& r, E& out) {
  std::size_t i = LUM_TRY(at(r, r.read_variant(names_of(E{}))));
  out = static_cast<E>(i);
  return {};
}

Status read_sampler(ron::Reader& r, CfgSampler& out) {
  static constexpr std::string_view fields[] = {"filter", "wrap", "vflip"};
  auto seen = LUM_TRY(at(r, r.read_struct("Sampler", fields, [&](std::size_t i) -> Status {
    if (i == 0) return read_enum(r, out.filter);
    if (i == 1) return read_enum(r, out.wrap);
    out.vflip = LUM_TRY(r.read_bool());
    return {};
  })));
  for (std::size_t i = 0; i < 3; ++i)
    if (!seen[i]) return std::unexpected(r.error(ron::missing_field(fields[i]).text()));
  return {};
}

Status read_sampler_setting(ron::Reader& r, SamplerSetting& out) {
  static constexpr std::string_view variants[] = {"Default", "Custom"};
  std::size_t v = LUM_TRY(at(r, r.read_variant(variants)));
  if (v == 0) {
    out.custom.reset();
    return {};
  }
  CfgSampler s;
  LUM_TRY(r.read_payload([&] { return read_sampler(r, s); }));
  out.custom = s;
  return {};
}

Status read_asset(ron::Reader& r, BuiltinAsset& out) {
  AssetCategory category = AssetCategory::Misc;
  LUM_TRY(read_enum(r, category));
  return r.read_payload([&]() -> Status {
    std::size_t i = LUM_TRY(at(r, r.read_variant(preset_names(category))));
    out = *make_asset(category, i);
    return {};
  });
}

Status read_input(ron::Reader& r, std::optional<PassInput>& out) {
  static constexpr std::string_view fields[] = {"asset", "sampler"};
  BuiltinAsset asset;
  SamplerSetting sampler;
  auto seen = LUM_TRY(at(r, r.read_struct("Input", fields, [&](std::size_t i) -> Status {
    if (i == 0) return read_asset(r, asset);
    return read_sampler_setting(r, sampler);
  })));
  if (!seen[0]) return std::unexpected(r.error(ron::missing_field("asset").text()));
  out = PassInput{asset, sampler};
  return {};
}

Status read_param(ron::Reader& r, ShaderParamVal& out) {
  auto t = LUM_TRY(r.peek());
  if (t != ron::Token::Number)
    return std::unexpected(r.error("data did not match any variant of untagged enum ShaderParamVal"));
  // NaN and infinities would not survive the JSON form; refuse them where they stand.
  Error not_finite = r.error("a parameter must be a finite number");
  float v = LUM_TRY(r.read_f32());
  if (!std::isfinite(v)) return std::unexpected(std::move(not_finite));
  out = v;
  return {};
}

Status read_pass(ron::Reader& r, Pass& out) {
  static constexpr std::string_view fields[] = {"code", "params", "inputs"};
  LUM_TRY(at(r, r.read_struct("Pass", fields, [&](std::size_t i) -> Status {
    if (i == 0) {
      out.code = LUM_TRY(r.read_string());
      return {};
    }
    if (i == 1) {
      std::string key;
      return r.read_map(
          [&]() -> Status {
            key = LUM_TRY(r.read_string());
            return {};
          },
          [&]() -> Status {
            ShaderParamVal v = 0.0f;
            LUM_TRY(read_param(r, v));
            out.params.insert_or_assign(key, v);
            return {};
          });
    }
    out.inputs.clear();
    return r.read_list([&]() -> Status {
      std::optional<PassInput> slot;
      LUM_TRY(r.read_option([&] { return read_input(r, slot); }));
      out.inputs.push_back(std::move(slot));
      return {};
    });
  })));
  return {};
}

Status read_meta(ron::Reader& r, Metadata& out) {
  static constexpr std::string_view fields[] = {"id", "name", "description", "tags"};
  LUM_TRY(at(r, r.read_struct("Metadata", fields, [&](std::size_t i) -> Status {
    if (i == 3) {
      out.tags.clear();
      return r.read_list([&]() -> Status {
        out.tags.push_back(LUM_TRY(r.read_string()));
        return {};
      });
    }
    std::string& field = i == 0 ? out.id : i == 1 ? out.name : out.description;
    field = LUM_TRY(r.read_string());
    return {};
  })));
  return {};
}

}  // namespace

Result<ShaderCfg> deserialize_shader_cfg(std::string_view text) {
  ron::Reader r = LUM_TRY(ron::Reader::open(text, ron::Options{.some_with_implicit = true}));
  ShaderCfg cfg;
  static constexpr std::string_view fields[] = {"meta", "passes"};
  LUM_TRY(at(r, r.read_struct("Shader", fields, [&](std::size_t i) -> Status {
    if (i == 0) return read_meta(r, cfg.meta);
    PassKind kind = PassKind::Common;
    return r.read_map([&] { return read_enum(r, kind); },
                      [&]() -> Status {
                        Pass pass;
                        LUM_TRY(read_pass(r, pass));
                        cfg.passes.insert_or_assign(kind, std::move(pass));
                        return {};
                      });
  })));
  LUM_TRY(r.finish());
  return cfg;
}

}  // namespace lum::vitrine
