/*
 * Reads the roughing values from text and writes lengths back as text. The three number readers
 * share one strict parser and add their own range, while the tool reader builds on
 * ParseToolSetting and narrows what it accepts. Each works on a local result first, so the
 * caller's value changes only on success.
 */
#include "model/roughing_job.h"

#include <charconv>
#include <cmath>

namespace tessary {
namespace {

bool Number(std::string_view text, double& value) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // std::from_chars takes a minus sign but not a plus, so a leading plus is dropped here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double read = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
  // The number must use up the whole text, so "3mm" is refused; from_chars also reads "inf" and
  // "nan", which the last test turns away.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(read)) return false;
  value = read;
  return true;
}

}  // namespace

bool ParseStepDown(std::string_view text, double& value, std::string& error) {
  double read = 0;
  if (!Number(text, read) || !(read > 0)) {
    error = "a length more than 0";
    return false;
  }
  value = read;
  return true;
}

bool ParseStepover(std::string_view text, double& value, std::string& error) {
  double read = 0;
  // The stepover is a share, not a percentage: 0.4 and 1 pass, 40 does not.
  if (!Number(text, read) || !(read > 0 && read <= 1)) {
    error = "a share more than 0 and at most 1";
    return false;
  }
  value = read;
  return true;
}

bool ParseAllowance(std::string_view text, double& value, std::string& error) {
  double read = 0;
  if (!Number(text, read) || !(read >= 0)) {
    error = "a length of 0 or more";
    return false;
  }
  value = read + 0.0;  // -0 reads as 0
  return true;
}

bool ParseRoughTool(std::string_view text, ToolSetting& tool, std::string& error) {
  const std::optional<ToolSetting> setting = ParseToolSetting(text, error);
  if (!setting) return false;
  // A bare "ball" parses well but has diameter 0, meaning that its size comes from "Cutter Dia.",
  // so it is refused here.
  if (setting->diameter <= 0) {
    error =
        "the tool's own diameter (ball:DIA, flat:DIA, bull:DIA:CORNER, vbit:DIA:ANGLE or "
        "taper:TIP_RADIUS:ANGLE:DIA)";
    return false;
  }
  tool = *setting;
  return true;
}

std::string RoughingNumberText(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

}  // namespace tessary
