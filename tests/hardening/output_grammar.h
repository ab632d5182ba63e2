#pragma once

// What a toolpath and a line file may hold, line by line: CR LF after every
// line and nowhere else, the four toolpath forms and the LINE record, every
// number plain decimal (an optional "-", digits without a leading zero, at
// most four decimals without a trailing zero, or a whole number's point;
// never an exponent, a blank, "+", "-0", "inf" or "nan").

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace tessary::testing {

// Reads one number at p; false when what stands there is not one.
inline bool PlainNumber(const std::string& s, std::size_t& p) {
  const std::size_t start = p;
  if (p < s.size() && s[p] == '-') ++p;
  const std::size_t digits = p;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
  if (p == digits || (p - digits > 1 && s[digits] == '0')) return false;
  if (p < s.size() && s[p] == '.') {
    ++p;
    const std::size_t fraction = p;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
    if (p - fraction > 4 || (p > fraction && s[p - 1] == '0')) return false;
  }
  return s.compare(start, p - start, "-0") != 0 && s.compare(start, p - start, "-0.") != 0;
}

inline bool Literal(const std::string& s, std::size_t& p, const char* text) {
  const std::size_t n = std::strlen(text);
  if (s.compare(p, n, text) != 0) return false;
  p += n;
  return true;
}

// "G00Z<n>", "X<n>Y<n>", "G01", or a point line "X<n>" / "Y<n>" with an
// optional "Z<n>".
inline bool WellFormedToolpathLine(const std::string& line) {
  std::size_t p = 0;
  if (line == "G01") return true;
  if (Literal(line, p, "G00Z")) return PlainNumber(line, p) && p == line.size();
  if (line.empty() || (line[0] != 'X' && line[0] != 'Y')) return false;
  const char axis = line[0];
  p = 1;
  if (!PlainNumber(line, p)) return false;
  if (p == line.size()) return true;
  if (axis == 'X' && line[p] == 'Y') {  // a pass's start
    ++p;
    return PlainNumber(line, p) && p == line.size();
  }
  return Literal(line, p, "Z") && PlainNumber(line, p) && p == line.size();
}

// "LINE   " and six numbers, then ",10,1,1".
inline bool WellFormedRecord(const std::string& line) {
  std::size_t p = 0;
  if (!Literal(line, p, "LINE   ")) return false;
  for (int field = 0; field < 6; ++field)
    if (!PlainNumber(line, p) || !Literal(line, p, ",")) return false;
  return Literal(line, p, "10,1,1") && p == line.size();
}

// The lines of file, each of which ended in CR LF. A byte left over after
// the last CR LF, or a lone CR or LF, is reported in error.
inline std::vector<std::string> CrLfLines(const std::string& file, std::string& error) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < file.size()) {
    const std::size_t end = file.find_first_of("\r\n", start);
    if (end == std::string::npos || file.compare(end, 2, "\r\n") != 0) {
      error = "a line without CR LF at byte " + std::to_string(start);
      return lines;
    }
    lines.push_back(file.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The first ill-formed line of a toolpath and its line file, or "" when
// both are well formed and hold as many lines as `points` points in
// `passes` passes imply. passes = 0 skips the counts.
inline std::string CheckPostedFiles(const std::string& toolpath, const std::string& lines, std::size_t passes = 0,
                                    std::size_t points = 0) {
  std::string error;
  const std::vector<std::string> path_lines = CrLfLines(toolpath, error);
  if (!error.empty()) return "toolpath: " + error;
  const std::vector<std::string> records = CrLfLines(lines, error);
  if (!error.empty()) return "line file: " + error;
  for (const std::string& line : path_lines)
    if (!WellFormedToolpathLine(line)) return "toolpath line \"" + line + "\"";
  for (const std::string& line : records)
    if (!WellFormedRecord(line)) return "line file record \"" + line + "\"";
  std::size_t point_lines = 0;
  for (std::size_t k = 0; k < path_lines.size(); ++k) {
    const bool header = path_lines[k].rfind("G00Z", 0) == 0;
    if (header && (k + 2 >= path_lines.size() || path_lines[k + 2] != "G01"))
      return "a pass header without its G01 at line " + std::to_string(k + 1);
    if (!header && path_lines[k] != "G01" && !(k > 0 && path_lines[k - 1].rfind("G00Z", 0) == 0)) ++point_lines;
  }
  if (point_lines != records.size())
    return std::to_string(point_lines) + " point lines but " + std::to_string(records.size()) + " records";
  if (passes != 0 && path_lines.size() != 3 * passes + points)
    return std::to_string(path_lines.size()) + " toolpath lines, expected " + std::to_string(3 * passes + points);
  if (passes != 0 && records.size() != points)
    return std::to_string(records.size()) + " records, expected " + std::to_string(points);
  return "";
}

}  // namespace tessary::testing
