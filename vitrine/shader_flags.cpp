/*
 * Derives capability flags by scanning every render pass: pass types set sound output, multipass
 * and, for image passes whose source declares mainVR, VR, while each input's type sets webcam,
 * microphone, keyboard or music stream.
 */
#include "vitrine/shader_flags.hpp"

namespace lum::vitrine {

namespace {
// A blank, mainVR, up to two blanks, then the parenthesis; SPIR-V passes are opaque.
bool declares_main_vr(std::string_view code) {
  if (code.starts_with("base64:")) return false;
  for (std::string_view needle : {" mainVR(", " mainVR (", " mainVR  ("})
    if (code.find(needle) != std::string_view::npos) return true;
  return false;
}
}  // namespace

ShaderFlags compute_flags(const Shader& shader) {
  ShaderFlags f;
  // Writes false into every flag up to MusicStream first, so the result holds each entry even when
  // unset.
  for (int i = 0; i <= static_cast<int>(ShaderFlag::MusicStream); ++i) f[static_cast<ShaderFlag>(i)] = false;
  // Flags only ever turn true, so one matching pass or input anywhere sets it.
  for (const RenderPass& p : shader.renderpass) {
    if (p.type == PassType::Sound) f[ShaderFlag::SoundOutput] = true;
    if (p.type == PassType::Buffer) f[ShaderFlag::Multipass] = true;
    if (p.type == PassType::Image && declares_main_vr(p.code)) f[ShaderFlag::Vr] = true;
    for (const Input& in : p.inputs) {
      switch (in.type) {
        case InputType::Webcam: f[ShaderFlag::Webcam] = true; break;
        case InputType::Mic: f[ShaderFlag::SoundInput] = true; break;
        case InputType::Keyboard: f[ShaderFlag::Keyboard] = true; break;
        case InputType::Musicstream: f[ShaderFlag::MusicStream] = true; break;
        default: break;
      }
    }
  }
  return f;
}

}  // namespace lum::vitrine
