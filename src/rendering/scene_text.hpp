#pragma once
// The quoted list forms that scene messages print.
#include "src/util/debug_text.hpp"

namespace lum::rendering {

using lum::debug_list;
using lum::debug_quoted;
using lum::pretty_debug_list;

}  // namespace lum::rendering
