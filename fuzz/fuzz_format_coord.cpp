// FormatCoord against the plain %.7g reference: four bytes are taken as a
// float's bits, any other input as decimal text read to the nearest float.
// Both forms must give the reference's bytes, in plain decimal only, and
// must not write past kCoordTextMax.

#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "format/format_coord.h"
#include "format/format_coord_reference.h"

namespace {

std::string Show(float value, const std::optional<std::string>& got, const std::optional<std::string>& expected) {
  char bits[64];
  std::uint32_t b;
  std::memcpy(&b, &value, 4);
  std::snprintf(bits, sizeof bits, "value %.9g (bits %08x): ", static_cast<double>(value), b);
  return bits + (got ? "\"" + *got + "\"" : std::string("none")) + " expected " +
         (expected ? "\"" + *expected + "\"" : std::string("none"));
}

// -?(0|[1-9][0-9]*) then "." and digits ending in a non-zero one, or a lone ".".
bool PlainDecimal(const std::string& text) {
  std::size_t p = 0;
  if (p < text.size() && text[p] == '-') ++p;
  const std::size_t int_start = p;
  while (p < text.size() && text[p] >= '0' && text[p] <= '9') ++p;
  const std::size_t int_digits = p - int_start;
  if (int_digits == 0 || (int_digits > 1 && text[int_start] == '0')) return false;
  if (p == text.size()) return !(text[0] == '-' && text == "-0");
  if (text[p] != '.') return false;
  ++p;
  if (p == text.size()) return true;  // a whole number's point
  const std::size_t frac_start = p;
  while (p < text.size() && text[p] >= '0' && text[p] <= '9') ++p;
  return p == text.size() && p - frac_start <= 4 && text.back() != '0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  float value = 0;
  if (size == 4) {
    std::memcpy(&value, data, 4);
  } else {
    const char* text = reinterpret_cast<const char*>(data);
    if (std::from_chars(text, text + size, value).ec != std::errc()) return 0;
  }
  const std::optional<std::string> expected = tessary::testing::ReferenceFormatCoord(value);
  const std::optional<std::string> got = tessary::FormatCoord(value);
  FUZZ_CHECK(got == expected, Show(value, got, expected));
  FUZZ_CHECK(tessary::CoordInRange(value) == expected.has_value(), Show(value, got, expected));

  // The raw form, into a buffer of exactly the documented size.
  auto out = std::make_unique<char[]>(tessary::kCoordTextMax);
  const int length = tessary::FormatCoord(value, out.get());
  if (!expected) {
    FUZZ_CHECK(length == 0, Show(value, got, expected));
    return 0;
  }
  FUZZ_CHECK(std::string(out.get(), static_cast<std::size_t>(length)) == *expected, Show(value, got, expected));
  FUZZ_CHECK(PlainDecimal(*expected), Show(value, got, expected) + " is not plain decimal");
  return 0;
}
