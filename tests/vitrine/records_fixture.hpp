/*
 * Builds one fixed three-pass shader (common, buffer, image) that tests compare against after
 * round trips. Its strings hold quotes, a slash, newlines, tabs and CRLF line ends to exercise
 * escaping. The buffer pass carries three inputs, an output and params including 1e-7, and the
 * image pass defines mainVR. The set flags are Vr, Keyboard and Multipass, matching that mainVR,
 * the keyboard input and the buffer pass.
 */
#pragma once
// A realistic multi-pass shader record shared by the writer and conversion tests.
#include "vitrine/model.hpp"

namespace lum::vitrine::test {

// Every fixture sampler has srgb false and internal format "byte"; only filter, wrap and vflip
// vary.
inline Sampler sampler(Filter f, Wrap w, bool vflip) { return Sampler{f, w, vflip, false, "byte"}; }

inline Shader multipass_shader() {
  Shader s;
  s.ver = "0.1";
  // Info fields in order: id, date, viewed, name, username, description, likes, published, flags,
  // tags.
  s.info = Info{"Xt3cWn", "1549740593", 3320, "Glass \"Tunnel\" / v2", "someone",
                "A tunnel.\nUses a buffer\tand a keyboard.", 69, 3, 40, {"3d", "raymarching"}};
  RenderPass common{PassType::Common, "Common", "", {}, {}, "float hash(float x) { return fract(sin(x) * 43758.5453); }\n", {}};
  RenderPass buf{PassType::Buffer,
                 "Buffer A",
                 "",
                 {Input{"4dXGRr", "", InputType::Keyboard, 0, sampler(Filter::Nearest, Wrap::Clamp, false)},
                  Input{"XdX3Rn", "/media/a/52d2a8f514c4fd2d9866587f4d7b2a5bfa1a11a0e772077d7682deb8b3b517e5.jpg",
                        InputType::Texture, 1, sampler(Filter::Mipmap, Wrap::Repeat, true)},
                  Input{"4dXGR8", "/media/previz/buffer00.png", InputType::Buffer, 2,
                        sampler(Filter::Linear, Wrap::Clamp, true)}},
                 {Output{"4dXGR8", 0}},
                 "void mainImage(out vec4 o, in vec2 u)\r\n{\r\n    o = texture(iChannel2, u / iResolution.xy);\r\n}",
                 {{"speed", 1.5f}, {"gain", 2.0f}, {"tiny", 1e-7f}}};
  RenderPass image{PassType::Image,
                   "Image",
                   "",
                   {Input{"4dXGR8", "/media/previz/buffer00.png", InputType::Buffer, 0,
                          sampler(Filter::Linear, Wrap::Clamp, true)}},
                   {Output{"4dfGRr", 0}},
                   "void mainImage(out vec4 o, in vec2 u) { o = texture(iChannel0, u); }\n"
                   "void mainVR(out vec4 o, in vec2 u, in vec3 ro, in vec3 rd) { o = vec4(rd, 1.0); }\n",
                   {}};
  s.renderpass = {common, buf, image};
  s.flags = {{ShaderFlag::Vr, true},         {ShaderFlag::Webcam, false},    {ShaderFlag::SoundInput, false},
             {ShaderFlag::SoundOutput, false}, {ShaderFlag::Keyboard, true}, {ShaderFlag::Multipass, true},
             {ShaderFlag::MusicStream, false}};
  return s;
}

}  // namespace lum::vitrine::test
