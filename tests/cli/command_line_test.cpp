/*
 * Tests parse_args, which takes the full argument vector including the program path and returns
 * either a filled Args record or a ParseExit holding text and an exit status. The tables cover
 * four things: exact error messages with status 1, help requests compared against golden texts
 * with status 0, the fields filled for valid command lines, and command_name matching the names
 * the parser accepts. The fixture clears LUM_PAGE_ORIGIN before each test because help text embeds
 * that origin.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "src/cli/args/command_line.hpp"
#include "tests/cli/golden.hpp"

namespace lum::cli {
namespace {

using Argv = std::vector<std::string>;

// The program path first, as the process receives it.
ParseOutcome parse(Argv args) {
  // The program path is prepended so the tables list only user arguments; parse_args uses the
  // first element as the invoked name.
  args.insert(args.begin(), "/usr/local/bin/lumo");
  return parse_args(args);
}

// Brackets make empty and spaced arguments visible in failure output, e.g. {"", "a b"} gives "[]
// [a b] ".
std::string describe(const Argv& args) {
  std::string out;
  for (const auto& a : args) out += "[" + a + "] ";
  return out;
}

// The help texts name the service's default page origin.
class CommandLine : public ::testing::Test {
 protected:
  // Runs before every test, so an origin set in the environment cannot change help text compared
  // against the goldens.
  void SetUp() override { unsetenv("LUM_PAGE_ORIGIN"); }
};

// Every row must yield a ParseExit whose output matches exactly and whose status is 1.
TEST_F(CommandLine, BadCommandLinesPrintTheirErrorAndExitWithOne) {
  struct Case {
    Argv args;
    std::string output;
  };
  // For example ("-c", "256", "number too large to fit in target type") gives "Error parsing
  // option '-c' with value '256': number too large to fit in target type" followed by two
  // newlines.
  const auto parse_error = [](std::string opt, std::string value, std::string reason) {
    return "Error parsing option '" + opt + "' with value '" + value + "': " + reason + "\n\n";
  };
  // Duplicate detection spans short and long spellings and names the second occurrence. Repeated
  // flags such as "-y -y" pass, since that row fails only on "-c". The numeric rows fix the
  // ranges: rec's crf tops out at 255, bitrate at 65535, and -l refuses 4294967296 and any minus
  // sign. Floats refuse "inf", "1e39" and a comma decimal separator.
  const Case cases[] = {
      // Top-level options come before the sub-command.
      {{"rec", "-i", "x"}, "Unrecognized argument: -i\n\n"},
      // No "--name=value" form and no bundled short switches.
      {{"--res=hd"}, "Unrecognized argument: --res=hd\n\n"},
      {{"rec", "-yj"}, "Unrecognized argument: -yj\n\n"},
      {{"-"}, "Unrecognized argument: -\n\n"},
      // The top level has no positional arguments, not even after "--".
      {{"x"}, "Unrecognized argument: x\n\n"},
      {{""}, "Unrecognized argument: \n\n"},
      {{"--", "-i"}, "Unrecognized argument: -i\n\n"},
      {{"fin", "v.mp4", "-c", "5"}, "Unrecognized argument: -c\n\n"},
      {{"dl", "a", "b", "c"}, "Unrecognized argument: c\n\n"},
      {{"audio-inputs", "x"}, "Unrecognized argument: x\n\n"},
      // Missing values and repeated values.
      {{"-t"}, "No value provided for option '-t'.\n\n"},
      {{"rec", "--bitrate"}, "No value provided for option '--bitrate'.\n\n"},
      {{"-i", "a", "--in", "b"}, parse_error("--in", "b", "duplicate values provided")},
      {{"--in", "a", "-i", "a"}, parse_error("-i", "a", "duplicate values provided")},
      {{"rec", "-y", "-y", "-c", "1", "-c", "2"}, parse_error("-c", "2", "duplicate values provided")},
      {{"--ipd", "1", "--ipd", "x"}, parse_error("--ipd", "x", "duplicate values provided")},
      // Numbers.
      {{"rec", "-c", "256"}, parse_error("-c", "256", "number too large to fit in target type")},
      {{"rec", "-b", "70000"}, parse_error("-b", "70000", "number too large to fit in target type")},
      {{"rec", "-l", "4294967296"}, parse_error("-l", "4294967296", "number too large to fit in target type")},
      {{"rec", "-l", "-5"}, parse_error("-l", "-5", "invalid digit found in string")},
      {{"-r", "30fps"}, parse_error("-r", "30fps", "invalid digit found in string")},
      {{"-r", " 30"}, parse_error("-r", " 30", "invalid digit found in string")},
      {{"-r", ""}, parse_error("-r", "", "cannot parse integer from empty string")},
      {{"-t", ""}, parse_error("-t", "", "cannot parse float from empty string")},
      {{"-t", "1,5"}, parse_error("-t", "1,5", "invalid float literal")},
      {{"-f", "inf"}, parse_error("-f", "inf", "invalid float literal")},
      {{"-d", "1e39"}, parse_error("-d", "1e39", "invalid float literal")},
      // Enumerations take their exact lower-case texts.
      {{"--stereo", "TOP-BOTTOM"}, parse_error("--stereo", "TOP-BOTTOM", "Matching variant not found")},
      {{"--stereo", "top_bottom"}, parse_error("--stereo", "top_bottom", "Matching variant not found")},
      {{"rec", "--ac", "mp3"}, parse_error("--ac", "mp3", "Matching variant not found")},
      // Required positional arguments.
      {{"dl"}, "Required positional arguments not provided:\n    shader_id_or_url\n\n"},
      {{"fin", "-y"}, "Required positional arguments not provided:\n    in_path_video\n\n"},
      {{"cam-opts"}, "Required positional arguments not provided:\n    camera_name\n\n"},
      // An option after a help request; help moves into the sub-command with it.
      {{"--help", "-i", "x"}, "Trailing arguments are not allowed after `help`.\n"},
      {{"help", "dl", "-y"}, "Trailing arguments are not allowed after `help`.\n"},
      {{"dl", "help", "x", "-y"}, "Trailing arguments are not allowed after `help`.\n"},
      {{"help", "nosuch"}, "Unrecognized argument: nosuch\n\n"},
  };
  for (const auto& c : cases) {
    const auto outcome = parse(c.args);
    // get_if gives null when parsing succeeded; the ASSERT then stops with the arguments printed.
    const auto* exit = std::get_if<ParseExit>(&outcome);
    ASSERT_NE(exit, nullptr) << describe(c.args);
    EXPECT_EQ(exit->output, c.output) << describe(c.args);
    EXPECT_EQ(exit->status, 1) << describe(c.args);
  }
}

// A help request is recognised as a "--help" switch or a leading "help" positional. It is accepted
// before or after the sub-command name, and a leading "--" still leaves "help" as a positional.
// Each request resolves to the help of the sub-command it accompanies.
TEST_F(CommandLine, HelpRequestsPrintTheRecordsHelpAndExitWithZero) {
  struct Case {
    Argv args;
    std::string golden;
  };
  const Case cases[] = {
      {{"--help"}, "help"},
      {{"help"}, "help"},
      {{"-i", "x", "--help"}, "help"},
      {{"--", "help"}, "help"},
      {{"--help", "--"}, "help"},
      {{"help", "dl"}, "help_dl"},
      {{"--help", "dl", "x"}, "help_dl"},
      {{"dl", "--help"}, "help_dl"},
      {{"dl", "help"}, "help_dl"},
      {{"dl", "x", "--", "--help"}, "help_dl"},
      {{"rec", "-y", "--help"}, "help_rec"},
      {{"--", "fin", "help"}, "help_fin"},
      {{"help", "inj"}, "help_inj"},
      {{"help", "ul"}, "help_ul"},
      {{"help", "pkg"}, "help_pkg"},
      {{"help", "genproj"}, "help_genproj"},
      {{"help", "new"}, "help_new"},
      {{"help", "audio-inputs"}, "help_audio-inputs"},
      {{"help", "cam-list"}, "help_cam-list"},
      {{"help", "cam-opts"}, "help_cam-opts"},
  };
  for (const auto& c : cases) {
    const auto outcome = parse(c.args);
    const auto* exit = std::get_if<ParseExit>(&outcome);
    ASSERT_NE(exit, nullptr) << describe(c.args);
    // The expected text is read through test::golden under the row's listed name.
    EXPECT_EQ(exit->output, test::golden(c.golden)) << describe(c.args);
    EXPECT_EQ(exit->status, 0) << describe(c.args);
  }
}

TEST_F(CommandLine, HelpShowsTheConfiguredPageOriginAndTheInvokedName) {
  // The origin is set just for this parse and cleared right after it, so it cannot reach later
  // tests.
  setenv("LUM_PAGE_ORIGIN", "http://127.0.0.1:8123", 1);
  const auto outcome = parse_args({"./build/lumo-dev", "--help"});
  unsetenv("LUM_PAGE_ORIGIN");
  const auto& text = std::get<ParseExit>(outcome).output;
  // Only the file name of the invoked path appears: "./build/lumo-dev" prints as "lumo-dev".
  EXPECT_TRUE(text.starts_with("Usage: lumo-dev [-i <in>]")) << text;
  EXPECT_NE(text.find("  -i, --in          shader to run: ID or full url\n"
                      "                    (http://127.0.0.1:8123/view/<ID>) or path to project.ron\n"),
            std::string::npos)
      << text;

  // Sub-command usage lines also carry the invoked name.
  const auto sub = parse_args({"lumo-dev", "cam-list", "--help"});
  EXPECT_TRUE(std::get<ParseExit>(sub).output.starts_with("Usage: lumo-dev cam-list\n")) << std::get<ParseExit>(sub).output;
}

// Each row pairs arguments with a check lambda; SCOPED_TRACE attaches the arguments to any failure
// inside it.
TEST_F(CommandLine, ValidCommandLinesFillTheRecords) {
  struct Case {
    Argv args;
    std::function<void(const Args&)> check;
  };
  const Case cases[] = {
      {{},
       [](const Args& a) {
         // With no arguments every optional field is empty and no sub-command is chosen.
         EXPECT_FALSE(a.in || a.cfg || a.res || a.fps || a.audio || a.midi || a.time || a.skipbeats || a.fov);
         EXPECT_FALSE(a.vr || a.refetch || a.invproj || a.version);
         EXPECT_EQ(a.stereo, StereoMode::Mono);
         // Without --ipd the field holds 0.063.
         EXPECT_FLOAT_EQ(a.ipd, 0.063f);
         EXPECT_FALSE(a.command);
       }},
      {{"-i", "https://example.org/view/abc", "--cfg", "my.ron", "--vr", "--stereo", "anaglyph", "--ipd", "0.07",
        "-s", "anything at all", "-r", "0", "-a", "song.wav", "-m", "port name:1", "-c", "-c", "-d", "+2.5e1",
        "-f", "90.", "-p", "-V", "-V"},
       [](const Args& a) {
         EXPECT_EQ(a.in, Path("https://example.org/view/abc"));
         EXPECT_EQ(a.cfg, Path("my.ron"));
         // "-c" and "-V" each appear twice on this line; a repeated switch sets its flag without a
         // duplicate error.
         EXPECT_TRUE(a.vr && a.refetch && a.invproj && a.version);
         EXPECT_EQ(a.stereo, StereoMode::Anaglyph);
         EXPECT_FLOAT_EQ(a.ipd, 0.07f);
         // The resolution text is stored verbatim, with no format checked at parse time.
         EXPECT_EQ(a.res, "anything at all");
         EXPECT_EQ(a.fps, 0);
         EXPECT_EQ(a.audio, Path("song.wav"));
         // The MIDI value keeps its space and colon; it is taken as a whole argument.
         EXPECT_EQ(a.midi, Path("port name:1"));
         // "+2.5e1" parses as 25 and "90." as 90, so a leading sign, exponent and trailing dot are
         // accepted.
         EXPECT_EQ(a.skipbeats, 25.0f);
         EXPECT_EQ(a.fov, 90.0f);
       }},
      // A value is the next argument, whatever it looks like.
      {{"-t", "-1.5"}, [](const Args& a) { EXPECT_EQ(a.time, -1.5f); }},
      {{"-i", "help"}, [](const Args& a) { EXPECT_EQ(a.in, Path("help")); }},
      {{"--time", ".5", "rec", "-o", "-y"},
       [](const Args& a) {
         EXPECT_EQ(a.time, 0.5f);
         const auto& r = std::get<RecordArgs>(*a.command);
         // "-o" consumes the next argument whatever it looks like, so "-y" becomes the output path
         // and overwrite stays false.
         EXPECT_EQ(r.out, Path("-y"));
         EXPECT_FALSE(r.overwrite);
       }},
      {{"rec"},
       [](const Args& a) {
         const auto& r = std::get<RecordArgs>(*a.command);
         EXPECT_FALSE(r.out || r.len || r.ac);
         EXPECT_FALSE(r.overwrite || r.real_time || r.lossless || r.finalize || r.h265 || r.inject || r.ambix);
         // rec defaults: crf 18 and bitrate 384.
         EXPECT_EQ(r.crf, 18);
         EXPECT_EQ(r.bitrate, 384);
       }},
      // In rec, -h is H.265 and -r is real time, not the top-level frame rate.
      {{"-r", "60", "rec", "-h", "-r", "-x", "-l", "+10", "-c", "0", "-b", "65535", "--ac", "fdk-aac", "-e", "-f",
        "-j", "-y", "--out", "o.mp4"},
       [](const Args& a) {
         // "-r" before "rec" is the top-level frame rate; after it, "-r" sets real_time and "-h"
         // sets h265.
         EXPECT_EQ(a.fps, 60);
         const auto& r = std::get<RecordArgs>(*a.command);
         EXPECT_TRUE(r.h265 && r.real_time && r.ambix && r.lossless && r.finalize && r.inject && r.overwrite);
         // "+10" is accepted for the unsigned length even though "-5" is refused.
         EXPECT_EQ(r.len, 10u);
         EXPECT_EQ(r.crf, 0);
         EXPECT_EQ(r.bitrate, 65535);
         // Both "fdk-aac" here and "libfdk_aac" in the fin row map to LibfdkAac.
         EXPECT_EQ(r.ac, AudioCodec::LibfdkAac);
         EXPECT_EQ(r.out, Path("o.mp4"));
       }},
      {{"fin", "v.mkv", "--crf", "255", "--ac", "libfdk_aac", "--stereo", "top-bottom", "-x"},
       [](const Args& a) {
         const auto& f = std::get<FinalizeArgs>(*a.command);
         EXPECT_EQ(f.in_path_video, Path("v.mkv"));
         // 255 is the largest crf accepted, matching the 256 error row.
         EXPECT_EQ(f.crf, 255);
         EXPECT_EQ(f.ac, AudioCodec::LibfdkAac);
         EXPECT_EQ(f.stereo, StereoMode::TopBottom);
         EXPECT_TRUE(f.ambix);
         EXPECT_FALSE(f.inject || f.h265 || f.overwrite || f.out);
         EXPECT_EQ(f.bitrate, 384);
       }},
      {{"inj", "in.mp4", "out.mp4", "--stereo", "left-right", "-y"},
       [](const Args& a) {
         const auto& i = std::get<InjectArgs>(*a.command);
         EXPECT_EQ(i.in_path_video, Path("in.mp4"));
         // The second positional is optional; the next row leaves it empty.
         EXPECT_EQ(i.m_out_path_video, Path("out.mp4"));
         EXPECT_EQ(i.stereo, StereoMode::LeftRight);
         EXPECT_TRUE(i.overwrite);
         EXPECT_FALSE(i.ambix);
       }},
      {{"inj", "in.mp4"}, [](const Args& a) { EXPECT_FALSE(std::get<InjectArgs>(*a.command).m_out_path_video); }},
      {{"dl", "abc"},
       [](const Args& a) {
         const auto& d = std::get<DownloadArgs>(*a.command);
         EXPECT_EQ(d.shader_id_or_url, "abc");
         // Without an output directory, dl uses "extracted_shaders".
         EXPECT_EQ(d.out_dir, Path("extracted_shaders"));
         EXPECT_FALSE(d.overwrite);
       }},
      // After "--" everything is positional, and the sub-command reads its rest afresh.
      {{"--", "dl", "--", "-y", "--"},
       [](const Args& a) {
         const auto& d = std::get<DownloadArgs>(*a.command);
         // The first "--" makes "dl" a positional that selects the sub-command. dl then reads its
         // own "--", so "-y" becomes the id and the final "--" becomes the output directory.
         EXPECT_EQ(d.shader_id_or_url, "-y");
         EXPECT_EQ(d.out_dir, Path("--"));
         EXPECT_FALSE(d.overwrite);
       }},
      {{"ul", "-y", "folder"},
       [](const Args& a) {
         const auto& u = std::get<UploadArgs>(*a.command);
         EXPECT_EQ(u.shader_folder, Path("folder"));
         // In ul, "-y" sets force, not an overwrite field.
         EXPECT_TRUE(u.force);
       }},
      {{"pkg", "folder", "out.json", "--overwrite"},
       [](const Args& a) {
         const auto& p = std::get<PackageArgs>(*a.command);
         EXPECT_EQ(p.shader_folder, Path("folder"));
         EXPECT_EQ(p.output_json_file_path, Path("out.json"));
         // The long form "--overwrite" sets the same flag the short "-y" sets elsewhere.
         EXPECT_TRUE(p.overwrite);
       }},
      {{"genproj", "proj"}, [](const Args& a) { EXPECT_EQ(std::get<GenProjectArgs>(*a.command).folder_name, Path("proj")); }},
      {{"new", "My Shader", "dir", "-y"},
       [](const Args& a) {
         const auto& n = std::get<NewShaderArgs>(*a.command);
         // A single argument with a space stays one name.
         EXPECT_EQ(n.name, "My Shader");
         EXPECT_EQ(n.out_dir, Path("dir"));
         EXPECT_TRUE(n.overwrite);
       }},
      {{"audio-inputs"}, [](const Args& a) { EXPECT_TRUE(std::holds_alternative<AudioInputsArgs>(*a.command)); }},
      {{"cam-list"}, [](const Args& a) { EXPECT_TRUE(std::holds_alternative<CamListArgs>(*a.command)); }},
      {{"cam-opts", "USB Camera"},
       [](const Args& a) { EXPECT_EQ(std::get<CamOptsArgs>(*a.command).camera_name, "USB Camera"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.args));
    const auto outcome = parse(c.args);
    const auto* args = std::get_if<Args>(&outcome);
    ASSERT_NE(args, nullptr) << std::get<ParseExit>(outcome).output;
    c.check(*args);
  }
}

TEST(CommandName, NamesEverySubCommand) {
  const std::pair<Command, std::string_view> cases[] = {
      {RecordArgs{}, "rec"},        {FinalizeArgs{}, "fin"},       {InjectArgs{}, "inj"},
      {DownloadArgs{}, "dl"},       {UploadArgs{}, "ul"},          {PackageArgs{}, "pkg"},
      {GenProjectArgs{}, "genproj"}, {NewShaderArgs{}, "new"},     {AudioInputsArgs{}, "audio-inputs"},
      {CamListArgs{}, "cam-list"},  {CamOptsArgs{}, "cam-opts"},
  };
  for (const auto& [command, name] : cases) {
    // Each alternative of Command must map to its command-line name.
    EXPECT_EQ(command_name(command), name);
    // The name selects the same sub-command on the command line.
    Argv args{std::string(name)};
    // These sub-commands require a positional argument, so "x" is added to avoid the
    // required-argument error.
    if (name == "fin" || name == "inj" || name == "dl" || name == "ul" || name == "pkg" || name == "genproj" ||
        name == "new" || name == "cam-opts")
      args.push_back("x");
    const auto outcome = parse(args);
    ASSERT_TRUE(std::holds_alternative<Args>(outcome)) << name;
    // Comparing variant indices confirms that the name selects the very alternative it came from.
    EXPECT_EQ(std::get<Args>(outcome).command->index(), command.index());
  }
}

}  // namespace
}  // namespace lum::cli
