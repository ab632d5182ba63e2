#pragma once

#include <string>
#include <string_view>

#include "model/field_table.h"
#include "platform/messages.h"

namespace tessary {

class JobFields;

// The one rule by which a field's text becomes a number: blanks ignored
// anywhere, &H and &O prefixes, else the longest leading decimal number
// with "." as the point whatever the locale. No number reads 0; a number
// beyond double range reads as +-infinity.
double ParseNumber(std::string_view text);

// True when ParseNumber reads the whole text as its number (blanks aside);
// false when it stops short, as at "2,5", "1/8" or "2mm", or finds none.
bool ReadsWhole(std::string_view text);

// What ParseNumber reads text as, in the fewest digits that read back as it
// ("2" for "2,5").
std::string ReadingOf(std::string_view text);

// ParseNumber of txt_bound(index).
double ReadField(const JobFields& fields, int index);

// A value that cannot be computed with (+-infinity) refuses the job: shows a
// message naming the field's caption and returns false. A stage that is
// skipped while the job goes on shows it as a warning.
bool RequireFinite(double value, int index, MessageSink& messages, Severity severity = Severity::kRefusal);

}  // namespace tessary
