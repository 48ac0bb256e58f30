// Real records exported from the service: each one is read, extracted into a shader
// folder, read back and packed; it either comes back intact or fails cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>

#include "src/asset/extract.hpp"
#include "src/asset/folder_reader.hpp"
#include "src/asset/load_path.hpp"
#include "src/asset/shader_files.hpp"
#include "tests/asset/log_capture.hpp"
#include "tests/support/temp_dir.hpp"
#include "vitrine/convert.hpp"
#include "vitrine/json_writer.hpp"

namespace lum::asset {
namespace {

namespace fs = std::filesystem;
using vitrine::PassKind;
using vitrine::RenderPass;

// Keyboard, webcam, microphone and sound-stream inputs stand for a kind of input: the
// folder keeps the kind, and loading gives the preset's id and path.
bool kind_only(vitrine::InputType t) {
  using vitrine::InputType;
  return t == InputType::Keyboard || t == InputType::Webcam || t == InputType::Mic || t == InputType::Musicstream;
}

// What a shader folder keeps of a pass: code, params, outputs and the last input per channel.
std::string compare_passes(const vitrine::Shader& original, const vitrine::Shader& back) {
  std::map<PassKind, const RenderPass*> want, got;
  for (const auto& p : original.renderpass) want[*vitrine::pass_kind_of_render_pass(p)] = &p;
  for (const auto& p : back.renderpass) got[*vitrine::pass_kind_of_render_pass(p)] = &p;
  if (want.size() != got.size()) return "different passes";
  for (const auto& [kind, w] : want) {
    auto it = got.find(kind);
    if (it == got.end()) return fmt::format("pass {} missing", name_of(kind));
    const RenderPass& g = *it->second;
    std::string k(name_of(kind));
    if (g.code != w->code) return k + ": code differs";
    if (g.params != w->params) return k + ": params differ";
    // A sound pass the service sent without outputs comes back with its fixed one.
    const bool sound_gained_output = kind == PassKind::Sound && w->outputs.empty() && g.outputs.size() == 1;
    if (g.outputs != w->outputs && !sound_gained_output) return k + ": outputs differ";
    std::map<int, vitrine::Input> last;
    for (const auto& in : w->inputs)
      if (in.channel >= 0 && in.channel <= 3) last[in.channel] = in;
    std::vector<vitrine::Input> inputs;
    for (auto& [ch, in] : last) inputs.push_back(in);
    if (g.inputs.size() != inputs.size()) return k + ": inputs differ in number";
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      if (g.inputs[i].sampler != inputs[i].sampler) return k + ": sampler differs";
      vitrine::Input expected = inputs[i];
      if (kind_only(expected.type)) expected.id = g.inputs[i].id, expected.filepath = g.inputs[i].filepath;
      if (g.inputs[i] != expected) return fmt::format("{}: input {} differs", k, inputs[i].id);
    }
  }
  return {};
}

TEST(Fixtures, ExtractReadAndPackEveryRecord) {
  const fs::path dir = lum::test::fixtures_dir();
  if (dir.empty()) GTEST_SKIP() << "the shared shader fixtures are not present beside the checkout";
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".json") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());

  lum::test::ScopedLogLevel quiet("error");
  int round_trips = 0;
  std::map<std::string, int> failures;
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    lum::test::TempDir tmp;
    auto shader = load_shader(file, false);
    if (!shader) {
      // Records in an older export form: refused with the reader's place.
      EXPECT_NE(shader.error().joined().find(" at line "), std::string::npos) << shader.error().joined();
      ++failures["read: " + shader.error().causes().back().substr(0, shader.error().causes().back().find(" at line"))];
      continue;
    }
    testing::internal::CaptureStderr();
    auto extracted = extract_shader(*shader, tmp / "out", false);
    testing::internal::GetCapturedStderr();
    if (!extracted) {
      EXPECT_FALSE(fs::exists(tmp / "out")) << "a refused record left files behind";
      ++failures["extract: " + extracted.error().joined()];
      continue;
    }
    const fs::path folder = tmp / "out" / shader_file_stem(*shader);
    auto back = read_shader_folder(folder, false);
    ASSERT_TRUE(back) << back.error().joined();
    EXPECT_EQ(back->info.id, shader->info.id);
    EXPECT_EQ(back->info.name, shader->info.name);
    EXPECT_EQ(back->info.tags, shader->info.tags);

    // Pack as pkg does and read the package again.
    const fs::path package = tmp / "package.json";
    ASSERT_TRUE(write_whole_file(package, vitrine::shader_to_json_pretty(*back)));
    auto packed = load_shader(package, false);
    ASSERT_TRUE(packed) << packed.error().joined();
    EXPECT_EQ(*packed, *back);

    std::string diff = compare_passes(*shader, *back);
    if (diff.empty())
      ++round_trips;
    else
      ++failures["differs: " + diff];
  }
  std::cout << round_trips << " of " << files.size() << " records round-trip\n";
  for (const auto& [why, n] : failures) std::cout << "  " << n << " x " << why << "\n";
  // Everything that was extracted must come back; only refusals may be missing.
  for (const auto& [why, n] : failures) EXPECT_FALSE(why.starts_with("differs")) << why;
}

}  // namespace
}  // namespace lum::asset
