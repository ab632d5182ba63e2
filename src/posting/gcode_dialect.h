#pragma once

#include <optional>
#include <string>

#include "model/output_settings.h"
#include "posting/coord_text.h"

namespace tessary {

// What the header comment says of the job.
struct JobSummary {
  std::string picture;      // the picture's path; the comment names its file name
  float width = 0, height = 0;
  int cuts_x = 0, cuts_y = 0;  // the grid's steps along X and Y
  float cutter_dia = 0;
};

// How a dialect other than plain looks around the moves: the header and
// footer lines (CR LF each) and the feed words the writer puts on the
// moves.
struct GcodeDialect {
  Dialect dialect = Dialect::kLinuxCnc;
  CoordText cutting_feed;  // "F" and this, before the first cutting move
  CoordText plunge_feed;   // on each pass's first move, down from the clearance
  std::string header;      // ends with the line before the first rapid to the clearance
  std::string footer;      // from the last cutting move: up to the clearance, spindle off, end
  std::size_t line_limit = 0;  // the longest line the dialect takes, CR LF included
};

// The dialect of settings, or nothing for plain. settings must have passed
// CheckOutputSettings and clearance must be in range.
std::optional<GcodeDialect> MakeGcodeDialect(const OutputSettings& settings, const JobSummary& job,
                                             double cutting_feed, float clearance);

// The header's comment: "(" text ")", with what a comment cannot hold
// replaced and the picture's name cut short to keep the line (with CR LF)
// within limit.
std::string HeaderComment(const JobSummary& job, Units units, std::size_t limit);

}  // namespace tessary
