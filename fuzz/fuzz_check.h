#pragma once

// What a fuzz target asserts: a broken expectation prints what was wrong
// and aborts, which the fuzzer (or the corpus replay) reports as a crash
// together with the input that caused it.

#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition, ...)                                                       \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::fprintf(stderr, "  %s\n", ::tessary::fuzz::Describe(__VA_ARGS__).c_str());    \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

namespace tessary::fuzz {

inline std::string Describe() { return ""; }
inline std::string Describe(const std::string& what) { return what; }

// Bytes shown with their non-printing characters escaped.
inline std::string Escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127 && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", c);
      out += code;
    }
  }
  return out;
}

}  // namespace tessary::fuzz
