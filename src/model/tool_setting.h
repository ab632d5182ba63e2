#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessary {

// The cutter a job mills with, by its real sizes (length units, angles in
// degrees). The ball with no diameter of its own is the default and keeps
// the rule stored jobs rely on: the number in "Cutter Dia." is the ball's
// RADIUS, not its diameter.
struct ToolSetting {
  enum class Shape { kBall, kFlat, kBullNose, kVBit, kTaperedBall };

  Shape shape = Shape::kBall;
  // The cutting diameter: the widest the tool cuts. For the ball, 0 takes
  // the radius from "Cutter Dia."; otherwise the ball's diameter.
  double diameter = 0;
  double corner_radius = 0;  // bull-nose: the radius of the rounded corner
  // V-bit: the included angle between the two flanks (0 < angle < 180);
  // tapered ball-nose: the taper of each flank from the axis (0 < angle < 90).
  double angle = 0;
  // V-bit: the diameter of the flat tip (0 for a pointed one); tapered
  // ball-nose: the radius of the ball at its tip.
  double tip = 0;

  bool operator==(const ToolSetting&) const = default;
};

// Whether the tool is the default ball, whose radius is the number in
// "Cutter Dia." rather than a size of its own.
inline bool TakesCutterDia(const ToolSetting& tool) {
  return tool.shape == ToolSetting::Shape::kBall && !(tool.diameter > 0);
}

// The text form, shared by tessary-batch --tool and saved jobs:
//   ball                      the default: a ball whose radius is "Cutter Dia."
//   ball:DIA                  a ball of diameter DIA
//   flat:DIA                  a flat end mill
//   bull:DIA:CORNER           a bull-nose with corner radius CORNER
//   vbit:DIA:ANGLE[:TIP]      a V-bit of included angle ANGLE, flat tip TIP wide (0, pointed, by default)
//   taper:TIP_RADIUS:ANGLE:DIA  a tapered ball-nose: tip ball radius, taper angle per side, diameter
// Numbers are plain decimals ("3", "0.125", "1e-1"). nullopt, with error
// set to a one-line reason naming what is valid, for any other text.
std::optional<ToolSetting> ParseToolSetting(std::string_view text, std::string& error);

// The text that ParseToolSetting reads back as the same setting.
std::string ToolSettingText(const ToolSetting& tool);

// The forms ParseToolSetting accepts, for help texts and errors.
inline constexpr std::string_view kToolForms =
    "ball, ball:DIA, flat:DIA, bull:DIA:CORNER, vbit:DIA:ANGLE[:TIP] or taper:TIP_RADIUS:ANGLE:DIA";

}  // namespace tessary
