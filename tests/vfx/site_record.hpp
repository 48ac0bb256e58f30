#pragma once
// Reading the real records of the fixture folder. Most are in the service's API form;
// a few were exported from its site, where inputs carry "ctype" and "src" (or nothing
// but a preset id) and ids can be numbers. Those are rewritten into the API form and
// then read by the program's own reader.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

#include "src/util/error.hpp"
#include "vitrine/json_reader.hpp"
#include "vitrine/media_tables.hpp"

namespace lum::vfx::testing {

namespace site {

inline constexpr const char* buffer_ids[] = {"4dXGR8", "XsXGR8", "4sXGR8", "XdfGR8"};

// A numeric id of the site form as the API spells it.
inline std::string api_id(const rapidjson::Value& id) {
  if (id.IsString()) return id.GetString();
  const int n = id.GetInt();
  if (n >= 257 && n <= 260) return buffer_ids[n - 257];
  if (n == 37) return "4dfGRr";
  return std::to_string(n);
}

inline void set_string(rapidjson::Value& obj, const char* key, const std::string& value,
                       rapidjson::Document::AllocatorType& a) {
  rapidjson::Value v(value.c_str(), static_cast<rapidjson::SizeType>(value.size()), a);
  if (obj.HasMember(key)) obj[key] = v;
  else obj.AddMember(rapidjson::Value(key, a), v, a);
}

inline Result<std::string> to_api_form(std::string_view text) {
  rapidjson::Document d;
  d.Parse(text.data(), text.size());
  if (d.HasParseError() || !d.IsObject() || !d.HasMember("renderpass")) return fail("not a shader record");
  auto& a = d.GetAllocator();
  for (auto& pass : d["renderpass"].GetArray()) {
    for (auto& out : pass["outputs"].GetArray()) set_string(out, "id", api_id(out["id"]), a);
    for (auto& in : pass["inputs"].GetArray()) {
      std::string type = in.HasMember("ctype") && in["ctype"].IsString() ? in["ctype"].GetString() : "";
      std::string path = in.HasMember("src") && in["src"].IsString() ? in["src"].GetString() : "";
      const std::string id = api_id(in["id"]);
      if (type.empty()) {
        // Only the preset id is left: find it among the built-in media.
        using vitrine::AssetCategory;
        for (const auto c : {AssetCategory::Texture, AssetCategory::Cubemap, AssetCategory::Volume,
                             AssetCategory::Video, AssetCategory::Music, AssetCategory::Misc}) {
          if (const auto preset = vitrine::find_preset(c, id)) {
            type = std::string(vitrine::name_of(vitrine::input_type_of(*preset)));
            path = std::string(vitrine::media_preset(*preset).path);
            break;
          }
        }
        if (type.empty()) return failf("unknown preset id {}", id);
      }
      set_string(in, "id", id, a);
      if (!in.HasMember("type")) set_string(in, "type", type, a);
      if (!in.HasMember("filepath")) set_string(in, "filepath", path, a);
    }
  }
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> w(out);
  d.Accept(w);
  return std::string(out.GetString(), out.GetSize());
}

}  // namespace site

// A fixture record in either form.
inline Result<vitrine::Shader> read_fixture_record(std::string_view text) {
  auto direct = vitrine::read_json_shader(text);
  if (direct) return direct;
  const auto api = site::to_api_form(text);
  if (!api) return std::unexpected(direct.error());
  return vitrine::read_json_shader(*api);
}

}  // namespace lum::vfx::testing
