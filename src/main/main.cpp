#include "src/main/entry.hpp"

// Passes the arguments on unchanged and returns main_entry's exit status.
int main(int argc, char** argv) { return lum::main_entry(argc, argv); }
