#pragma once
// The scene's view block and cube faces. The pass renderer in src/vfx reads them, so
// they are defined there; the scene uses them under its own namespace.
#include "src/vfx/render_view.hpp"

namespace lum::rendering {

using vfx::CubeFace;
using vfx::CubemapFace;
using vfx::CubemapFaces;
using vfx::make_cubemap_faces;
using vfx::Mat4;
using vfx::mat4_identity;
using vfx::mat4_mul;
using vfx::mat4_transpose;
using vfx::RenderMode;
using vfx::StereoMode;
using vfx::ViewSettings;

}  // namespace lum::rendering
