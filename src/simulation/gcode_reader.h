#pragma once

#include <istream>
#include <string>

#include "simulation/stock.h"

namespace tessary {

// Receives the moves a G-code file makes, each with its line (from 1) and
// its feed (length units per minute; 0 when the file has given none yet).
class GcodeMoves {
 public:
  virtual ~GcodeMoves() = default;
  virtual void Move(bool rapid, const Point3& to, long long line, double feed) = 0;
  // G4: the machine stops and waits.
  virtual void Dwell(double /*seconds*/) {}
  // A retract out of the work to a height the file does not say, at line:
  // the cutter goes straight up from where the last move left it, and the
  // next move sets it down again, as the first of a file does.
  virtual void Retract(long long /*line*/) {}
  // A move the machine makes to a point the file has not wholly said: one
  // of X, Y and Z is not yet named, or unknown since a retract. It is
  // counted with the moves, but not swept nor timed (feed as for Move).
  virtual void Unplaced(bool /*rapid*/, long long /*line*/, double /*feed*/) {}
};

struct GcodeReadResult {
  bool ok = true;
  std::string error;      // when not ok: what stopped the reader, naming the line
  long long lines = 0;    // lines read
  const char* units = ""; // "inch" or "mm" when the file said (G20, G21), else ""
  bool names_axis = false;  // whether any line names X, Y or Z
  // When the file moves but no move of it could be handed on: the first of
  // X, Y, Z that it never names (0 when it names each somewhere).
  char never_named = 0;
  // The program's end (the first M2 or M30): its line (0: none) and word, and
  // the moves the file makes after it, with the line of the first. A
  // controller that takes the file line by line runs them; one that runs
  // it as a program stops at the end.
  long long end_line = 0;
  std::string end_word;
  long long moves_after_end = 0, first_line_after_end = 0;
};

// Reads the G-code words a toolpath of this program holds, line by line,
// and hands on every move: G0/G00 (rapid), G1/G01 (feed), X, Y, Z, F;
// G20/G21 (inches, millimetres: coordinates are brought into the job's
// unit, unit_mm millimetres), G90 (absolute, which it is anyway), G94
// (feed per minute, which it is anyway), G4 with P (a dwell, in seconds);
// comments in brackets or after ';'; M and S words, N line numbers and a
// '%' line, which it skips. It also takes the modes that headers of other
// programs set and that straight moves in absolute positions do not
// depend on: G17, G18, G19, G40, G49, G54, G61, G61.1, G64 (with its P and
// Q), G80, G98, G99, G90.1, G91.1, G43 (with its H: Z is then the tip's),
// and T words naming one tool throughout. A move of Z alone home (G28,
// G30, in G90 or with G91 on its line: "G28 G91 Z0") or in the machine's
// coordinates to Z0 or above ("G53 G0 Z0") is a retract: the move home
// first goes to the point it passes through, then Z is unknown until a
// move names it. While Z is unknown (before the first move names it, or
// after a retract) moves home or in the machine's coordinates of any axis
// are taken too ("G28 G91 X0 Y0"), and the axes they move are unknown
// after them. Any other word (arcs, other relative moves, cutter
// compensation, other work offsets, other moves home, a second tool,
// subprograms, ...), a position more than 1000000 from the origin or a
// number it cannot read stops it with an error naming the line: nothing is
// guessed. A move is handed on once all three axes have been named; the
// ones before that only set what they name. Lines after the program's end (M2,
// M30) are read on, as a controller fed the file line by line runs them.
GcodeReadResult ReadGcode(std::istream& in, double unit_mm, GcodeMoves& moves);

}  // namespace tessary
