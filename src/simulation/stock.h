#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "heightmap/cutter.h"

namespace tessary {

// A point of a toolpath, in the length unit of the job.
struct Point3 {
  double x = 0, y = 0, z = 0;
};

// The lowest point over (px, py) of a ball of radius r whose centre sweeps
// the straight segment from a to b, given by the lowest point of its bottom
// (a and b are the ball's lowest point, as a toolpath names it): the lowest
// z over t in [0, 1] of c_z(t) - sqrt(r^2 - d(t)^2), d(t) the horizontal
// distance from (px, py) to c(t). +infinity where the ball never comes
// within r of the point. Exact for a straight segment, in double: the swept
// ball is a capsule, and the lowest point of a capsule on a vertical line
// is the lowest of the end balls there or the lower crossing of the line
// with the capsule's cylinder, when that crossing lies beside the segment.
double LowestBallZ(double px, double py, const Point3& a, const Point3& b, double r);

// The same for any cutter, a and b its tip: the lowest z over t in [0, 1]
// of c_z(t) + Profile(d(t)); +infinity where the cutter never comes within
// its reach of the point. The ball is LowestBallZ with the cutter's radius.
// Exact for a straight segment, in double (see stock.cpp for the method);
// at the rim of the reach it takes the profile's limit there.
double LowestCutterZ(double px, double py, const Point3& a, const Point3& b, const Cutter& cutter);

// A cell index worked out in double, as an int: within a billion of
// nought either way, where every comparison with a field's own indices
// comes out as it would unbounded (a move far off the part lies beyond
// every cell all the same); NaN as the lowest.
inline int CellIndex(double index) {
  constexpr double kFarthest = 1e9;
  if (!(index > -kFarthest)) return static_cast<int>(-kFarthest);
  return static_cast<int>(index < kFarthest ? index : kFarthest);
}

// Allocates as std::allocator does, but leaves the values of a vector's
// new elements unset when none is given, so that a vector of many can be
// filled on several threads at once.
template <class T>
struct UnsetAllocator : std::allocator<T> {
  UnsetAllocator() = default;
  template <class U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// The stock's heights, row by row.
using StockHeights = std::vector<float, UnsetAllocator<float>>;

// The stock: a height field over the part, cells (column, row) with their
// centres at (x0 + column * hx, y0 + row * hy), held row by row in single
// precision. It starts flat and only ever goes down.
struct StockField {
  double x0 = 0, y0 = 0, hx = 1, hy = 1;
  int columns = 0, rows = 0;
  StockHeights z;

  void Reset(double x0_, double y0_, double hx_, double hy_, int columns_, int rows_, float top);
  float& At(int column, int row) { return z[static_cast<std::size_t>(row) * columns + column]; }
  float At(int column, int row) const { return z[static_cast<std::size_t>(row) * columns + column]; }
  double X(int column) const { return x0 + column * hx; }
  double Y(int row) const { return y0 + row * hy; }
};

// Lowers every cell of rows first ... last - 1 that the ball, swept from a
// to b, reaches below its height. Visits only the cells of those rows that
// lie within r of the segment horizontally. Returns how far it lowered the
// stock at most (0 when the segment cut nothing).
float SweepRows(StockField& stock, int first, int last, const Point3& a, const Point3& b, double r);
// The same for any cutter: the cells within its reach of the segment.
float SweepRows(StockField& stock, int first, int last, const Point3& a, const Point3& b,
                const Cutter& cutter);

}  // namespace tessary
