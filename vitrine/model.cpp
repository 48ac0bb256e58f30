#include "vitrine/model.hpp"

#include <array>

namespace lum::vitrine {

namespace {
constexpr std::array<std::string_view, 5> pass_type_names{"image", "buffer", "cubemap", "sound", "common"};
constexpr std::array<std::string_view, 10> input_type_names{
    "buffer", "texture", "video", "webcam", "music", "musicstream", "mic", "keyboard", "cubemap", "volume"};
constexpr std::array<std::string_view, 3> filter_names{"linear", "nearest", "mipmap"};
constexpr std::array<std::string_view, 2> wrap_names{"repeat", "clamp"};
constexpr std::array<std::string_view, 7> flag_names{"mFlagVR",       "mFlagWebcam",    "mFlagSoundInput",
                                                     "mFlagSoundOutput", "mFlagKeyboard", "mFlagMultipass",
                                                     "mFlagMusicStream"};
}  // namespace

std::span<const std::string_view> names_of(PassType) { return pass_type_names; }
std::span<const std::string_view> names_of(InputType) { return input_type_names; }
std::span<const std::string_view> names_of(Filter) { return filter_names; }
std::span<const std::string_view> names_of(Wrap) { return wrap_names; }
std::span<const std::string_view> names_of(ShaderFlag) { return flag_names; }

}  // namespace lum::vitrine
