#pragma once

namespace lum {
// The process entry: logging, command line, dispatch, top-level error report.
int main_entry(int argc, char** argv);
}
