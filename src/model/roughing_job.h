#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/tool_setting.h"

namespace tessary {

// Roughing and zig-zag finishing, as tessary-batch's --rough, --rough-tool,
// --step-down, --stepover, --stock-allowance and --zigzag, a job file's
// [roughing] and the window's Cutter dialog set them.
struct RoughingJob {
  bool zigzag = false;  // each finishing pass the other way, linked low along the edge
  bool rough = false;   // also write NAME-rough.nc and its line file
  // The roughing tool; none: a flat end mill of the finishing cutter's
  // diameter.
  std::optional<ToolSetting> tool;
  std::optional<double> step_down;  // none: half the roughing tool's diameter
  double stepover = 0.4;            // share of the roughing tool's diameter
  std::optional<double> allowance;  // none: 0.01 inch, or 0.254 with mm
  bool operator==(const RoughingJob&) const = default;
};

// The readings of each roughing value from its text, shared by the batch
// options, the job files and the window. Each gives false, leaving value
// as it was, for a text that is not a number in range; error then tells
// what is wanted ("a length more than 0").
bool ParseStepDown(std::string_view text, double& value, std::string& error);
bool ParseStepover(std::string_view text, double& value, std::string& error);
bool ParseAllowance(std::string_view text, double& value, std::string& error);
// The roughing tool: a --tool text that gives the tool's own diameter;
// error is ParseToolSetting's, or "the tool's own diameter (...)".
bool ParseRoughTool(std::string_view text, ToolSetting& tool, std::string& error);

// A length as these readings write it back: the shortest text that reads
// as the same number.
std::string RoughingNumberText(double value);

}  // namespace tessary
