#include "simulation/stock.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "simulation/parallel_chunks.h"

namespace tessary {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The lowest point of the ball at c over a point at squared horizontal
// distance dd from its axis.
inline double BallBottom(const Point3& c, double dd, double r) {
  return dd < r * r ? c.z - std::sqrt(r * r - dd) : kInf;
}

// The profile closed at the rim: a cell ever closer to the rim sees the
// cutter ever closer to the height the profile reaches there.
// (Just inside the rim: a reach less a part in 2^52 of it.)
inline double ClosedProfile(const Cutter& cutter, double d) {
  const double reach = cutter.radius;
  return cutter.Profile(std::min(d, reach - reach * 0x1p-52));
}

// The method. Along the segment's horizontal line, w is how far past the
// foot of the point (px, py) the tip is and e the point's distance from
// the line, so the tip lies g = sqrt(e^2 + w^2) from the point and the
// cutter's bottom over it at z(w) = a.z + t h + P(g), t the tip's place on
// the segment (t = (w + along) / L). P rises with d and is convex, piece by
// piece and across the joins (a flat disk, a cone, a sphere about the axis,
// a torus tangent to the flat; the tapered flank meets its tip ball
// tangentially), and g is convex in w: so z is convex in w. Over the
// stretch of w that both the segment and the reach allow, its lowest point
// is therefore the lowest point over the whole reach, w*, clamped to the
// stretch. w* lies on the side the segment goes down (w of the sign of -h,
// or 0 when level), where for v = |w| and slope = |h| / L the derivative is
// P'(g) v / g - slope, rising with v: negative over a flat piece, nought
// at
//   cone, rise k per unit:  v = slope e / sqrt(k^2 - slope^2), when slope < k
//                           (beyond, the cone never stops the descent)
//   sphere of radius rho:   v = slope sqrt(rho^2 - e^2) / sqrt(1 + slope^2)
//   torus (the bull-nose's corner, radius c about the circle of radius d0):
//                           no closed form; the derivative rises to
//                           +infinity at the rim, so Newton's method kept
//                           inside a shrinking bracket finds the root
// or at the join where the derivative jumps over nought (the V-bit's flat
// tip). z is then worked out once, at the point of the segment w* names.

// The torus's root: v in [v0, v1] where (g - d0) / sqrt(c^2 - (g - d0)^2)
// v / g = slope, g = sqrt(e^2 + v^2); an end when the root lies beyond it.
// Near the root z is flat in v, so a root a part in 10^12 of the reach
// off moves z by some 10^-24 of it.
// flat_end is where the flat ends (g = d0, or v = 0 when e is beyond d0).
double TorusRoot(double e, double d0, double c, double slope, double flat_end, double v0, double v1) {
  auto phi = [&](double v, double* derivative) {
    const double g = std::sqrt(e * e + v * v);
    const double x = std::max(0.0, g - d0);
    const double s2 = c * c - x * x;
    if (!(s2 > 0) || !(g > 0)) {
      *derivative = 0;
      return s2 > 0 ? -slope : kInf;
    }
    const double s = std::sqrt(s2);
    const double p1 = x / s;             // P'(g)
    const double p2 = c * c / (s2 * s);  // P''(g)
    const double vg = v / g;
    *derivative = p2 * vg * vg + p1 * e * e / (g * g * g);
    return p1 * vg - slope;
  };
  // The sign of the derivative at v without the corner's root: x v / (s g)
  // - slope has the sign of (x v)^2 - slope^2 s^2 g^2.
  auto sign = [&](double v) {
    const double g2 = e * e + v * v;
    const double x = std::max(0.0, std::sqrt(g2) - d0);
    const double s2 = c * c - x * x;
    return s2 > 0 ? x * x * v * v - slope * slope * s2 * g2 : 1.0;
  };
  double derivative;
  double lo = v0, hi = v1;
  if (sign(hi) <= 0) return hi;
  // Where the corner meets the flat the derivative is -slope: no need to
  // look.
  if (lo > flat_end && sign(lo) >= 0) return lo;
  double v = 0.5 * (lo + hi);
  const double close = 1e-12 * v1;
  for (int k = 0; k < 200; ++k) {
    const double f = phi(v, &derivative);
    if (f < 0)
      lo = v;
    else
      hi = v;
    double next = derivative > 0 ? v - f / derivative : 0.5 * (lo + hi);
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    if (std::abs(next - v) <= close || !(hi - lo > close)) return next;
    v = next;
  }
  return v;
}

}  // namespace

double LowestCutterZ(double px, double py, const Point3& a, const Point3& b, const Cutter& cutter) {
  if (cutter.shape == Cutter::Shape::kBall) return LowestBallZ(px, py, a, b, cutter.radius);
  const double reach = cutter.radius;
  const double qx = px - a.x, qy = py - a.y;
  const double ux = b.x - a.x, uy = b.y - a.y, h = b.z - a.z;
  const double ll = ux * ux + uy * uy;
  if (ll == 0) {  // straight up or down: the tip's lower end
    const double d = std::sqrt(qx * qx + qy * qy);
    return d < reach ? std::min(a.z, b.z) + cutter.Profile(d) : kInf;
  }
  const double l = std::sqrt(ll);
  const double along = (qx * ux + qy * uy) / l;  // the foot of the point, from a
  const double e = std::abs(qx * uy - qy * ux) / l;
  if (!(e < reach)) return kInf;
  const double half =
      std::sqrt((reach - e) * (reach + e));  // the reach along the line, either side of the foot
  const double lo = std::max(-along, -half), hi = std::min(l - along, half);
  if (!(lo <= hi)) return kInf;
  const double side = h < 0 ? 1 : -1;
  const double rise = std::abs(h);
  // v where the distance to the point is d (0 within e).
  auto at_distance = [&](double d) { return d > e ? std::sqrt((d - e) * (d + e)) : 0.0; };
  // The cone's root, or the rim when the cone never stops the descent.
  auto cone = [&](double k) {
    const double kl = k * l;
    return rise < kl ? rise * e / std::sqrt((kl - rise) * (kl + rise)) : half;
  };
  double v = 0;  // w* = side v
  if (h != 0) {
    switch (cutter.shape) {
      case Cutter::Shape::kBall:
      case Cutter::Shape::kFlat:
        v = half;
        break;
      case Cutter::Shape::kBullNose: {
        const double v_flat = at_distance(cutter.flat_radius);
        if (!(cutter.corner > 0)) {
          v = half;
          break;
        }
        // Only the part of the corner the stretch reaches on this side.
        const double v_lo = std::max(v_flat, side > 0 ? lo : -hi);
        const double v_hi = std::min(half, side > 0 ? hi : -lo);
        v = v_lo < v_hi ? TorusRoot(e, cutter.flat_radius, cutter.corner, rise / l, v_flat, v_lo, v_hi)
                        : v_flat;
        break;
      }
      case Cutter::Shape::kVBit:
        v = std::max(at_distance(cutter.flat_radius), cone(cutter.slope));
        break;
      case Cutter::Shape::kTaperedBall: {
        const double rho = cutter.corner;
        const double v_join = at_distance(cutter.cone_start);
        if (e < cutter.cone_start) {
          const double sphere = rise * std::sqrt((rho - e) * (rho + e)) / std::sqrt(ll + h * h);
          if (sphere <= v_join) {
            v = sphere;
            break;
          }
        }
        v = std::max(v_join, cone(cutter.slope));
        break;
      }
    }
  }
  const double w = std::clamp(side * v, lo, hi);
  const double t = std::clamp((w + along) / l, 0.0, 1.0);
  const double cx = a.x + t * ux, cy = a.y + t * uy;
  const double dx = px - cx, dy = py - cy;
  return a.z + t * h + ClosedProfile(cutter, std::sqrt(dx * dx + dy * dy));
}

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
  // A large field is filled on several threads, each its share of the
  // memory, which is first touched there.
  const std::size_t count = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
  z.clear();
  z.resize(count);
  constexpr std::size_t kShare = std::size_t{1} << 18;
  const auto shares = static_cast<unsigned>(
      std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), count / kShare + 1));
  ParallelChunks(shares, count, [&](unsigned, std::size_t first, std::size_t last) {
    std::fill(z.begin() + static_cast<std::ptrdiff_t>(first), z.begin() + static_cast<std::ptrdiff_t>(last), top);
  });
}

namespace {

template <class Lowest>
float SweepRowsWith(StockField& stock, int first, int last, const Point3& a, const Point3& b, double r,
                    const Lowest& lowest_z) {
  const double min_y = std::min(a.y, b.y), max_y = std::max(a.y, b.y);
  const double min_x = std::min(a.x, b.x), max_x = std::max(a.x, b.x);
  // The rows within r of the segment's extent in y, and a hair more (as
  // for the chords below).
  const double reach = r * (1 + 1e-6);
  first = std::max(first, CellIndex(std::ceil((min_y - reach - stock.y0) / stock.hy)));
  last = std::min(last, CellIndex(std::floor((max_y + reach - stock.y0) / stock.hy)) + 1);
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
    const int c0 = std::max(0, CellIndex(std::ceil((lo - stock.x0) / stock.hx)));
    const int c1 = std::min(stock.columns - 1, CellIndex(std::floor((hi - stock.x0) / stock.hx)));
    float* cells = &stock.At(0, row);
    for (int column = c0; column <= c1; ++column) {
      const double z = lowest_z(stock.X(column), y);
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

}  // namespace

float SweepRows(StockField& stock, int first, int last, const Point3& a, const Point3& b, double r) {
  return SweepRowsWith(stock, first, last, a, b, r,
                       [&](double x, double y) { return LowestBallZ(x, y, a, b, r); });
}

float SweepRows(StockField& stock, int first, int last, const Point3& a, const Point3& b,
                const Cutter& cutter) {
  if (cutter.shape == Cutter::Shape::kBall) return SweepRows(stock, first, last, a, b, cutter.radius);
  return SweepRowsWith(stock, first, last, a, b, cutter.radius,
                       [&](double x, double y) { return LowestCutterZ(x, y, a, b, cutter); });
}

}  // namespace tessary
