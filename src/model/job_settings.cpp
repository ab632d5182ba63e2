/*
 * Turns the text typed into a job's field into a double and tells whether all of it was
 * understood. ParseNumber strips blanks, tries the &H and &O prefixes and otherwise cuts the text
 * to its leading decimal form before strtod_l sees it. ReadsWhole follows the same grammar without
 * computing a value, so a change to one needs the same change in the other. Overflow comes out as
 * infinity, which RequireFinite turns into a message.
 */
#include "model/job_settings.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "model/message_catalogue.h"
#include "platform/job_fields.h"
#include "platform/messages.h"

namespace tessary {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v < base ? v : -1;
}

// Summing in a double makes long digit strings round instead of wrapping. Reading stops at the
// first character outside the base, so "18" in base 8 gives 1, and no digits give 0.
double ReadInteger(std::string_view digits, int base) {
  double value = 0;
  for (char c : digits) {
    int v = DigitValue(c, base);
    if (v < 0) break;
    value = value * base + v;
  }
  return value;
}

// Length of the longest leading "sign digits point digits exponent" form,
// or 0 when no number begins.
size_t DecimalLength(std::string_view s) {
  size_t p = 0;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
  size_t digits = 0;
  while (p < s.size() && IsDigit(s[p])) ++p, ++digits;
  if (p < s.size() && s[p] == '.') {
    ++p;
    while (p < s.size() && IsDigit(s[p])) ++p, ++digits;
  }
  if (digits == 0) return 0;
  // An exponent counts only when a digit follows it: "2e+" has length 1, "2e+3" has length 4.
  if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
    size_t q = p + 1;
    if (q < s.size() && (s[q] == '+' || s[q] == '-')) ++q;
    if (q < s.size() && IsDigit(s[q])) {
      while (q < s.size() && IsDigit(s[q])) ++q;
      p = q;
    }
  }
  return p;
}

double ReadDecimal(const std::string& number) {
  // The C locale: "." is the decimal point whatever the user's locale.
  static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", locale_t{});
  return strtod_l(number.c_str(), nullptr, c_locale);
}

std::string WithoutBlanks(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n') s += c;
  return s;
}

}  // namespace

double ParseNumber(std::string_view text) {
  std::string s = WithoutBlanks(text);

  if (s.size() >= 2 && s[0] == '&') {
    if (s[1] == 'H' || s[1] == 'h') return ReadInteger(std::string_view(s).substr(2), 16);
    if (s[1] == 'O' || s[1] == 'o') return ReadInteger(std::string_view(s).substr(2), 8);
  }
  // The cut keeps out forms strtod_l would accept by itself: "inf" and "0x10" both read as 0 here.
  size_t length = DecimalLength(s);
  if (length == 0) return 0;
  s.resize(length);
  return ReadDecimal(s);
}

bool ReadsWhole(std::string_view text) {
  const std::string s = WithoutBlanks(text);
  if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
    const int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
    for (std::size_t k = 2; k < s.size(); ++k)
      if (DigitValue(s[k], base) < 0) return false;
    // A bare "&H" is not whole, though ParseNumber reads it as 0.
    return s.size() > 2;
  }
  return !s.empty() && DecimalLength(s) == s.size();
}

std::string ReadingOf(std::string_view text) {
  char reading[32];
  // The shortest form of a double takes at most 24 characters, so the buffer cannot run out.
  const auto written = std::to_chars(reading, reading + sizeof reading, ParseNumber(text));
  return std::string(reading, written.ptr);
}

double ReadField(const JobFields& fields, int index) { return ParseNumber(fields.BoundText(index)); }

bool RequireFinite(double value, int index, MessageSink& messages, Severity severity) {
  if (std::isfinite(value)) return true;
  messages.Show(NumberTooLargeMessage(FieldCaption(index), severity));
  return false;
}

}  // namespace tessary
