#include "simulation/gcode_reader.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "model/message_catalogue.h"

namespace tessary {
namespace {

// The farthest from nought a position may lie, in the file's unit: far
// beyond any machine, near enough that lengths and times stay finite.
constexpr double kFarthest = 1e6;

// The number at the start of text (sign, digits, point, digits); the count
// of characters read, 0 when there is none: a point or a sign without a
// digit ("X.", "X-.") is no number, as controllers refuse it. One too
// large for a double is infinite, one too small for it nought.
std::size_t ReadNumber(std::string_view text, double& value) {
  std::size_t n = 0;
  if (n < text.size() && (text[n] == '+' || text[n] == '-')) ++n;
  bool digit = false;
  for (; n < text.size() && (std::isdigit(static_cast<unsigned char>(text[n])) || text[n] == '.'); ++n)
    digit = digit || text[n] != '.';
  if (!digit) return 0;
  std::string_view number = text.substr(0, n);
  if (number.front() == '+') number.remove_prefix(1);
  // from_chars takes neither "+" nor a lone "." before digits the way G-code
  // writes them ("X.5", "X-.5"), so those are given a leading zero.
  const bool negative = number.front() == '-';
  if (negative) number.remove_prefix(1);
  std::string fixed = negative ? "-" : "";
  if (!number.empty() && number.front() == '.') fixed += '0';
  fixed += number;
  if (fixed.back() == '.') fixed += '0';
  const auto [end, error] = std::from_chars(fixed.data(), fixed.data() + fixed.size(), value);
  if (end != fixed.data() + fixed.size()) return 0;
  if (error == std::errc::result_out_of_range) {
    const std::string_view whole = number.substr(0, number.find('.'));
    const bool large = whole.find_first_not_of('0') != std::string_view::npos;
    value = large ? std::numeric_limits<double>::infinity() : 0.0;
    if (negative) value = -value;
  } else if (error != std::errc()) {
    return 0;
  }
  return n;
}

std::string Refusal(long long line, const std::string& what) {
  std::string text = "line ";
  text.append(std::to_string(line)).append(": ").append(what);
  return text;
}

// before, the word in double quotes, after (appended, not added: GCC 12
// warns wrongly about restrict on chains of +). A long word is quoted by
// its first characters; a control character or a stray byte shows as its
// code (\x1B), as in a file name.
std::string Said(const char* before, std::string_view word, const char* after) {
  std::string quoted = QuotedPath(word.size() > 20 ? word.substr(0, 16) : word);
  if (word.size() > 20) quoted.insert(quoted.size() - 1, "...");
  std::string text(before);
  text.append(quoted).append(after);
  return text;
}

// The line into words without its spaces and tabs, but within comments,
// and without the comment a ';' starts: controllers read "X 20", "G 1" and
// "X2 0" as X20, G1 and X20.
void WithoutSpaces(std::string_view text, std::string& words) {
  words.clear();
  bool comment = false;
  for (const char c : text) {
    if (!comment && c == ';') break;
    if (c == '(') comment = true;
    if (c == ')') comment = false;
    if (comment || (c != ' ' && c != '\t')) words += c;
  }
}

// Hands every move on, and counts those made once the program has ended
// (M2, M30), with the line of the first.
class EndWatch final : public GcodeMoves {
 public:
  explicit EndWatch(GcodeMoves& moves) : moves_(moves) {}
  void Move(bool rapid, const Point3& to, long long line, double feed) override {
    Note(line);
    moves_.Move(rapid, to, line, feed);
  }
  void Dwell(double seconds) override { moves_.Dwell(seconds); }
  void Retract(long long line) override {
    Note(line);
    moves_.Retract(line);
  }
  void Unplaced(bool rapid, long long line, double feed) override {
    Note(line);
    moves_.Unplaced(rapid, line, feed);
  }
  bool ended = false;
  long long after = 0, first_line = 0;

 private:
  void Note(long long line) {
    if (ended && after++ == 0) first_line = line;
  }
  GcodeMoves& moves_;
};

}  // namespace

GcodeReadResult ReadGcode(std::istream& in, double unit_mm, GcodeMoves& sink) {
  GcodeReadResult result;
  EndWatch moves(sink);
  double scale = 1;  // file unit per job unit
  double feed = 0;
  int mode = -1;     // 0 rapid, 1 feed
  double at[3] = {0, 0, 0};
  bool known[3] = {false, false, false};
  bool ever_named[3] = {false, false, false};
  double tool = -1;        // the T word's number, once named
  // The G91 that asked for relative positions, empty in G90: taken only for
  // the retract home ("G28 G91 Z0").
  std::string relative_word;
  bool handed_on = false;  // a move has been handed on
  std::string text, words;
  long long line = 0;
  auto fail = [&](const std::string& what) {
    result.ok = false;
    result.error = Refusal(line, what);
    result.lines = line;
    return result;
  };
  while (std::getline(in, text)) {
    ++line;
    moves.ended = result.end_line > 0;  // the moves on the end's own line come before it
    if (!text.empty() && text.back() == '\r') text.pop_back();
    WithoutSpaces(text, words);
    std::string_view rest(words);
    bool named[3] = {false, false, false};
    double value[3] = {0, 0, 0};
    bool moved = false;
    bool dwell = false, blending = false, length_offset = false;
    double dwell_seconds = 0;
    // The words that belong to a G word of their line (G4 P, G64 P Q, G43
    // H), whatever their order: checked once the line is read.
    std::string_view p_word, q_word, h_word;
    double p_number = 0;
    // A move home (G28, G30) or in the machine's coordinates (G53), and a
    // G91 met on this line.
    std::string_view home_word, machine_word, relative_here;
    bool absolute_here = false;
    if (!rest.empty() && rest.front() == '%') continue;
    // A mark some editors put before UTF-8 text: controllers take it for a
    // word and refuse the line.
    if (line == 1 && text.starts_with("\xEF\xBB\xBF"))
      return fail(
          "the file begins with a byte order mark (EF BB BF, as some editors save UTF-8), which GRBL and "
          "LinuxCNC refuse: save it without one");
    // The line file written beside every toolpath, picked in its place.
    if (line == 1 && text.starts_with("LINE "))
      return fail(
          "this is a line file (LINE x1,y1,z1,x2,y2,z2,...), not G-code: check the toolpath beside it");
    while (!rest.empty()) {
      const char c = rest.front();
      if (c == '(') {
        const std::size_t close = rest.find(')');
        if (close == std::string_view::npos) return fail("a comment is not closed with ')'");
        rest.remove_prefix(close + 1);
        continue;
      }
      const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      double number = 0;
      const std::size_t length = ReadNumber(rest.substr(1), number);
      const std::string_view word = rest.substr(0, 1 + length);
      if (!std::isalpha(static_cast<unsigned char>(c)))
        return fail(Said("", std::string_view(&c, 1), " is not a G-code word"));
      if (length == 0) return fail(Said("the word ", std::string_view(&c, 1), " has no number"));
      rest.remove_prefix(1 + length);
      if (!std::isfinite(number)) return fail(Said("the number of the word ", word, " is too large"));
      switch (letter) {
        case 'G':
          if (number == 0 || number == 1) {
            mode = static_cast<int>(number);
          } else if (number == 20) {
            scale = 25.4 / unit_mm;
            result.units = "inch";
          } else if (number == 21) {
            scale = 1 / unit_mm;
            result.units = "mm";
          } else if (number == 4) {
            dwell = true;
          } else if (number == 64) {
            blending = true;  // corners blended within a tolerance: the moves as written, near enough
          } else if (number == 43) {
            length_offset = true;  // the tool's length taken off: Z is the tip's, as simulated
          } else if (number == 90) {
            absolute_here = true;
          } else if (number == 94 || number == 17 || number == 18 || number == 19 ||
                     number == 40 || number == 49 || number == 54 || number == 61 || number == 61.1 ||
                     number == 80 || number == 98 || number == 99 || number == 90.1 || number == 91.1) {
            // Modes a header sets that straight moves in absolute positions
            // do not depend on: the arc plane and arc centres (arcs are
            // refused), cutter compensation and tool length offset off, the
            // first work offset, exact path, no canned cycle and its retract.
          } else if (number == 28 || number == 30) {
            home_word = word;
          } else if (number == 53) {
            machine_word = word;
          } else if (number == 41 || number == 42) {
            return fail(Said("cutter compensation (", word, ") cannot be simulated; the moves must be the tip's"));
          } else if (number == 2 || number == 3) {
            return fail(Said("the arc ", word, " cannot be simulated; only straight moves (G0, G1) can"));
          } else if (number == 91) {
            relative_here = word;  // refused at its first move other than a retract
          } else {
            return fail(Said("the word ", word, " cannot be simulated"));
          }
          break;
        case 'X':
        case 'Y':
        case 'Z': {
          if (!(std::abs(number) <= kFarthest))
            return fail(Said("the position ", word, " lies more than 1000000 from the origin"));
          const int axis = letter - 'X';
          named[axis] = true;
          ever_named[axis] = true;
          value[axis] = number * scale;
          moved = true;
          break;
        }
        case 'F':
          if (!(number > 0)) return fail(Said("the feed ", word, " is not above zero"));
          feed = number * scale;
          break;
        case 'P':
          p_word = word;
          p_number = number;
          break;
        case 'Q':
          q_word = word;
          break;
        case 'H':
          h_word = word;
          break;
        case 'T':
          // One tool for the whole file: the job's cutter.
          if (tool >= 0 && number != tool && handed_on)
            return fail(Said("the tool change to ", word,
                             " cannot be simulated; the simulation sweeps the job's one cutter"));
          tool = number;
          break;
        case 'M':
          if (number == 97 || number == 98 || number == 99)
            return fail(Said("the subprogram word ", word, " cannot be simulated"));
          if ((number == 2 || number == 30) && result.end_line == 0) {
            result.end_line = line;
            result.end_word = word;
          }
          break;
        case 'S':
        case 'N':
          break;
        default:
          return fail(Said("the word ", word, " cannot be simulated"));
      }
    }
    if (!p_word.empty() && !dwell && !blending) return fail(Said("the word ", p_word, " cannot be simulated"));
    if (!q_word.empty() && !blending) return fail(Said("the word ", q_word, " cannot be simulated"));
    if (!h_word.empty() && !length_offset) return fail(Said("the word ", h_word, " cannot be simulated"));
    if (dwell) {
      if (!p_word.empty()) {
        if (p_number < 0) return fail(Said("the dwell ", p_word, " is below zero"));
        dwell_seconds = p_number;
      }
      if (moved) return fail("a dwell (G4) and a move on one line");
      moves.Dwell(dwell_seconds);
    }
    if (!relative_here.empty() && absolute_here) return fail("G90 and G91 on one line");
    if (absolute_here) relative_word.clear();
    if (!relative_here.empty()) relative_word = relative_here;
    const bool relative = !relative_word.empty();
    if (!home_word.empty() || !machine_word.empty()) {
      // A move home or in the machine's coordinates, to where the file does
      // not say. While Z is known the cutter may be in the work, so only Z
      // alone may move: a retract, straight up out of it (home lies at the
      // top of Z's travel, as does the machine's Z0). Once Z is unknown
      // (retracted, or not yet named) the cutter is above the work, and
      // such moves cut nothing. The axes they move are unknown after them,
      // and the next move with every axis known sets the cutter down again,
      // as at the start of a file.
      if (!home_word.empty() && !machine_word.empty())
        return fail(Said("the word ", machine_word, " cannot be simulated with a move home"));
      const bool lifts = known[2];
      if (lifts && (named[0] || named[1] || !named[2])) {
        if (!home_word.empty())
          return fail(Said("the move home (", home_word,
                           ") cannot be simulated: the file does not say where home is (Z alone is taken as a "
                           "retract)"));
        return fail(Said("the move in machine coordinates (", machine_word,
                         ") cannot be simulated: the file does not say where they lie (Z alone, to Z0 or above, "
                         "is taken as a retract)"));
      }
      if (!machine_word.empty()) {
        if (mode < 0) return fail("a move before any G0 or G1");
        if (named[2] && value[2] < 0)
          return fail(Said("the move in machine coordinates (", machine_word,
                           ") below the machine's Z0 cannot be simulated: the file does not say where it lies"));
      }
      if (lifts && !home_word.empty()) {
        // First to the point it passes through, a rapid; relative to where
        // the cutter is in G91.
        const double through = relative ? at[2] + value[2] : value[2];
        if (known[0] && known[1] && through != at[2]) {
          at[2] = through;
          moves.Move(true, {at[0], at[1], at[2]}, line, feed);
          handed_on = true;
        }
      }
      const bool every_axis = !home_word.empty() && !named[0] && !named[1] && !named[2];
      for (int axis = 0; axis < 3; ++axis)
        if (named[axis] || every_axis) known[axis] = false;
      if (lifts)
        moves.Retract(line);
      else if (named[0] || named[1] || named[2] || every_axis)
        moves.Unplaced(!home_word.empty() || mode == 0, line, feed);  // up where it cuts nothing
      continue;
    }
    if (!moved) continue;
    if (relative)
      return fail(Said("relative moves (", relative_word, ") cannot be simulated; only absolute ones (G90) can"));
    if (mode < 0) return fail("a move before any G0 or G1");
    for (int axis = 0; axis < 3; ++axis)
      if (named[axis]) {
        at[axis] = value[axis];
        known[axis] = true;
      }
    if (known[0] && known[1] && known[2]) {
      moves.Move(mode == 0, {at[0], at[1], at[2]}, line, feed);
      handed_on = true;
    } else {
      moves.Unplaced(mode == 0, line, feed);
    }
  }
  result.names_axis = ever_named[0] || ever_named[1] || ever_named[2];
  if (!handed_on && result.names_axis)
    for (int axis = 0; axis < 3 && result.never_named == 0; ++axis)
      if (!ever_named[axis]) result.never_named = static_cast<char>('X' + axis);
  result.moves_after_end = moves.after;
  result.first_line_after_end = moves.first_line;
  result.lines = line;
  return result;
}

}  // namespace tessary
