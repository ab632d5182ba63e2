#include "simulation/stock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessary {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The lowest point of the ball at c over a point at squared horizontal
// distance dd from its axis.
inline double BallBottom(const Point3& c, double dd, double r) {
  return dd < r * r ? c.z - std::sqrt(r * r - dd) : kInf;
}

}  // namespace

double LowestBallZ(double px, double py, const Point3& a, const Point3& b, double r) {
  // The toolpath names the ball's lowest point; its centre lies r above.
  // Every height below is worked out from the named points, and r is added
  // back at the end.
  const double qx = px - a.x, qy = py - a.y;
  const double ux = b.x - a.x, uy = b.y - a.y, h = b.z - a.z;
  const double qq = qx * qx + qy * qy;
  const double bx = px - b.x, by = py - b.y;
  double best = std::min(BallBottom(a, qq, r), BallBottom(b, bx * bx + by * by, r)) + r;
  const double ll = ux * ux + uy * uy;
  if (ll > 0) {
    // The cylinder about the line a + t (b - a), crossed by the vertical
    // line through p at height a.z + s: with q.u = along and q x u = across,
    // ll s^2 - 2 along h s + (L^2 qq - along^2 - r^2 L^2) = 0, whose lower
    // root is (along h - L sqrt(ll r^2 - across^2)) / ll.
    const double along = qx * ux + qy * uy;
    const double across = qx * uy - qy * ux;
    const double room = ll * r * r - across * across;
    if (room >= 0) {
      const double len2 = ll + h * h;
      const double s = (along * h - std::sqrt(len2) * std::sqrt(room)) / ll;
      const double t = (along + s * h) / len2;  // where the nearest centre lies
      if (t >= 0 && t <= 1) best = std::min(best, a.z + s + r);
    }
  }
  return best;
}

void StockField::Reset(double x0_, double y0_, double hx_, double hy_, int columns_, int rows_, float top) {
  x0 = x0_;
  y0 = y0_;
  hx = hx_;
  hy = hy_;
  columns = columns_;
  rows = rows_;
  z.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), top);
}

float SweepRows(StockField& stock, int first, int last, const Point3& a, const Point3& b, double r) {
  const double min_y = std::min(a.y, b.y), max_y = std::max(a.y, b.y);
  const double min_x = std::min(a.x, b.x), max_x = std::max(a.x, b.x);
  // The rows within r of the segment's extent in y, and a hair more (as
  // for the chords below).
  const double reach = r * (1 + 1e-6);
  first = std::max(first, static_cast<int>(std::ceil((min_y - reach - stock.y0) / stock.hy)));
  last = std::min(last, static_cast<int>(std::floor((max_y + reach - stock.y0) / stock.hy)) + 1);
  const double ux = b.x - a.x, uy = b.y - a.y;
  const double ll = ux * ux + uy * uy;
  const double l = std::sqrt(ll);
  float lowered = 0;
  for (int row = first; row < last; ++row) {
    const double y = stock.Y(row);
    // The chord of this row through the segment's horizontal stadium: the
    // hull of the end discs' chords and the strip's.
    double lo = kInf, hi = -kInf;
    auto disc = [&](const Point3& c) {
      const double dy = y - c.y, w2 = reach * reach - dy * dy;
      if (w2 < 0) return;
      const double w = std::sqrt(w2);
      lo = std::min(lo, c.x - w);
      hi = std::max(hi, c.x + w);
    };
    disc(a);
    disc(b);
    if (l > 0 && uy != 0) {
      // |(p - a) x u| <= r l and 0 <= (p - a).u <= ll, each linear in x.
      const double dy = y - a.y;
      double x_lo = min_x - reach, x_hi = max_x + reach;
      // across = (x - a.x) uy - dy ux, |across| <= r l
      const double c1 = (dy * ux - reach * l) / uy + a.x, c2 = (dy * ux + reach * l) / uy + a.x;
      x_lo = std::max(x_lo, std::min(c1, c2));
      x_hi = std::min(x_hi, std::max(c1, c2));
      if (ux != 0) {
        // along = (x - a.x) ux + dy uy in [0, ll]
        const double d1 = (0 - dy * uy) / ux + a.x, d2 = (ll - dy * uy) / ux + a.x;
        x_lo = std::max(x_lo, std::min(d1, d2));
        x_hi = std::min(x_hi, std::max(d1, d2));
      } else if (dy * uy < 0 || dy * uy > ll) {
        x_hi = -kInf;
      }
      if (x_lo <= x_hi) {
        lo = std::min(lo, x_lo);
        hi = std::max(hi, x_hi);
      }
    } else if (l > 0 && std::abs(y - a.y) <= reach) {  // along x: the strip spans the whole run
      lo = std::min(lo, min_x);
      hi = std::max(hi, max_x);
    }
    if (!(lo <= hi)) continue;
    // A cell on the very rim may be dropped by rounding: the chords are
    // those of a ball a hair wider, widened by another, and LowestBallZ
    // says what lies in reach.
    const double hair = 1e-12 * (std::abs(lo) + std::abs(hi) + r);
    lo -= hair;
    hi += hair;
    const int c0 = std::max(0, static_cast<int>(std::ceil((lo - stock.x0) / stock.hx)));
    const int c1 = std::min(stock.columns - 1, static_cast<int>(std::floor((hi - stock.x0) / stock.hx)));
    float* cells = &stock.At(0, row);
    for (int column = c0; column <= c1; ++column) {
      const double z = LowestBallZ(stock.X(column), y, a, b, r);
      const float old = cells[column];
      if (z < old) {
        const float lowest = static_cast<float>(z);
        if (lowest < old) {
          lowered = std::max(lowered, old - lowest);
          cells[column] = lowest;
        }
      }
    }
  }
  return lowered;
}

}  // namespace tessary
