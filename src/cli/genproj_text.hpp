#pragma once
// The text of the project template that genproj writes.
#include <optional>
#include <string>
#include <string_view>

namespace lum::cli {

struct ProjectTemplateValues {
  std::string res = "1600x900";
  float shift_midi_beats = 0.f;
  unsigned fps = 30;
  float fov = 60.f;
  std::optional<std::string> audio_input;
  std::optional<std::string> midi_input;
  std::string name;   // snake-case shader name
  std::string input;  // the -i text as given
  bool cubemap = false;
};

std::string project_template(const ProjectTemplateValues& v);

// "..." with \" \\ \n \r \t and \u{..} for other characters that are not printable.
std::string ron_quoted(std::string_view text);
// r"..." with as many # as it takes that no quote inside can end the string.
std::string ron_raw(std::string_view text);
// Plain decimal, fewest digits that read back as the same float, no exponent: 0, 1.5, 60.
std::string ron_number(float value);

}  // namespace lum::cli
