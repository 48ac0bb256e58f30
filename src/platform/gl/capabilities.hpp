#pragma once
// What the object layer needs of the current context, checked once when a display
// (or a test context) is made.
#include "src/util/error.hpp"

namespace lum::platform::gl {

// One line per missing capability, joined by line breaks. Needs a current context, whose
// features it records for the object layer (below).
Status check_capabilities();

// What the current context offers the object layer, read once by check_capabilities.
// GL objects live on the main thread, so the record belongs to its one context.
struct ContextFeatures {
  // GL 4.5 or GL_ARB_direct_state_access: objects are edited by name; without it they
  // are bound for each edit and the previous binding is put back.
  bool direct_state_access = false;
};
const ContextFeatures& context_features();

// Version of the current context as major * 10 + minor (45 for 4.5).
int context_version();
bool has_extension(std::string_view name);

// Whether the current context renders on the CPU (Mesa's llvmpipe or softpipe): there a
// read-back is done by the CPU inside glReadPixels whatever its destination.
bool renders_on_cpu();

// Seamless filtering across cube faces, where the context offers it.
void enable_seamless_cube_maps();

}  // namespace lum::platform::gl
