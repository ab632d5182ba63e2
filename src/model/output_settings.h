#pragma once

#include <optional>
#include <string_view>

#include "platform/messages.h"

namespace tessary {

class JobFields;

// How the toolpath is written for a machine. The batch front end fills it
// from its options; the window's settings and job files fill the same type.
// The default writes today's plain text, byte for byte.
enum class Dialect { kPlain, kLinuxCnc, kGrbl };
enum class Units { kInch, kMm };

struct OutputSettings {
  Dialect dialect = Dialect::kPlain;
  Units units = Units::kInch;          // the word G20 or G21; the lengths are written as they are
  std::optional<double> plunge_feed;   // each pass's first move down; none: the cutting feed
  std::optional<int> spindle_rpm;      // none: the spindle is left to the operator
  double dwell_seconds = 3;            // after the spindle starts
  double tolerance = 0;                // simplification along each pass; 0 is off
};

// The names the options and settings files use: "plain", "linuxcnc",
// "grbl"; "inch", "mm".
std::string_view DialectName(Dialect dialect);
std::optional<Dialect> DialectFromName(std::string_view name);
inline constexpr std::string_view kDialectNames = "plain, linuxcnc, grbl";
std::string_view UnitsName(Units units);
std::optional<Units> UnitsFromName(std::string_view name);
inline constexpr std::string_view kUnitsNames = "inch, mm";

// Most spindle speed, dwell and feed a file may hold.
inline constexpr int kMostSpindleRpm = 1000000;
inline constexpr double kMostDwellSeconds = 3600;
inline constexpr double kMostFeed = 32767;
inline constexpr double kMostTolerance = 1;

// The cutting feed of a dialect that writes feeds: the "Feed Rate:" field.
double CuttingFeed(const JobFields& fields);

// Whether the job can be written with these settings: a dialect other than
// plain needs a Feed Rate more than zero (and a plunge feed, when given,
// too). The refusal's message, or nothing. Checked before anything is
// written.
std::optional<Message> CheckOutputSettings(const OutputSettings& settings, const JobFields& fields);

}  // namespace tessary
