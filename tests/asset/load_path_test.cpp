/*
 * Checks how load_shader chooses a reader from the path it is given. Accepted paths are a shader
 * folder, any .ron file inside one whatever its letter case, a folder whose name ends in .json, or
 * a .json export in UTF-8 or UTF-16, with or without a byte-order mark. Folders come from
 * extract_shader and JSON from shader_to_json_pretty, and every successful load must equal the
 * fixture record, so both routes have to agree. The later tests fix the exact error chains,
 * outermost message first, for unreadable, malformed and wrongly named inputs.
 */
#include <gtest/gtest.h>

#include "src/asset/extract.hpp"
#include "src/asset/load_path.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/unreadable_files.hpp"
#include "tests/vitrine/records_fixture.hpp"
#include "vitrine/json_writer.hpp"

namespace lum::asset {
namespace {

namespace fs = std::filesystem;
using lum::test::TempDir;
using lum::test::write_file;

// UTF-8 text as UTF-16 with its byte-order mark.
std::string utf16(std::string_view utf8, bool little) {
  // The mark is written in the same byte order as the code units that follow it.
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  auto unit = [&](char16_t u) {
    char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out += little ? std::string{lo, hi} : std::string{hi, lo};
  };
  for (std::size_t i = 0; i < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[i]);
    // The lead byte alone gives the sequence length: below 0x80 one byte, below 0xE0 two, below
    // 0xF0 three, otherwise four.
    std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // The lead byte keeps its low payload bits, for example 0x3F >> 2 = 0x0F for a 3-byte
    // sequence; each continuation byte then shifts in 6 more bits.
    char32_t cp = len == 1 ? b : b & (0x3F >> (len - 1));
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += len;
    // Code points beyond 0xFFFF become a surrogate pair: 0x10000 gives 0xD800 then 0xDC00, and
    // 0x10400 gives 0xD801 then 0xDC00.
    if (cp >= 0x10000) {
      unit(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      unit(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      unit(static_cast<char16_t>(cp));
    }
  }
  return out;
}

TEST(LoadShader, ByKindOfPath) {
  TempDir tmp;
  const vitrine::Shader shader = vitrine::test::multipass_shader();
  // The folder is named from the shader's id and name, which is why the next line can name it
  // directly.
  ASSERT_TRUE(extract_shader(shader, tmp / "folders", false));
  const fs::path folder = tmp / "folders/Xt3cWn-glass_tunnel_v2";
  // This folder load is the reference that every other kind of path must match.
  auto from_folder = load_shader(folder, false);
  ASSERT_TRUE(from_folder) << from_folder.error().joined();
  // The description inside and any other .ron file beside it lead to the same folder.
  write_file(folder / "other.RON", "");
  // Both files stand for their parent folder. The empty other.RON must therefore yield the
  // folder's description and pass files, not its own content.
  for (const fs::path& p : {folder / "shader.ron", folder / "other.RON"}) {
    auto r = load_shader(p, false);
    ASSERT_TRUE(r) << p << ": " << r.error().joined();
    EXPECT_EQ(*r, *from_folder);
  }
  // A folder whose name ends in .json is still a folder.
  fs::rename(folder, tmp / "folders/looks.json");
  // The kind of path is decided by what is on disk, not by the extension: a directory is read as a
  // folder even when its name ends in .json.
  auto dir_json = load_shader(tmp / "folders/looks.json", false);
  ASSERT_TRUE(dir_json) << dir_json.error().joined();
  EXPECT_EQ(*dir_json, *from_folder);

  // JSON files in any letter case and with any byte-order mark.
  const std::string text = vitrine::shader_to_json_pretty(shader);
  struct File {
    std::string name, bytes;
  };
  // Every file holds the same JSON text and differs only in the case of its name or in its
  // encoding, so each must load to exactly the original record.
  const File files[] = {{"plain.json", text},
                        {"Shader.JSON", text},
                        {"bom8.json", "\xEF\xBB\xBF" + text},
                        {"le.json", utf16(text, true)},
                        {"be.json", utf16(text, false)}};
  for (const auto& f : files) {
    write_file(tmp / f.name, f.bytes);
    auto r = load_shader(tmp / f.name, false);
    ASSERT_TRUE(r) << f.name << ": " << r.error().joined();
    EXPECT_EQ(*r, shader) << f.name;
  }
}

TEST(LoadShader, LongFilesStreamAcrossBlocks) {
  // Codes far beyond one 8192-byte block, with multi-byte characters split at block ends.
  TempDir tmp;
  vitrine::Shader shader = vitrine::test::multipass_shader();
  std::string code;
  // Each line is 18 bytes (3, then 9 of multi-byte sequences, then 6), so 5000 lines make 90000
  // bytes, about 11 blocks. Because 18 does not divide 8192, the block ends fall at different
  // places within lines.
  for (int i = 0; i < 5000; ++i) code += "// \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x8a line\n";
  shader.renderpass[2].code = code;
  const std::string text = vitrine::shader_to_json_pretty(shader);
  // The same code is also tried as UTF-16LE, whose different byte layout moves the block ends to
  // other places in the text.
  for (const auto& [name, bytes] : {std::pair{"long8.json", text}, std::pair{"long16.json", utf16(text, true)}}) {
    write_file(tmp / name, bytes);
    auto r = load_shader(tmp / name, false);
    ASSERT_TRUE(r) << name << ": " << r.error().joined();
    EXPECT_TRUE(r->renderpass[2].code == code) << name;  // no diff of 100 kB
  }
}

// Descriptions, pass files and JSON exports are read only when they are regular files
// within the bound; the refusal names the path and comes at once.
TEST(LoadShader, ReadsOnlyRegularFiles) {
  // Each unreadable kind gets its own temporary tree, so an entry planted for one kind cannot
  // affect the next.
  for (const auto kind : test::unreadable_kinds) {
    SCOPED_TRACE(test::name_of(kind));
    TempDir tmp;
    const fs::path described = tmp / "described", passes = tmp / "passes";
    fs::create_directories(described);
    test::plant_unreadable(kind, described / "shader.ron");
    // A folder load reads shader.ron first. Its failure is wrapped in a message naming the
    // metadata file, followed by the kind's own message.
    auto r = load_shader(described, false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().chain(),
              (std::vector<std::string>{"failed to load shader metadata from `" + (described / "shader.ron").string() + "`",
                                        test::unreadable_error(kind, described / "shader.ron")}));

    // A pass file that is not regular is no pass file.
    write_file(passes / "shader.ron", "(passes: {Image: ()})");
    // The description lists an Image pass, so the loader looks for Image.frag and meets the
    // planted entry there.
    test::plant_unreadable(kind, passes / "Image.frag");
    r = load_shader(passes, false);
    ASSERT_FALSE(r);
    const std::string frag = (passes / "Image.frag").string();
    // An oversized regular file fails while being read and keeps its read error; every other kind
    // is reported as if no pass file were there.
    const std::vector<std::string> want =
        kind == test::Unreadable::Oversized
            ? std::vector<std::string>{"file `" + frag + "` could not be read", test::unreadable_error(kind, frag)}
            : std::vector<std::string>{"pass Image of `" + (passes / "shader.ron").string() + "` has no file: `" +
                                       frag + "` is missing"};
    EXPECT_EQ(r.error().chain(), want);

    if (kind == test::Unreadable::Oversized) continue;  // JSON is streamed: its reader stops at the first NUL
    // The same kind planted at a .json path is refused by the JSON reader under its own outer
    // message.
    test::plant_unreadable(kind, tmp / "x.json");
    r = load_shader(tmp / "x.json", false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().chain(), (std::vector<std::string>{"failed to load json shader from `" + (tmp / "x.json").string() + "`",
                                                           test::unreadable_error(kind, tmp / "x.json")}));
  }
}

TEST(LoadShader, Failures) {
  TempDir tmp;
  const std::string text = vitrine::shader_to_json_pretty(vitrine::test::multipass_shader());
  write_file(tmp / "trailing.json", text + "\n}");
  // This one-line object lacks renderpass, and the error points at its last character, whose
  // column equals the string's length.
  const std::string nopass = R"({"ver":"1","info":{"id":"i","date":"d","viewed":0,"name":"n","username":"u",)"
                             R"("description":"","likes":0,"published":0,"flags":0,"tags":[]}})";
  write_file(tmp / "nopass.json", nopass);
  // This object has renderpass but no flags. The last check expects it to load with empty flags,
  // so flags is optional while renderpass is required.
  write_file(tmp / "noflags.json", R"({"ver":"1","info":{"id":"i","date":"d","viewed":0,"name":"n","username":"u",)"
                                    R"("description":"","likes":0,"published":0,"flags":0,"tags":[]},"renderpass":[]})");
  // The extension is reported without its dot, and a name without any extension gives an empty one
  // in the message.
  write_file(tmp / "shader.txt", text);
  write_file(tmp / "noext", text);
  struct Case {
    fs::path path;
    std::vector<std::string> chain;
  };
  // Expected messages join this folder string and the file name with '/'.
  const std::string t = tmp.path().string();
  const Case cases[] = {
      {tmp / "missing.json", {"shader not found: " + t + "/missing.json"}},
      {tmp / "shader.txt", {"invalid shader file extension: txt"}},
      {tmp / "noext", {"invalid shader file extension: "}},
      {tmp / "trailing.json",
       {"failed to load json shader from `" + t + "/trailing.json`",
        "trailing characters at line " + std::to_string(std::count(text.begin(), text.end(), '\n') + 2) + " column 1"}},
      {tmp / "nopass.json",
       {"failed to load json shader from `" + t + "/nopass.json`", "missing field `renderpass` at line 1 column " + std::to_string(nopass.size())}},
  };
  // Each case must fail with exactly this chain, outermost context first.
  for (const auto& c : cases) {
    auto r = load_shader(c.path, false);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().chain(), c.chain);
  }
  auto noflags = load_shader(tmp / "noflags.json", false);
  ASSERT_TRUE(noflags) << noflags.error().joined();
  EXPECT_TRUE(noflags->flags.empty());
}

}  // namespace
}  // namespace lum::asset
