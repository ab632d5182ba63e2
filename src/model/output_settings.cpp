/*
 * Turns the output choices to and from their names, and checks them against the job's fields
 * before a toolpath is written. The check reports the first problem it meets as a message, and an
 * empty result means that the settings pass.
 */
#include "model/output_settings.h"


#include "model/field_table.h"
#include "model/job_settings.h"
#include "model/message_catalogue.h"
#include "platform/job_fields.h"

namespace tessary {

std::string_view DialectName(Dialect dialect) {
  switch (dialect) {
    case Dialect::kLinuxCnc:
      return "linuxcnc";
    case Dialect::kGrbl:
      return "grbl";
    default:
      return "plain";
  }
}

std::optional<Dialect> DialectFromName(std::string_view name) {
  // Comparing with DialectName's own results keeps both directions in step. The match is exact, so
  // "GRBL" gives nothing, and a new dialect must join this list to be found.
  for (Dialect d : {Dialect::kPlain, Dialect::kLinuxCnc, Dialect::kGrbl})
    if (name == DialectName(d)) return d;
  return std::nullopt;
}

std::string_view UnitsName(Units units) { return units == Units::kMm ? "mm" : "inch"; }

std::optional<Units> UnitsFromName(std::string_view name) {
  for (Units u : {Units::kInch, Units::kMm})
    if (name == UnitsName(u)) return u;
  return std::nullopt;
}

double CuttingFeed(const JobFields& fields) { return ReadField(fields, kFeedRate); }

std::optional<Message> CheckOutputSettings(const OutputSettings& settings, const JobFields& fields) {
  // Plain output skips the feed, plunge, spindle and dwell checks; the tolerance is checked for
  // every dialect.
  if (settings.dialect != Dialect::kPlain) {
    const double feed = CuttingFeed(fields);
    // Written as a negated comparison so that a NaN, which compares false with everything, is
    // refused too.
    if (!(feed > 0)) return FeedRateMessage(DialectName(settings.dialect));
    if (!(feed <= kMostFeed)) return kFeedTooLargeMessage;
    if (settings.plunge_feed && !(*settings.plunge_feed > 0 && *settings.plunge_feed <= kMostFeed))
      return kPlungeFeedMessage;
    if (settings.spindle_rpm && !(*settings.spindle_rpm > 0 && *settings.spindle_rpm <= kMostSpindleRpm))
      return kSpindleMessage;
    if (!(settings.dwell_seconds >= 0 && settings.dwell_seconds <= kMostDwellSeconds)) return kDwellMessage;
  }
  if (!(settings.tolerance >= 0 && settings.tolerance <= kMostTolerance)) return kToleranceMessage;
  return std::nullopt;
}

}  // namespace tessary
