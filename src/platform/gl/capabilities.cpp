/*
 * Probes the current context through libepoxy. check_capabilities records whether direct state
 * access is present in a file-level record that context_features hands out, and collects every
 * missing requirement into one error. Until it has run, context_features reports no direct state
 * access, so the object layer takes the binding path.
 */
#include "src/platform/gl/capabilities.hpp"

#include <epoxy/gl.h>

#include <string>
#include <vector>

#include "src/util/log.hpp"

namespace lum::platform::gl {
namespace {
constexpr std::string_view log_target = "lumatrope::platform::gl::capabilities";

ContextFeatures features;
}  // namespace

const ContextFeatures& context_features() { return features; }

int context_version() { return epoxy_gl_version(); }

bool has_extension(std::string_view name) {
  // Copied into a std::string because epoxy wants a NUL-terminated name and a string_view need not
  // end in one.
  return epoxy_has_gl_extension(std::string(name).c_str());
}

Status check_capabilities() {
  const int version = context_version();
  // Set before any requirement is checked, so the record is filled even when the check then fails.
  features.direct_state_access = version >= 45 || has_extension("GL_ARB_direct_state_access");
  std::vector<std::string> missing;
  if (version < 15 && !has_extension("GL_ARB_vertex_buffer_object"))
    missing.push_back("OpenGL implementation doesn't support buffer objects");
  if (version < 20 && !(has_extension("GL_ARB_vertex_shader") && has_extension("GL_ARB_fragment_shader")))
    missing.push_back("OpenGL implementation doesn't support vertex/fragment shaders");
  if (version < 30 && !has_extension("GL_ARB_framebuffer_object") &&
      !has_extension("GL_EXT_framebuffer_object"))
    missing.push_back("OpenGL implementation doesn't support framebuffers");
  if (version < 30 && !has_extension("GL_ARB_framebuffer_object") &&
      !has_extension("GL_EXT_framebuffer_blit"))
    missing.push_back("OpenGL implementation doesn't support blitting framebuffers");
  // The fixed vertex shader is GLSL 4.30, and the object layer needs 4.3's vertex
  // attribute bindings and program interface queries; an older context would fail on
  // the first such call instead of here.
  if (version < 43)
    missing.push_back(fmt::format("OpenGL implementation doesn't support OpenGL 4.3 (version {}.{})",
                                  version / 10, version % 10));
  // Every missing capability is listed, not only the first: a 2.1 context without framebuffer
  // extensions gets three lines, for framebuffers, blitting and 4.3.
  if (!missing.empty()) {
    std::string text;
    for (const auto& line : missing) {
      if (!text.empty()) text += '\n';
      text += line;
    }
    return fail(std::move(text));
  }
  LUM_DEBUG("OpenGL {}.{}: {}; direct state access: {}", version / 10, version % 10,
            reinterpret_cast<const char*>(glGetString(GL_RENDERER)), features.direct_state_access ? "yes" : "no");
  return {};
}

void enable_seamless_cube_maps() {
  if (context_version() >= 32 && has_extension("GL_ARB_seamless_cube_map")) glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
}

bool renders_on_cpu() {
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // No renderer string, as when no context is current, counts as hardware rendering.
  if (renderer == nullptr) return false;
  const std::string_view r(renderer);
  return r.find("llvmpipe") != std::string_view::npos || r.find("softpipe") != std::string_view::npos;
}

}  // namespace lum::platform::gl
