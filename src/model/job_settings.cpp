#include "model/job_settings.h"

#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/job_fields.h"
#include "platform/messages.h"

namespace tessary {
namespace {

constexpr std::string_view kCaptions[kFieldCount] = {
    "Left X:",     "Bottom Y:",  "Width:",    "Height:",   "Z Clearance:", "Z Stock Top:", "Z Bottom:",
    "Horz. Cuts:", "Vert. Cuts:", "Max Dip:", "Max Rise:", "Feed Rate:",   "Cutter Dia.:"};
constexpr std::string_view kDefaults[kFieldCount] = {"0",  "0",   "1",   "1",   "0.1", "0",    "-.1",
                                                     "50", "50", ".01", ".01", "15.", ".0625"};
constexpr std::string_view kColorCaptions[kColorBoxCount] = {"Invert Red", "Invert Green", "Invert Blue",
                                                             "Ignore Red", "Ignore Green", "Ignore Blue"};
constexpr std::string_view kFilterCaptions[kFilterBoxCount] = {"Height Squared", "Invert", "Top-Bottom Amp",
                                                               "Height Rooted"};
constexpr std::string_view kDirCaptions[kDirBoxCount] = {"Cut up", "Cut down", "Cut left", "Cut right"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v < base ? v : -1;
}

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

}  // namespace

std::string_view FieldCaption(int index) { return kCaptions[index]; }
std::string_view FieldDefault(int index) { return kDefaults[index]; }
std::string_view ColorCaption(int index) { return kColorCaptions[index]; }
std::string_view FilterCaption(int index) { return kFilterCaptions[index]; }
std::string_view DirCaption(int index) { return kDirCaptions[index]; }

double ParseNumber(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n') s += c;

  if (s.size() >= 2 && s[0] == '&') {
    if (s[1] == 'H' || s[1] == 'h') return ReadInteger(std::string_view(s).substr(2), 16);
    if (s[1] == 'O' || s[1] == 'o') return ReadInteger(std::string_view(s).substr(2), 8);
  }
  size_t length = DecimalLength(s);
  if (length == 0) return 0;
  s.resize(length);
  return ReadDecimal(s);
}

double ReadField(const JobFields& fields, int index) { return ParseNumber(fields.BoundText(index)); }

bool RequireFinite(double value, int index, MessageSink& messages) {
  if (std::isfinite(value)) return true;
  messages.Show("The number in \"" + std::string(FieldCaption(index)) + "\" is too large.");
  return false;
}

}  // namespace tessary
