// The SPIR-V tools run as children fed through a pipe, here stood in for by `cat`.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "src/vfx/spirv.hpp"
#include "tests/support/temp_dir.hpp"

namespace lum::vfx {
namespace {

// PATH points at a folder whose `spirv-dis` echoes its input, for the test's lifetime.
class EchoingDisassembler {
 public:
  EchoingDisassembler() {
    test::write_file(dir_ / "spirv-dis", "#!/bin/sh\nexec cat\n");
    ::chmod((dir_ / "spirv-dis").c_str(), 0755);
    if (const char* p = std::getenv("PATH")) old_path_ = p;
    ::setenv("PATH", (dir_.path().string() + ":" + old_path_).c_str(), 1);
  }
  ~EchoingDisassembler() { ::setenv("PATH", old_path_.c_str(), 1); }

 private:
  test::TempDir dir_;
  std::string old_path_;
};

TEST(SpirvTools, ALargeModuleAndItsLargeListingPassWithoutDeadlock) {
  // Far more than a pipe holds in each direction while the child writes as it reads.
  const std::string module(4 << 20, 'a');
  EchoingDisassembler echo;
  auto listing = disassemble_spirv(std::as_bytes(std::span(module.data(), module.size())));
  ASSERT_TRUE(listing) << listing.error().joined();
  EXPECT_EQ(listing->size(), module.size());
  EXPECT_EQ(*listing, module);
}

}  // namespace
}  // namespace lum::vfx
