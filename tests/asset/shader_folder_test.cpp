/*
 * Covers the round trip between a shader record and a folder on disk. extract_shader writes one
 * .frag file per pass plus a shader.ron description, and read_shader_folder rebuilds a record from
 * such a folder. The extraction tests fix the log lines, the resulting file set, overwriting with
 * and without -y, names refused before any write, and that a failed write leaves no half-made
 * folder. The reading tests fix how pass files are found and named, how the description is
 * decoded, and the exact error chains for broken folders. A LogCapture must be alive around the
 * call whose log is compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "src/asset/extract.hpp"
#include "src/asset/folder_reader.hpp"
#include "tests/asset/log_capture.hpp"
#include "tests/support/file_size_limit.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/vitrine/records_fixture.hpp"

namespace lum::asset {
namespace {

namespace fs = std::filesystem;
using lum::test::read_file;
using lum::test::TempDir;
using lum::test::write_file;

// Names are sorted because directory iteration has no fixed order.
std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ExtractShader, WritesFolderAndReadsBack) {
  TempDir tmp;
  const vitrine::Shader shader = vitrine::test::multipass_shader();
  const fs::path folder = tmp / "out/extracted" / "Xt3cWn-glass_tunnel_v2";
  {
    // Scoped so that the capture holds only the extraction's lines.
    lum::test::LogCapture log;
    ASSERT_TRUE(extract_shader(shader, tmp / "out/extracted", false));
    // Pass files are logged in record order, then the description, then a hint on packaging the
    // folder.
    EXPECT_EQ(log.text(),
              "[INFO ] extracting pass to " + (folder / "Common.frag").string() + "\n" +
                  "[INFO ] extracting pass to " + (folder / "Buffer A.frag").string() + "\n" +
                  "[INFO ] extracting pass to " + (folder / "Image.frag").string() + "\n" +
                  "[INFO ] extracting shader: " + (folder / "shader.ron").string() + "\n" +
                  "[INFO ] to package for import, run `lumo pkg \"" + folder.string() + "\"`\n");
  }
  EXPECT_EQ(listing(folder), (std::vector<std::string>{"Buffer A.frag", "Common.frag", "Image.frag", "shader.ron"}));
  // Code byte for byte, CR LF kept.
  EXPECT_EQ(read_file(folder / "Buffer A.frag"), shader.renderpass[1].code);
  std::string ron = read_file(folder / "shader.ron");
  // The description uses CR LF line ends and tab indents. Pass code lives only in the .frag files,
  // so no code field appears here.
  EXPECT_TRUE(ron.starts_with("#![enable(implicit_some)]\r\n(\r\n\tmeta: (\r\n\t\tid: \"Xt3cWn\",\r\n")) << ron;
  EXPECT_EQ(ron.find("code:"), std::string::npos);
  EXPECT_NE(ron.find("\t\t\t\t\tasset: Misc(Keyboard),\r\n"), std::string::npos);

  lum::test::LogCapture log;
  // true turns on a log line for each file read.
  auto back = read_shader_folder(folder, true);
  ASSERT_TRUE(back) << back.error().joined();
  EXPECT_NE(log.text().find("[INFO ] reading pass file " + (folder / "Image.frag").string() + "\n"), std::string::npos);
  EXPECT_EQ(back->renderpass, shader.renderpass);  // the fixture uses the kinds' own names and presets
  EXPECT_EQ(back->flags, shader.flags);
  EXPECT_EQ(back->info.name, shader.info.name);
  EXPECT_EQ(back->info.description, shader.info.description);
  EXPECT_EQ(back->info.date, "1358124981");
  EXPECT_EQ(back->info.username, "None");
  EXPECT_EQ(back->info.published, 2);
  EXPECT_EQ(back->ver, "0.1");

  // Without logging nothing is written to the log.
  lum::test::LogCapture quiet;
  ASSERT_TRUE(read_shader_folder(folder, false));
  EXPECT_EQ(quiet.text(), "");
}

TEST(ExtractShader, ExistingFolder) {
  TempDir tmp;
  vitrine::Shader shader = vitrine::test::multipass_shader();
  // An empty name makes the folder name the id followed by a bare dash.
  shader.info.name = "";
  const fs::path folder = tmp / "Xt3cWn-";
  // The folder already holds old pass files and a description, plus user files including a .RON
  // file and a subfolder.
  write_file(folder / "shader.ron", "old");
  write_file(folder / "Image.frag", "old");
  write_file(folder / "old.FRAG", "old");
  write_file(folder / "notes.txt", "mine");
  write_file(folder / "Shader.RON", "mine");
  write_file(folder / "textures/a.png", "mine");

  // Without overwrite, an existing folder is refused and left untouched.
  auto refused = extract_shader(shader, tmp.path(), false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "shader folder exists. use -y to overwrite");
  EXPECT_EQ(read_file(folder / "Image.frag"), "old");
  // Six entries, because the textures folder counts as one.
  EXPECT_EQ(listing(folder).size(), 6u);

  // A record that cannot be converted leaves the old folder as it was, even with -y.
  vitrine::Shader broken = shader;
  // An input id with no matching preset makes conversion fail, and it fails before any file is
  // touched.
  broken.renderpass[1].inputs[1].id = "NotAPreset";
  auto not_converted = extract_shader(broken, tmp.path(), true);
  ASSERT_FALSE(not_converted);
  EXPECT_EQ(not_converted.error().text(), "asset not found");
  EXPECT_EQ(listing(folder).size(), 6u);
  EXPECT_EQ(read_file(folder / "shader.ron"), "old");

  // With overwrite, the pass files and shader.ron are rewritten and old.FRAG disappears, while
  // notes.txt, Shader.RON and textures stay.
  ASSERT_TRUE(extract_shader(shader, tmp.path(), true));
  EXPECT_EQ(listing(folder), (std::vector<std::string>{"Buffer A.frag", "Common.frag", "Image.frag", "Shader.RON",
                                                       "notes.txt", "shader.ron", "textures"}));
  EXPECT_EQ(read_file(folder / "Image.frag"), shader.renderpass[2].code);
}


// A write that fails half-way leaves nothing a retry would trip over: no new folder, and
// an old one (with -y) as it was.
TEST(ExtractShader, AFailedWriteLeavesNothingBehind) {
  TempDir tmp;
  vitrine::Shader shader = vitrine::test::multipass_shader();
  // Image.frag becomes 4096 bytes, four times the 1024-byte limit set below, so its write fails
  // partway.
  shader.renderpass[2].code = std::string(4096, 'x');  // Image.frag, past the limit
  const fs::path folder = tmp / "out" / "Xt3cWn-glass_tunnel_v2";
  {
    test::FileSizeLimit full(1024);
    auto r = extract_shader(shader, tmp / "out", false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "file `" + (folder / "Image.frag").string() + "` could not be written");
  }
  // Even the out folder made for the write is gone, so the retry below starts from nothing.
  EXPECT_FALSE(fs::exists(tmp / "out"));
  ASSERT_TRUE(extract_shader(shader, tmp / "out", false));
  EXPECT_EQ(listing(tmp / "out"), std::vector<std::string>{"Xt3cWn-glass_tunnel_v2"});

  // This user file must survive the failed overwrite that follows.
  write_file(folder / "notes.txt", "mine");
  const auto before = listing(folder);
  {
    test::FileSizeLimit full(1024);
    ASSERT_FALSE(extract_shader(shader, tmp / "out", true));
  }
  // The failed overwrite leaves the old folder as it was: the same entries and the old pass code.
  EXPECT_EQ(listing(folder), before);
  EXPECT_EQ(read_file(folder / "Image.frag"), shader.renderpass[2].code);
  // No working folder is left beside the shader folder.
  EXPECT_EQ(listing(tmp / "out"), std::vector<std::string>{"Xt3cWn-glass_tunnel_v2"});
}

TEST(ExtractShader, UnsafeNamesAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    std::string id, pass_name, error;
    // Empty keeps the fixture's shader name.
    std::string shader_name = {};
  };
  // The pass name limit is 250 bytes because .frag adds 5, reaching 255. The folder name abc- plus
  // 252 bytes is 256, one past 255.
  const Case cases[] = {
      {"../x", "Image", "invalid shader id `../x`: only ASCII letters and digits are allowed"},
      {"a/b", "Image", "invalid shader id `a/b`: only ASCII letters and digits are allowed"},
      {"", "Image", "invalid shader id ``: only ASCII letters and digits are allowed"},
      {"ab c", "Image", "invalid shader id `ab c`: only ASCII letters and digits are allowed"},
      {"abc", "../evil", "pass name `../evil` cannot be used as a file name"},
      {"abc", "a/b", "pass name `a/b` cannot be used as a file name"},
      {"abc", "a\\b", "pass name `a\\b` cannot be used as a file name"},
      {"abc", "..", "pass name `..` cannot be used as a file name"},
      {"abc", ".", "pass name `.` cannot be used as a file name"},
      {"abc", "", "pass name `` cannot be used as a file name"},
      {"abc", std::string("a\0b", 3), "pass name `" + std::string("a\0b", 3) + "` cannot be used as a file name"},
      // Two passes writing one file would lose one pass's code.
      {"abc", "Common", "pass name `Common` is used twice"},
      {"abc", std::string(251, 'p'), "pass name `" + std::string(251, 'p') + "` is too long for a file name (at most 250 bytes)"},
      {"abc", "Image", "shader folder `abc-" + std::string(252, 'n') + "` is too long for a file name (at most 255 bytes)",
       std::string(252, 'n')},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    vitrine::Shader s = vitrine::test::multipass_shader();
    s.info.id = c.id;
    if (!c.shader_name.empty()) s.info.name = c.shader_name;
    // renderpass[2] is the Image pass and renderpass[0] is named Common, so naming this pass
    // Common makes two passes share one file.
    s.renderpass[2].name = c.pass_name;
    auto r = extract_shader(s, tmp / "out", false);
    ASSERT_FALSE(r) << c.id << " " << c.pass_name;
    EXPECT_EQ(r.error().text(), c.error);
    // The out folder never appears, so every check runs before the first write.
    EXPECT_FALSE(fs::exists(tmp / "out"));
  }
  {
    TempDir t;
    vitrine::Shader s = vitrine::test::multipass_shader();
    // An infinite parameter cannot be written as a number and is refused before anything is
    // written.
    s.renderpass[1].params["huge"] = std::numeric_limits<float>::infinity();
    auto r = extract_shader(s, t / "out", false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "parameter `huge` of pass `Buffer A` is not a finite number");
    EXPECT_FALSE(fs::exists(t / "out"));
  }
  // The id of a shader the service has not stored yet is still a fine name.
  TempDir tmp;
  vitrine::Shader s = vitrine::test::multipass_shader();
  // An id of -1 is accepted and used unchanged at the start of the folder name.
  s.info.id = "-1";
  EXPECT_TRUE(extract_shader(s, tmp.path(), false));
  EXPECT_TRUE(fs::exists(tmp / "-1-glass_tunnel_v2/shader.ron"));
}

// Names as long as a file name can be (255 bytes) are written and read back.
TEST(ExtractShader, TheLongestFileNamesAreWritten) {
  TempDir tmp;
  vitrine::Shader s = vitrine::test::multipass_shader();
  s.info.id = "abc";
  // abc- plus 251 bytes makes a folder name of exactly 255 bytes.
  s.info.name = std::string(251, 'n');
  // 3 + 246 + 1 = 250 bytes, so the pass file name with .frag is 255 bytes.
  const std::string buffer = "Buf" + std::string(246, 'f') + "A";
  s.renderpass[1].name = buffer;
  {
    lum::test::LogCapture quiet;
    auto r = extract_shader(s, tmp.path(), false);
    ASSERT_TRUE(r) << r.error().joined();
  }
  const fs::path folder = tmp / ("abc-" + s.info.name);
  // Only the one folder is created.
  EXPECT_EQ(listing(tmp.path()), std::vector<std::string>{folder.filename().string()});
  EXPECT_EQ(read_file(folder / (buffer + ".frag")), s.renderpass[1].code);
  auto back = read_shader_folder(folder, false);
  ASSERT_TRUE(back) << back.error().joined();
  // All three passes are read back, including the buffer with the longest name.
  EXPECT_EQ(back->renderpass.size(), 3u);
}

const std::string minimal_ron = "#![enable(implicit_some)]\r\n(meta: (id: \"abc\", name: \"N\"))";

TEST(ReadShaderFolder, PassFilesAndDescription) {
  TempDir tmp;
  const fs::path f = tmp / "shader";
  // The description text starts and ends with CR LF and spaces, and only the Image pass lists
  // parameters.
  write_file(f / "shader.ron",
             "(meta: (id: \"abc\", description: \"\\r\\n  first line\\r\\nsecond\\r\\n\\r\\n\"), passes: {Image: "
             "(params: {\"p\": 2})})");
  // Pass file extensions match in any letter case.
  write_file(f / "Image.FRAG", "\xEF\xBB\xBFimage code");
  // BufA.frag is read as the pass named Buffer A.
  write_file(f / "BufA.frag", "buffer code");
  // Only files ending exactly in .frag count, so a backup, a text file and a folder named sub.frag
  // are all skipped.
  write_file(f / "Image.frag.bak", "ignored");
  write_file(f / "notes.txt", "ignored");
  write_file(f / "sub.frag/x", "a folder is not a pass file");
  auto s = read_shader_folder(f, false);
  ASSERT_TRUE(s) << s.error().joined();
  // Surrounding whitespace is trimmed and CR LF becomes LF.
  EXPECT_EQ(s->info.description, "first line\nsecond");
  // Buffer A comes back before Image, and a pass file needs no entry in passes to be read.
  ASSERT_EQ(s->renderpass.size(), 2u);
  EXPECT_EQ(s->renderpass[0].name, "Buffer A");
  EXPECT_EQ(s->renderpass[0].code, "buffer code");
  EXPECT_TRUE(s->renderpass[0].params.empty());
  EXPECT_EQ(s->renderpass[1].name, "Image");
  EXPECT_EQ(s->renderpass[1].code, "\xEF\xBB\xBFimage code");  // a UTF-8 mark stays in pass code
  EXPECT_EQ(s->renderpass[1].params, (vitrine::ShaderParams{{"p", 2.0f}}));

  // shader.ron in UTF-16 with a mark reads like its UTF-8 form; an empty pass file gives empty code.
  const fs::path g = tmp / "utf16";
  std::string utf16 = "\xFF\xFE";
  // Pairing each ASCII byte with a zero byte gives its UTF-16LE form.
  for (char c : std::string("(meta: (id: \"x\"), passes: {Sound: ()})")) utf16 += std::string{c, '\0'};
  write_file(g / "shader.ron", utf16);
  write_file(g / "Sound.frag", "");
  auto u = read_shader_folder(g, false);
  ASSERT_TRUE(u) << u.error().joined();
  EXPECT_EQ(u->info.id, "x");
  ASSERT_EQ(u->renderpass.size(), 1u);
  EXPECT_EQ(u->renderpass[0].code, "");
  // Sound receives a default output although the description lists none.
  EXPECT_EQ(u->renderpass[0].outputs, std::vector<vitrine::Output>{(vitrine::Output{"XsfGRr", 0})});
}

TEST(ReadShaderFolder, Failures) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;  // name, content
    std::vector<std::string> chain;                           // the error, outermost first; "{}" is the folder
  };
  // image.frag in lower case fails name parsing. Code inside the metadata is refused before the
  // pass file is read. Unlike shader.ron, a UTF-16 pass file is refused as invalid UTF-8.
  const Case cases[] = {
      {{{"Image.frag", "x"}}, {"shader folder `{}` must have file named `shader.ron`"}},
      {{{"shader.ron", "(meta: (idd: \"x\"))"}},
       {"failed to load shader metadata from `{}/shader.ron`", "1:12: unknown field `idd`, expected one of `id`, `name`, `description`, `tags`"}},
      {{{"shader.ron", "(passes: {Image: (code: \"x\")})"}, {"image.frag", "never read"}},
       {"pass Image: no code allowed in shader metadata"}},
      {{{"shader.ron", "()"}, {"image.frag", ""}}, {"pass name parsing failed: image"}},
      {{{"shader.ron", "()"}, {"Buffer E.frag", ""}}, {"unexpected buffer pass name: Buffer E"}},
      {{{"shader.ron", "()"}, {"Cube B.frag", ""}}, {"unexpected cubemap pass name: Cube B"}},
      {{{"shader.ron", "()"}, {"Image.frag", std::string("\xFF\xFEx\0", 4)}},
       {"file `{}/Image.frag` could not be read", "stream did not contain valid UTF-8"}},
      {{{"shader.ron", "(passes: {Image: (), BufferA: ()})"}, {"Image.frag", "x"}},
       {"pass BufferA of `{}/shader.ron` has no file: `{}/Buffer A.frag` is missing"}},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    const fs::path f = tmp / "s";
    fs::create_directories(f);
    for (const auto& [name, content] : c.files) write_file(f / name, content);
    auto r = read_shader_folder(f, false);
    ASSERT_FALSE(r) << c.chain[0];
    std::vector<std::string> want;
    for (auto line : c.chain) {
      // Every {} is replaced with the folder's path before comparing.
      for (auto at = line.find("{}"); at != std::string::npos; at = line.find("{}")) line.replace(at, 2, f.string());
      want.push_back(line);
    }
    EXPECT_EQ(r.error().chain(), want);
  }
  // A folder that does not exist gets the same message as one without shader.ron.
  auto missing = read_shader_folder("/nonexistent/folder", false);
  EXPECT_EQ(missing.error().text(), "shader folder `/nonexistent/folder` must have file named `shader.ron`");
}

}  // namespace
}  // namespace lum::asset
