/*
 * Builds the fixed text around the moves of a non-plain dialect: a header with job comment, units,
 * modes and spindle start, and a footer that retracts and stops. MakeGcodeDialect assembles both
 * and formats the two feeds, which GcodeWriter later puts on the moves.
 */
#include "posting/gcode_dialect.h"

#include <string_view>

#include "format/format_coord.h"

namespace tessary {
namespace {

// A value FormatCoord rejects, such as NaN or 40000, becomes "?", so values that end up in G-code
// words must be in range.
std::string Number(float value) { return FormatCoord(value).value_or("?"); }

// A number for people to read: "1" rather than "1.".
std::string Plain(float value) {
  std::string text = Number(value);
  if (text.size() > 1 && text.back() == '.') text.pop_back();
  return text;
}

// What a comment may hold in every dialect: printable ASCII but the
// brackets that open and close a comment, ';' that starts one, '%' that
// marks a program's ends, and GRBL's real-time commands '?', '!' and '~'
// (acted on the moment they arrive, comment or not).
char CommentChar(unsigned char c) {
  if (c < 0x20 || c > 0x7e) return '_';
  switch (c) {
    case '(':
    case ')':
    case ';':
    case '%':
    case '?':
    case '!':
    case '~':
      return '_';
    default:
      return static_cast<char>(c);
  }
}

// One byte in gives one byte out, so a length measured before cleaning still holds; a two-byte
// UTF-8 letter becomes "__".
std::string CommentText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) out += CommentChar(static_cast<unsigned char>(c));
  return out;
}

}  // namespace

std::string HeaderComment(const JobSummary& job, Units units, std::size_t limit) {
  std::string_view name = job.picture;
  if (const auto slash = name.find_last_of('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const std::string unit(UnitsName(units));
  const std::string rest = ", part size " + Plain(job.width) + " x " + Plain(job.height) + " " + unit + ", " +
                           std::to_string(job.cuts_x) + " x " + std::to_string(job.cuts_y) + " cuts, cutter " +
                           Plain(job.cutter_dia) + " " + unit;
  const std::string start = "(Tessary: ";
  const std::size_t fixed = start.size() + rest.size() + 3;  // ")" and CR LF
  std::string shown = CommentText(name);
  if (fixed + shown.size() > limit) {
    // With limit 80 and fixed 60, room is 17, and 60 + 17 + 3 dots fills the line exactly.
    // Comparing first keeps the unsigned subtraction from wrapping.
    const std::size_t room = limit > fixed + 3 ? limit - fixed - 3 : 0;
    shown = shown.substr(0, room) + "...";
  }
  return start + shown + CommentText(rest) + ")";
}

std::optional<GcodeDialect> MakeGcodeDialect(const OutputSettings& settings, const JobSummary& job,
                                             double cutting_feed, float clearance) {
  if (settings.dialect == Dialect::kPlain) return std::nullopt;
  GcodeDialect d;
  d.dialect = settings.dialect;
  d.line_limit = settings.dialect == Dialect::kGrbl ? 80 : 256;
  d.cutting_feed.Set(static_cast<float>(cutting_feed));
  // Without a plunge feed both texts carry the same bits, so GcodeWriter sees no feed change
  // between plunge and cut.
  d.plunge_feed.Set(static_cast<float>(settings.plunge_feed.value_or(cutting_feed)));

  const std::string end = "\r\n";
  d.header = HeaderComment(job, settings.units, d.line_limit) + end;
  d.header += (settings.units == Units::kMm ? "G21" : "G20") + end;
  d.header += "G90 G94 G17" + end;
  // The dwell depends on M3: with no spindle speed, dwell_seconds has no effect.
  if (settings.spindle_rpm) {
    d.header += "M3 S" + std::to_string(*settings.spindle_rpm) + end;
    if (settings.dwell_seconds > 0) d.header += "G4 P" + Number(static_cast<float>(settings.dwell_seconds)) + end;
  }
  // The cutter rises to the clearance before M5, while the spindle still turns.
  d.footer = "G00Z" + Number(clearance) + end;
  if (settings.spindle_rpm) d.footer += "M5" + end;
  d.footer += "M2" + end;
  return d;
}

}  // namespace tessary
