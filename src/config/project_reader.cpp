// The records of project.ron, read field by field.
#include "src/config/project.hpp"
#include "src/util/ron/reader.hpp"

namespace lum {

namespace {

using ron::Reader;

// Each name's index is its case in parse_project's switch. The last name is reached through
// default, so adding a field means adding a case before it.
constexpr std::string_view project_fields[] = {"res",    "shift_midi_beats", "fps",     "fov",    "audio_input",
                                               "midi_input", "shaders",      "shader_scale", "eye_dir", "eye_up",
                                               "inputs", "chains",           "output"};
constexpr std::string_view chain_fields[] = {"id", "inputs", "layers", "scale"};
constexpr std::string_view layer_fields[] = {"fx", "cfg", "alpha"};
constexpr std::string_view output_fields[] = {"id", "cubemap"};
constexpr std::string_view input_fields[] = {"id", "src"};
constexpr std::string_view cam_fields[] = {"name", "size", "fps", "idx", "rec"};
constexpr std::string_view vid_fields[] = {"path", "size", "ss"};
// The indices follow CustomIChannelSrc's alternatives and read_src's cases: 0 Cam, 1 Vid, 2 Img, 3
// Cubemap.
constexpr std::string_view src_variants[] = {"Cam", "Vid", "Img", "Cubemap"};

// The first required field (in declaration order) that the record did not give.
Status require(const Reader::Seen& seen, std::span<const std::string_view> fields,
               std::initializer_list<std::size_t> required) {
  // Checked in the order of `required`, so only the first missing field is reported; a chain with
  // neither id nor layers names id.
  for (std::size_t i : required)
    if (!seen[i]) return std::unexpected(ron::missing_field(fields[i]));
  return {};
}

template <class T>
Status read_into(Result<T> value, T& out) {
  // On failure out is left untouched and the error is passed on unchanged.
  if (!value) return std::unexpected(std::move(value).error());
  out = std::move(*value);
  return {};
}

Status read_opt_string(Reader& r, std::optional<std::string>& out) {
  std::string s;
  const bool present = LUM_TRY(r.read_option([&]() { return read_into(r.read_string(), s); }));
  // An absent value resets out to empty, so any value held before is cleared.
  out = present ? std::optional(std::move(s)) : std::nullopt;
  return {};
}

Status read_opt_path(Reader& r, std::optional<std::filesystem::path>& out) {
  std::optional<std::string> s;
  LUM_TRY(read_opt_string(r, s));
  out = s ? std::optional<std::filesystem::path>(std::move(*s)) : std::nullopt;
  return {};
}

Status read_path(Reader& r, std::filesystem::path& out) {
  out = LUM_TRY(r.read_string());
  return {};
}

Status read_size(Reader& r, std::array<std::uint32_t, 2>& out) {
  // Exactly two elements; the tuple index picks the array slot.
  return r.read_tuple(2, [&](std::size_t i) { return read_into(r.read_int<std::uint32_t>(), out[i]); });
}

Status read_vec3(Reader& r, std::array<float, 3>& out) {
  return r.read_tuple(3, [&](std::size_t i) { return read_into(r.read_f32(), out[i]); });
}

Status read_chain_output(Reader& r, ChainOutput& out) {
  const auto seen = LUM_TRY(r.read_struct("ChainOutput", output_fields, [&](std::size_t i) -> Status {
    if (i == 0) return read_into(r.read_string(), out.id);
    // Any index other than 0 is cubemap, which is optional and keeps false when left out.
    return read_into(r.read_bool(), out.cubemap);
  }));
  return require(seen, output_fields, {0});
}

Status read_layer(Reader& r, LayerConfig& out) {
  const auto seen = LUM_TRY(r.read_struct("Layer", layer_fields, [&](std::size_t i) -> Status {
    switch (i) {
      case 0: return read_into(r.read_string(), out.fx);
      case 1: return r.read_string_map(out.cfg);
      default: return read_into(r.read_bool(), out.alpha);
    }
  }));
  return require(seen, layer_fields, {0});
}

Status read_chain(Reader& r, ChainConfig& out) {
  const auto seen = LUM_TRY(r.read_struct("Chain", chain_fields, [&](std::size_t i) -> Status {
    switch (i) {
      case 0: return read_into(r.read_string(), out.id);
      case 1:
        // Each entry is optional, but an absent one still takes a place, so the inputs after it
        // keep their channel positions. For example, two entries with the first absent give
        // inputs[0] empty and inputs[1] set.
        return r.read_list([&]() -> Status {
          ChainOutput input;
          const bool present = LUM_TRY(r.read_option([&]() { return read_chain_output(r, input); }));
          out.inputs.push_back(present ? std::optional(std::move(input)) : std::nullopt);
          return {};
        });
      case 2:
        return r.read_list([&]() -> Status {
          // The layer is appended first, then read in place into the new last element.
          out.layers.emplace_back();
          return read_layer(r, out.layers.back());
        });
      default: {
        float scale = 0.f;
        // scale is set only when a value is present; otherwise it stays empty and validate_project
        // skips it.
        if (LUM_TRY(r.read_option([&]() { return read_into(r.read_f32(), scale); }))) out.scale = scale;
        return {};
      }
    }
  }));
  // id and layers are required; inputs and scale may be left out.
  return require(seen, chain_fields, {0, 2});
}

Status read_cam(Reader& r, CamSrc& out) {
  const auto seen = LUM_TRY(r.read_struct("CamSrc", cam_fields, [&](std::size_t i) -> Status {
    switch (i) {
      case 0: return read_into(r.read_string(), out.name);
      case 1: return read_size(r, out.size);
      case 2: return read_into(r.read_int<std::uint32_t>(), out.fps);
      case 3: return read_into(r.read_int<std::uint8_t>(), out.idx);
      default: return read_into(r.read_bool(), out.rec);
    }
  }));
  // idx and rec may be left out, keeping 0 and false.
  return require(seen, cam_fields, {0, 1, 2});
}

Status read_vid(Reader& r, VidSrc& out) {
  const auto seen = LUM_TRY(r.read_struct("VidSrc", vid_fields, [&](std::size_t i) -> Status {
    switch (i) {
      case 0: return read_path(r, out.path);
      case 1: {
        std::array<std::uint32_t, 2> size{};
        // size is set only when a value is present.
        if (LUM_TRY(r.read_option([&]() { return read_size(r, size); }))) out.size = size;
        return {};
      }
      default: return read_into(r.read_f32(), out.ss);
    }
  }));
  // Only path is required; ss keeps 0 when left out.
  return require(seen, vid_fields, {0});
}

Status read_src(Reader& r, CustomIChannelSrc& out) {
  // The variant's name chooses the case, and its payload is then read by read_payload.
  const std::size_t variant = LUM_TRY(r.read_variant(src_variants));
  return r.read_payload([&]() -> Status {
    switch (variant) {
      case 0: {
        CamSrc cam;
        LUM_TRY(read_cam(r, cam));
        out = std::move(cam);
        return {};
      }
      case 1: {
        VidSrc vid;
        LUM_TRY(read_vid(r, vid));
        out = std::move(vid);
        return {};
      }
      // Img and Cubemap carry a bare path string, not a record.
      case 2: {
        ImgSrc img;
        LUM_TRY(read_path(r, img.path));
        out = std::move(img);
        return {};
      }
      // Reached for index 3, Cubemap.
      default: {
        CubemapSrc cube;
        LUM_TRY(read_path(r, cube.prefix));
        out = std::move(cube);
        return {};
      }
    }
  });
}

Status read_input(Reader& r, CustomIChannelInput& out) {
  const auto seen = LUM_TRY(r.read_struct("CustomIChannelInput", input_fields, [&](std::size_t i) -> Status {
    if (i == 0) return read_into(r.read_string(), out.id);
    return read_src(r, out.src);
  }));
  // Both id and src are required.
  return require(seen, input_fields, {0, 1});
}

}  // namespace

Result<Project> parse_project(std::string_view text) {
  Reader r = LUM_TRY(Reader::open(text));
  Project p;
  // No field is required here: seen is dropped, and anything left out keeps Project's defaults,
  // such as fps 30 and fov 60.
  LUM_TRY(r.read_struct("Project", project_fields, [&](std::size_t i) -> Status {
    switch (i) {
      case 0: return read_opt_string(r, p.res);
      case 1: return read_into(r.read_f32(), p.shift_midi_beats);
      // fps is read as a 16-bit unsigned integer; a value of 0 is refused later by
      // validate_project.
      case 2: return read_into(r.read_int<std::uint16_t>(), p.fps);
      case 3: return read_into(r.read_f32(), p.fov);
      case 4: return read_opt_path(r, p.audio_input);
      case 5: return read_opt_path(r, p.midi_input);
      case 6: return r.read_string_map(p.shaders);
      case 7: {
        float scale = 0.f;
        if (LUM_TRY(r.read_option([&]() { return read_into(r.read_f32(), scale); }))) p.shader_scale = scale;
        return {};
      }
      case 8: return read_vec3(r, p.eye_dir);
      case 9: return read_vec3(r, p.eye_up);
      case 10:
        return r.read_list([&]() -> Status {
          p.inputs.emplace_back();
          return read_input(r, p.inputs.back());
        });
      case 11:
        return r.read_list([&]() -> Status {
          p.chains.emplace_back();
          return read_chain(r, p.chains.back());
        });
      default: return read_chain_output(r, p.output);
    }
  }));
  LUM_TRY(r.finish());
  return p;
}

}  // namespace lum
