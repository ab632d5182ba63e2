#pragma once

#include <cstdint>

namespace tessary {

// The words a move names.
enum MoveWords : std::uint8_t { kWordX = 1, kWordY = 2, kWordZ = 4 };

// One move of the tool: a rapid (not cutting) or a feed (cutting). x, y and
// z are where the tool is after the move, on every axis; words says which
// of them the move names. The writers decide how that looks in a file:
// a feed that leaves Z as it was names no Z, but the line file still needs
// the point's height, which z holds. (The first rise of a job, from
// wherever the tool was, is given the x and y of the job's first point.)
struct Move {
  enum Kind : std::uint8_t { kRapid, kFeed };
  Kind kind;
  std::uint8_t words;
  float x, y, z;

  friend bool operator==(const Move&, const Move&) = default;
};

// Receives the moves of a toolpath in order. Every pass begins with two
// rapids (up to the clearance height, then over to the pass start) and
// goes on with one feed per point, so a sink may start at any pass.
class ToolpathSink {
 public:
  virtual ~ToolpathSink() = default;
  virtual void Add(const Move& move) = 0;
};

}  // namespace tessary
