/*
 * Converts a cutter between its colon-separated text and a ToolSetting. Parsing splits the text,
 * finds the kind in a table, checks how many numbers follow, reads them all, and only then tests
 * each shape's geometry. Each refusal fills error and returns nothing. Writing puts the numbers
 * back in the order in which parsing expects them.
 */
#include "model/tool_setting.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace tessary {
namespace {

// Gives at least one part, so the caller may take parts[0] even for an empty text. A trailing
// colon gives an empty last part: "flat:" splits into "flat" and "", and Number refuses the
// second.
std::vector<std::string_view> SplitAtColons(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = text.find(':', start);
    parts.push_back(
        text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) return parts;
    start = colon + 1;
  }
}

// A whole part as a finite decimal number.
std::optional<double> Number(std::string_view part) {
  double value = 0;
  const char* end = part.data() + part.size();
  // Nothing is trimmed and from_chars takes no plus sign, so " 3" and "+3" are refused. The cast
  // to float in the test below turns away 1e39, which a double can hold but a float cannot.
  const auto [at, error] = std::from_chars(part.data(), end, value, std::chars_format::general);
  // Beyond single precision no length or angle can be worked with.
  if (error != std::errc() || at != end || !std::isfinite(static_cast<float>(value))) return std::nullopt;
  return value;
}

// Without a format, to_chars writes the shortest text that reads back as the same double; that
// takes at most 24 characters, so the buffer is large enough.
std::string Text(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::optional<ToolSetting> ParseToolSetting(std::string_view text, std::string& error) {
  const std::vector<std::string_view> parts = SplitAtColons(text);
  const std::string_view kind = parts[0];
  struct Form {
    std::string_view kind;
    ToolSetting::Shape shape;
    std::size_t least, most;  // numbers after the kind
    std::string_view usage;
  };
  // The switch further down indexes the numbers without testing how many there are, except where a
  // form has an optional one. A change to a count here must be matched there.
  static constexpr Form kForms[] = {
      {"ball", ToolSetting::Shape::kBall, 0, 1, "ball or ball:DIA"},
      {"flat", ToolSetting::Shape::kFlat, 1, 1, "flat:DIA"},
      {"bull", ToolSetting::Shape::kBullNose, 2, 2, "bull:DIA:CORNER"},
      {"vbit", ToolSetting::Shape::kVBit, 2, 3, "vbit:DIA:ANGLE[:TIP]"},
      {"taper", ToolSetting::Shape::kTaperedBall, 3, 3, "taper:TIP_RADIUS:ANGLE:DIA"},
  };
  const Form* form = nullptr;
  for (const Form& f : kForms)
    if (f.kind == kind) form = &f;
  if (form == nullptr) {
    error = "unknown tool '" + std::string(kind) + "'; valid: " + std::string(kToolForms);
    return std::nullopt;
  }
  const std::string usage(form->usage);
  // The kind itself is not counted: "bull:6:1" has three parts and two numbers.
  const std::size_t count = parts.size() - 1;
  if (count < form->least || count > form->most) {
    error = "tool '" + std::string(text) + "' takes the form " + usage;
    return std::nullopt;
  }
  std::vector<double> n;
  for (std::size_t k = 1; k < parts.size(); ++k) {
    const std::optional<double> value = Number(parts[k]);
    if (!value) {
      error =
          "tool '" + std::string(text) + "': '" + std::string(parts[k]) + "' is not a number (" + usage + ")";
      return std::nullopt;
    }
    n.push_back(*value);
  }
  // Returns std::nullopt, so a case can set the error and leave the function in a single
  // statement.
  auto refuse = [&](const std::string& why) {
    error = "tool '" + std::string(text) + "': " + why + " (" + usage + ")";
    return std::nullopt;
  };

  ToolSetting tool;
  tool.shape = form->shape;
  switch (form->shape) {
    case ToolSetting::Shape::kBall:
      // The diameter stays 0, which is what TakesCutterDia looks for.
      if (n.empty()) return tool;
      if (!(n[0] > 0)) return refuse("DIA must be more than 0");
      tool.diameter = n[0];
      return tool;
    case ToolSetting::Shape::kFlat:
      if (!(n[0] > 0)) return refuse("DIA must be more than 0");
      tool.diameter = n[0];
      return tool;
    case ToolSetting::Shape::kBullNose:
      if (!(n[0] > 0)) return refuse("DIA must be more than 0");
      // The corner may reach half the diameter, where the rounding meets at the axis: "bull:6:3"
      // passes and "bull:6:4" does not.
      if (!(n[1] > 0 && n[1] <= n[0] / 2)) return refuse("CORNER must be more than 0 and at most DIA / 2");
      tool.diameter = n[0];
      tool.corner_radius = n[1];
      return tool;
    case ToolSetting::Shape::kVBit:
      if (!(n[0] > 0)) return refuse("DIA must be more than 0");
      if (!(n[1] > 0 && n[1] < 180))
        return refuse("ANGLE (the included angle, degrees) must lie between 0 and 180");
      // The tip is optional, so the count is tested before n[2] is read. A tip as wide as DIA
      // would leave no sloping flank, so it must be smaller.
      if (n.size() > 2 && !(n[2] >= 0 && n[2] < n[0]))
        return refuse("TIP must be at least 0 and less than DIA");
      tool.diameter = n[0];
      tool.angle = n[1];
      tool.tip = n.size() > 2 ? n[2] : 0;
      return tool;
    case ToolSetting::Shape::kTaperedBall:
      if (!(n[0] > 0)) return refuse("TIP_RADIUS must be more than 0");
      if (!(n[1] > 0 && n[1] < 90))
        return refuse("ANGLE (the taper per side, degrees) must lie between 0 and 90");
      // Twice the tip radius is the tip ball's own diameter, and the tool cannot be narrower than
      // that: "taper:1:5:2" passes, "taper:1:5:1.5" does not.
      if (!(n[2] >= 2 * n[0])) return refuse("DIA must be at least 2 x TIP_RADIUS");
      // This form gives the tip first and the diameter last, unlike the others, and tip holds a
      // radius here where the V-bit stores a diameter.
      tool.tip = n[0];
      tool.angle = n[1];
      tool.diameter = n[2];
      return tool;
  }
  // Reached only for a shape that no case handles, since each case returns.
  return std::nullopt;
}

std::string ToolSettingText(const ToolSetting& tool) {
  switch (tool.shape) {
    case ToolSetting::Shape::kBall:
      return tool.diameter > 0 ? "ball:" + Text(tool.diameter) : "ball";
    case ToolSetting::Shape::kFlat:
      return "flat:" + Text(tool.diameter);
    case ToolSetting::Shape::kBullNose:
      return "bull:" + Text(tool.diameter) + ":" + Text(tool.corner_radius);
    case ToolSetting::Shape::kVBit: {
      std::string text = "vbit:" + Text(tool.diameter) + ":" + Text(tool.angle);
      // A pointed tip is left out, and parsing puts 0 back, so "vbit:6:60" survives the round trip
      // unchanged.
      if (tool.tip > 0) text.append(":").append(Text(tool.tip));
      return text;
    }
    case ToolSetting::Shape::kTaperedBall:
      // Keeps the parser's order of tip radius, angle and diameter; swapping them would read back
      // as a different tool or be refused.
      return "taper:" + Text(tool.tip) + ":" + Text(tool.angle) + ":" + Text(tool.diameter);
  }
  return "ball";
}

}  // namespace tessary
