#pragma once
// The service's shader record: plain values mirroring its JSON, fields in JSON order.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lum::vitrine {

enum class PassType : std::uint8_t { Image, Buffer, Cubemap, Sound, Common };
enum class InputType : std::uint8_t {
  Buffer,
  Texture,
  Video,
  Webcam,
  Music,
  Musicstream,
  Mic,
  Keyboard,
  Cubemap,
  Volume,
};
enum class Filter : std::uint8_t { Linear, Nearest, Mipmap };
enum class Wrap : std::uint8_t { Repeat, Clamp };
enum class ShaderFlag : std::uint8_t { Vr, Webcam, SoundInput, SoundOutput, Keyboard, Multipass, MusicStream };

// The JSON spelling of each member, in declaration order.
std::span<const std::string_view> names_of(PassType);
std::span<const std::string_view> names_of(InputType);
std::span<const std::string_view> names_of(Filter);
std::span<const std::string_view> names_of(Wrap);
std::span<const std::string_view> names_of(ShaderFlag);

template <class E>
std::string_view name_of(E e) {
  return names_of(E{})[static_cast<std::size_t>(e)];
}
// The member spelled exactly `text`, if any.
template <class E>
std::optional<E> enum_from_name(std::string_view text) {
  auto names = names_of(E{});
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == text) return static_cast<E>(i);
  return std::nullopt;
}

// Ordered by declaration, so writing is deterministic.
using ShaderFlags = std::map<ShaderFlag, bool>;
// A named pass parameter; a 32-bit float is its only form.
using ShaderParamVal = float;
using ShaderParams = std::map<std::string, ShaderParamVal>;

struct Info {
  std::string id;
  std::string date;
  std::int32_t viewed = 0;
  std::string name;
  std::string username;
  std::string description;
  std::int32_t likes = 0;
  std::uint8_t published = 0;  // 0..3
  std::int32_t flags = 0;      // the service's own number, carried through
  std::vector<std::string> tags;
  bool operator==(const Info&) const = default;
};

struct Sampler {
  Filter filter = Filter::Linear;
  Wrap wrap = Wrap::Repeat;
  bool vflip = false;
  bool srgb = false;
  std::string internal;
  bool operator==(const Sampler&) const = default;
};

struct Input {
  std::string id;
  std::string filepath;
  InputType type = InputType::Texture;
  std::int32_t channel = 0;
  Sampler sampler;
  bool operator==(const Input&) const = default;
};

struct Output {
  std::string id;
  std::int32_t channel = 0;
  bool operator==(const Output&) const = default;
};

struct RenderPass {
  PassType type = PassType::Image;
  std::string name;
  std::string description;
  std::vector<Input> inputs;
  std::vector<Output> outputs;
  std::string code;
  ShaderParams params;
  bool operator==(const RenderPass&) const = default;
};

struct Shader {
  std::string ver;
  Info info;
  ShaderFlags flags;
  std::vector<RenderPass> renderpass;
  bool operator==(const Shader&) const = default;
};

}  // namespace lum::vitrine
