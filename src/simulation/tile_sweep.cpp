#include "simulation/tile_sweep.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "simulation/parallel_chunks.h"
#include "simulation/worker_pool.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TESSARY_WIDE_LANES 1
#else
#define TESSARY_WIDE_LANES 0
#endif

namespace tessary {
namespace {

constexpr int kTile = 16;         // cells on a side of a tile
constexpr int kBucketTiles = 8;   // tiles on a side of a bucket
constexpr int kRunLength = 16;    // segments in a run at most
// Rounding room for the bounds: far below the spacing of single-precision
// heights, far above the error of the double arithmetic.
constexpr double kMargin = 1e-10;
constexpr double kFar = std::numeric_limits<double>::infinity();

struct Box {
  double x_lo, x_hi, y_lo, y_hi, z_lo;
};

Box BoxOf(const Point3& a, const Point3& b) {
  return {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y), std::min(a.z, b.z)};
}

Box Union(const Box& p, const Box& q) {
  return {std::min(p.x_lo, q.x_lo), std::max(p.x_hi, q.x_hi), std::min(p.y_lo, q.y_lo), std::max(p.y_hi, q.y_hi),
          std::min(p.z_lo, q.z_lo)};
}

// The squared horizontal distance between a box and a rectangle.
double Distance2(const Box& box, double x_lo, double x_hi, double y_lo, double y_hi) {
  const double dx = std::max(0.0, std::max(box.x_lo - x_hi, x_lo - box.x_hi));
  const double dy = std::max(0.0, std::max(box.y_lo - y_hi, y_lo - box.y_hi));
  return dx * dx + dy * dy;
}

// A run's segments all along x at y = line (kAlongX), all along y at x =
// line (kAlongY), or neither (kSlanting); a segment straight up or down
// lies along either.
enum class RunAxis { kSlanting, kAlongX, kAlongY };

struct Run {
  Box box;
  int first, count;
  RunAxis axis;
  double line;
};

// The lowest over v in [lo, hi] of -k sqrt(r^2 - (v - at)^2) - s v, the
// root taken as nought beyond r; v only within wide (a shade more than r)
// of at; +infinity where [lo, hi] lies beyond. With the v it lies at.
struct Rim {
  double lowest, v;
};
Rim RimLowestAt(double r, double wide, double at, double s, double k, double lo, double hi) {
  lo = std::max(lo, at - wide);
  hi = std::min(hi, at + wide);
  if (!(lo <= hi)) return {kFar, at};
  const double m = -s / k;
  const double v = std::clamp(at - m * r / std::sqrt(1 + m * m), lo, hi);
  const double w = v - at;
  return {-k * std::sqrt(std::max(0.0, r * r - w * w)) - s * v, v};
}
double RimLowest(double r, double wide, double at, double s, double k, double lo, double hi) {
  return RimLowestAt(r, wide, at, s, k, lo, hi).lowest;
}

// The rounding room of a bound against the stock for a ball of radius r.
double CapsuleMargin(double r) { return 1e-9 + 1e-7 * r; }
// A shade more than r, and than sqrt of the reach the cells are tested to.
double CapsuleWide(double r) { return r * 1.0000005; }

// Four doubles (or floats) side by side, worked on lane by lane as one,
// on processors that have the lanes for them (checked once).
static_assert(kTile <= 32);  // a row's cuts are the bits of an unsigned
constexpr int kLanes = 4;
static_assert(kTile % kLanes == 0);
#if TESSARY_WIDE_LANES
using Lanes = double __attribute__((vector_size(kLanes * sizeof(double))));
using FloatLanes = float __attribute__((vector_size(kLanes * sizeof(float))));
using LaneMask = long long __attribute__((vector_size(kLanes * sizeof(long long))));
const bool kWideLanes = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
__attribute__((target("avx2"))) inline Lanes RootInLanes(Lanes v) {
  return reinterpret_cast<Lanes>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(v)));
}
// std::max(0.0, v), lane by lane.
__attribute__((target("avx2"))) inline Lanes NotBelowNought(Lanes v) {
  const Lanes zero = {};
  return zero < v ? v : zero;
}
// LowestBallZ at four points of a row, (xs[k], y) into z[k], lane by
// lane: the same sums in the same order, so the same bits.
__attribute__((target("avx2"))) void LowestBallZInLanes(const double* xs, double py, const Point3& a,
                                                         const Point3& b, double r, double* z) {
  Lanes px;
  std::memcpy(&px, xs, sizeof px);
  const Lanes far = Lanes{} + kFar;
  const Lanes qx = px - a.x;
  const double qy = py - a.y;
  const double ux = b.x - a.x, uy = b.y - a.y, h = b.z - a.z;
  const Lanes qq = qx * qx + qy * qy;
  const Lanes bx = px - b.x;
  const double by = py - b.y;
  const Lanes bb = bx * bx + by * by;
  const Lanes at_a = qq < r * r ? a.z - RootInLanes(r * r - qq) : far;
  const Lanes at_b = bb < r * r ? b.z - RootInLanes(r * r - bb) : far;
  Lanes best = (at_b < at_a ? at_b : at_a) + r;
  const double ll = ux * ux + uy * uy;
  if (ll > 0) {
    const Lanes along = qx * ux + qy * uy;
    const Lanes across = qx * uy - qy * ux;
    const Lanes room = ll * r * r - across * across;
    const double len2 = ll + h * h;
    const Lanes s = (along * h - std::sqrt(len2) * RootInLanes(room)) / ll;
    const Lanes t = (along + s * h) / len2;
    const Lanes side = a.z + s + r;
    best = (room >= 0) & (t >= 0) & (t <= 1) & (side < best) ? side : best;
  }
  std::memcpy(z, &best, sizeof best);
}

// Lowers the four cells side by side from cells[0] to the heights z[k]
// where those come below them, each rounded to a float as one cell at a
// time would be (the rounding keeps the order, so a height that comes
// below a cell still does once rounded, and one that does not, does not
// either): whether any came down.
__attribute__((target("avx2"))) inline bool LowerInLanes(float* cells, const double* z) {
  Lanes heights;
  FloatLanes old;
  std::memcpy(&heights, z, sizeof heights);
  std::memcpy(&old, cells, sizeof old);
  const FloatLanes lowest = __builtin_convertvector(heights, FloatLanes);
  const auto below = lowest < old;
  if (_mm_movemask_ps(reinterpret_cast<__m128>(below)) == 0) return false;
  const FloatLanes result = below ? lowest : old;
  std::memcpy(cells, &result, sizeof result);
  return true;
}

// std::abs and the selects std::max, std::min and std::clamp make, lane
// by lane: (p < q ? q : p) and (q < p ? q : p), the same bits.
__attribute__((target("avx2"))) inline Lanes AbsInLanes(Lanes v) {
  const LaneMask sign = LaneMask{} + static_cast<long long>(0x8000000000000000ull);
  return reinterpret_cast<Lanes>(reinterpret_cast<LaneMask>(v) & ~sign);
}
__attribute__((target("avx2"))) inline Lanes MaxInLanes(Lanes p, Lanes q) { return p < q ? q : p; }
__attribute__((target("avx2"))) inline Lanes MinInLanes(Lanes p, Lanes q) { return q < p ? q : p; }
__attribute__((target("avx2"))) inline Lanes ClampInLanes(Lanes v, Lanes lo, Lanes hi) {
  return v < lo ? lo : (hi < v ? hi : v);
}

// The sign of the torus's derivative at v (TorusRoot's sign), lane by lane.
__attribute__((target("avx2"))) inline Lanes TorusSignInLanes(Lanes e, Lanes v, double d0, double c, double slope) {
  const Lanes zero = {};
  const Lanes g2 = e * e + v * v;
  const Lanes x = MaxInLanes(zero, RootInLanes(g2) - d0);
  const Lanes s2 = c * c - x * x;
  return s2 > 0 ? x * x * v * v - slope * slope * s2 * g2 : zero + 1.0;
}

// LowestCutterZ's v where the distance to the point is d (nought within
// e), and its cone's root (the rim, half, where the cone never stops the
// descent), lane by lane.
__attribute__((target("avx2"))) inline Lanes AtDistanceInLanes(double d, Lanes e) {
  return d > e ? RootInLanes((d - e) * (d + e)) : Lanes{};
}
__attribute__((target("avx2"))) inline Lanes ConeInLanes(double k, double l, double rise, Lanes e, Lanes half) {
  const double kl = k * l;
  return rise < kl ? rise * e / std::sqrt((kl - rise) * (kl + rise)) : half;
}

// Cutter::Profile and Cutter::ProfileSlope, lane by lane, within the reach.
__attribute__((target("avx2"))) inline Lanes ProfileInLanes(const Cutter& cutter, Lanes d) {
  const Lanes zero = {};
  switch (cutter.shape) {
    case Cutter::Shape::kBall: {
      const double rr = cutter.radius;
      return rr - RootInLanes(rr * rr - d * d);
    }
    case Cutter::Shape::kFlat:
      return zero;
    case Cutter::Shape::kBullNose: {
      const Lanes e = d - cutter.flat_radius;
      const Lanes arc = cutter.corner - RootInLanes(NotBelowNought(cutter.corner * cutter.corner - e * e));
      return d <= cutter.flat_radius ? zero : arc;
    }
    case Cutter::Shape::kVBit:
      return d <= cutter.flat_radius ? zero : (d - cutter.flat_radius) * cutter.slope;
    case Cutter::Shape::kTaperedBall: {
      const Lanes ball = cutter.corner - RootInLanes(cutter.corner * cutter.corner - d * d);
      const Lanes cone = cutter.cone_lift + (d - cutter.cone_start) * cutter.slope;
      return d <= cutter.cone_start ? ball : cone;
    }
  }
  return zero;
}
__attribute__((target("avx2"))) inline Lanes ProfileSlopeInLanes(const Cutter& cutter, Lanes d) {
  const Lanes zero = {};
  switch (cutter.shape) {
    case Cutter::Shape::kBall: {
      const double rr = cutter.radius;
      return d / RootInLanes(rr * rr - d * d);
    }
    case Cutter::Shape::kFlat:
      return zero;
    case Cutter::Shape::kBullNose: {
      const Lanes e = d - cutter.flat_radius;
      const Lanes arc = e / RootInLanes(NotBelowNought(cutter.corner * cutter.corner - e * e));
      return d <= cutter.flat_radius ? zero : arc;
    }
    case Cutter::Shape::kVBit:
      return d <= cutter.flat_radius ? zero : zero + cutter.slope;
    case Cutter::Shape::kTaperedBall: {
      const Lanes ball = d / RootInLanes(cutter.corner * cutter.corner - d * d);
      return d <= cutter.cone_start ? ball : zero + cutter.slope;
    }
  }
  return zero;
}

// LowestCutterZ for a cutter other than the ball at four points of a row,
// (xs[k], y) into z[k], lane by lane: the same sums in the same order, the
// bull-nose's search for the corner's root (TorusRoot) stepped in every
// lane until the last is done, so the same bits.
__attribute__((target("avx2"))) void LowestCutterZInLanes(const double* xs, double py, const Point3& a,
                                                           const Point3& b, const Cutter& cutter, double* z) {
  const double ux = b.x - a.x, uy = b.y - a.y, h = b.z - a.z;
  const double ll = ux * ux + uy * uy;
  const bool bull = cutter.shape == Cutter::Shape::kBullNose;
  if (ll == 0 || cutter.shape == Cutter::Shape::kBall || (bull && !(cutter.corner > 0))) {
    // Straight up or down, or no corner: as it is.
    for (int k = 0; k < kLanes; ++k) z[k] = LowestCutterZ(xs[k], py, a, b, cutter);
    return;
  }
  const Lanes zero = {}, far = zero + kFar;
  const double reach = cutter.radius, d0 = cutter.flat_radius, c = cutter.corner;
  Lanes px;
  std::memcpy(&px, xs, sizeof px);
  const Lanes qx = px - a.x;
  const double qy = py - a.y;
  const double l = std::sqrt(ll);
  const Lanes along = (qx * ux + qy * uy) / l;
  const Lanes e = AbsInLanes(qx * uy - qy * ux) / l;
  const Lanes half = RootInLanes((reach - e) * (reach + e));
  const Lanes lo = MaxInLanes(-along, -half), hi = MinInLanes(l - along, half);
  const LaneMask reached = (e < reach) & (lo <= hi);
  const double side = h < 0 ? 1 : -1;
  const double rise = std::abs(h);
  Lanes v = zero;
  if (h != 0 && cutter.shape == Cutter::Shape::kFlat) {
    v = half;
  } else if (h != 0 && cutter.shape == Cutter::Shape::kVBit) {
    v = MaxInLanes(AtDistanceInLanes(d0, e), ConeInLanes(cutter.slope, l, rise, e, half));
  } else if (h != 0 && cutter.shape == Cutter::Shape::kTaperedBall) {
    const double rho = cutter.corner;
    const Lanes v_join = AtDistanceInLanes(cutter.cone_start, e);
    const Lanes sphere = rise * RootInLanes((rho - e) * (rho + e)) / std::sqrt(ll + h * h);
    const Lanes cone = MaxInLanes(v_join, ConeInLanes(cutter.slope, l, rise, e, half));
    v = (e < cutter.cone_start) & (sphere <= v_join) ? sphere : cone;
  } else if (h != 0) {  // the bull-nose
    const Lanes v_flat = AtDistanceInLanes(d0, e);
    const Lanes v_lo = MaxInLanes(v_flat, side > 0 ? lo : -hi);
    const Lanes v_hi = MinInLanes(half, side > 0 ? hi : -lo);
    const LaneMask search = reached & (v_lo < v_hi);
    v = v_flat;
    if (_mm256_movemask_pd(reinterpret_cast<__m256d>(search)) != 0) {
      const double slope = rise / l;
      // TorusRoot, lane by lane.
      Lanes low = v_lo, high = v_hi;
      const LaneMask at_high = TorusSignInLanes(e, high, d0, c, slope) <= 0;
      const LaneMask at_low = ~at_high & (low > v_flat) & (TorusSignInLanes(e, low, d0, c, slope) >= 0);
      Lanes root = at_high ? high : low;
      LaneMask open = search & ~at_high & ~at_low;
      Lanes at = 0.5 * (low + high);
      const Lanes close = 1e-12 * high;
      for (int k = 0; k < 200 && _mm256_movemask_pd(reinterpret_cast<__m256d>(open)) != 0; ++k) {
        const Lanes g = RootInLanes(e * e + at * at);
        const Lanes x = MaxInLanes(zero, g - d0);
        const Lanes s2 = c * c - x * x;
        const LaneMask inside = (s2 > 0) & (g > 0);
        const Lanes s = RootInLanes(s2);
        const Lanes p1 = x / s;
        const Lanes p2 = c * c / (s2 * s);
        const Lanes vg = at / g;
        const Lanes derivative = inside ? p2 * vg * vg + p1 * e * e / (g * g * g) : zero;
        const Lanes f = inside ? p1 * vg - slope : (s2 > 0 ? zero - slope : far);
        const LaneMask below = f < 0;
        low = open & below ? at : low;
        high = open & ~below ? at : high;
        Lanes next = derivative > 0 ? at - f / derivative : 0.5 * (low + high);
        next = (next > low) & (next < high) ? next : 0.5 * (low + high);
        const LaneMask done = open & ((AbsInLanes(next - at) <= close) | ~(high - low > close));
        root = done ? next : root;
        open &= ~done;
        at = open ? next : at;
      }
      root = open ? at : root;  // the search's last step
      v = search ? root : v_flat;
    }
  }
  const Lanes w = ClampInLanes(side * v, lo, hi);
  const Lanes t = ClampInLanes((w + along) / l, zero, zero + 1.0);
  const Lanes cx = a.x + t * ux, cy = a.y + t * uy;
  const Lanes dx = px - cx, dy = py - cy;
  // ClosedProfile.
  const Lanes d = MinInLanes(RootInLanes(dx * dx + dy * dy), zero + (reach - reach * 0x1p-52));
  const Lanes profile = d < reach ? ProfileInLanes(cutter, d) : far;
  const Lanes lowest = a.z + t * h + profile;
  const Lanes result = reached ? lowest : far;
  std::memcpy(z, &result, sizeof result);
}
#endif

// Whether a ball of radius r (rr its square, slack BallShape's) whose
// lowest tip lies at z_lo, at squared distance d2, surely leaves a cell at
// height cell as it is: no lower than z_lo + r - sqrt(r^2 - d^2) there, and
// that on or above the cell, without a root. Both tests are made, without
// a branch: in a long scan of runs which way each goes cannot be foretold.
bool BallPassesOver(double r, double rr, double slack, double z_lo, double d2, float cell) {
  const double g = z_lo + r - cell - kMargin;
  return (g >= 0) & (std::max(0.0, rr - d2) + slack <= g * g);
}

// A line over the cells of a tile's row: no cell lies above base + slope
// x. Its slope is the one from the first cell to the last, so that it
// follows the stock where it slopes. Over() also gives the row's highest
// cell.
struct RowLine {
  double slope = 0, k = 1, base = 0;  // k: sqrt(1 + slope^2)
  static RowLine Over(const double* xs, const float* cells, int n, float& highest) {
    RowLine line;
    if (n > 1) line.slope = (static_cast<double>(cells[n - 1]) - cells[0]) / (xs[n - 1] - xs[0]);
    line.k = std::sqrt(1 + line.slope * line.slope);
#if TESSARY_WIDE_LANES
    if (kWideLanes && n == kTile) {
      HighestInLanes(xs, cells, line.slope, highest, line.base);
      return line;
    }
#endif
    highest = cells[0];
    line.base = -kFar;
    for (int c = 0; c < n; ++c) {
      highest = std::max(highest, cells[c]);
      line.base = std::max(line.base, cells[c] - line.slope * xs[c]);
    }
    return line;
  }

#if TESSARY_WIDE_LANES
  // The loop above over a whole tile's width, four cells at a time: the
  // same differences, and the highest of them is the same whatever the
  // order it is taken in.
  __attribute__((target("avx2"))) static void HighestInLanes(const double* xs, const float* cells, double slope,
                                                             float& highest, double& base) {
    FloatLanes top = FloatLanes{} - std::numeric_limits<float>::infinity();
    Lanes over = Lanes{} - kFar;
    for (int g = 0; g < kTile; g += kLanes) {
      FloatLanes v;
      Lanes x;
      std::memcpy(&v, cells + g, sizeof v);
      std::memcpy(&x, xs + g, sizeof x);
      const Lanes d = __builtin_convertvector(v, Lanes) - slope * x;
      top = top < v ? v : top;
      over = over < d ? d : over;
    }
    highest = top[0];
    base = over[0];
    for (int k = 1; k < kLanes; ++k) {
      highest = std::max(highest, top[k]);
      base = std::max(base, over[k]);
    }
  }
#endif
};

// A tile's rows as the row tests take them, side by side: each row's
// centre y, its highest cell and its RowLine, and for a cutter other than
// the ball where its profile's slope reaches the line's. Rows past the
// tile's last repeat it.
struct TileRows {
  double y[kTile];
  float max[kTile];
  double slope[kTile], k[kTile], base[kTile];
  double at_slope[kTile];
  void Set(int j, double row_y, float row_max, const RowLine& line, double line_at_slope) {
    y[j] = row_y;
    max[j] = row_max;
    slope[j] = line.slope;
    k[j] = line.k;
    base[j] = line.base;
    at_slope[j] = line_at_slope;
  }
};

// A plane over a tile's cells: none lies above base + sx x + sy y. Its
// slopes are the stock's from edge to edge of the tile.
struct TilePlane {
  double sx = 0, sy = 0, kx = 1, ky = 1, base = 0;
  static TilePlane Over(const StockField& stock, const double* xs, int c0, int c1, int r0, int r1) {
    TilePlane plane;
    const int cl = c1 - 1, rl = r1 - 1;
    if (cl > c0)
      plane.sx = ((static_cast<double>(stock.At(cl, r0)) + stock.At(cl, rl)) - (static_cast<double>(stock.At(c0, r0)) + stock.At(c0, rl))) /
                 (2 * (xs[cl - c0] - xs[0]));
    if (rl > r0)
      plane.sy = ((static_cast<double>(stock.At(c0, rl)) + stock.At(cl, rl)) - (static_cast<double>(stock.At(c0, r0)) + stock.At(cl, r0))) /
                 (2 * (stock.Y(rl) - stock.Y(r0)));
    plane.kx = std::sqrt(1 + plane.sx * plane.sx);
    plane.ky = std::sqrt(1 + plane.sy * plane.sy);
    plane.base = -kFar;
#if TESSARY_WIDE_LANES
    if (kWideLanes && c1 - c0 == kTile) {
      plane.base = HighestInLanes(stock, xs, c0, r0, r1, plane.sx, plane.sy);
      return plane;
    }
#endif
    for (int row = r0; row < r1; ++row) {
      const float* cells = stock.z.data() + static_cast<std::size_t>(row) * stock.columns + c0;
      const double tilt = plane.sy * stock.Y(row);
      for (int c = 0; c < c1 - c0; ++c) plane.base = std::max(plane.base, cells[c] - plane.sx * xs[c] - tilt);
    }
    return plane;
  }

#if TESSARY_WIDE_LANES
  // The highest of cell - sx x - sy y over a whole tile's width, four
  // cells at a time: the same differences, and the highest of them is the
  // same whatever the order it is taken in.
  __attribute__((target("avx2"))) static double HighestInLanes(const StockField& stock, const double* xs, int c0,
                                                               int r0, int r1, double sx, double sy) {
    constexpr int kGroups = kTile / kLanes;
    Lanes x[kGroups], highest[kGroups];
    for (int g = 0; g < kGroups; ++g) {
      std::memcpy(&x[g], xs + g * kLanes, sizeof x[g]);
      highest[g] = Lanes{} - kFar;
    }
    for (int row = r0; row < r1; ++row) {
      const float* cells = stock.z.data() + static_cast<std::size_t>(row) * stock.columns + c0;
      const double tilt = sy * stock.Y(row);
      for (int g = 0; g < kGroups; ++g) {
        FloatLanes v;
        std::memcpy(&v, cells + g * kLanes, sizeof v);
        const Lanes d = __builtin_convertvector(v, Lanes) - sx * x[g] - tilt;
        highest[g] = highest[g] < d ? d : highest[g];
      }
    }
    double base = -kFar;
    for (int g = 0; g < kGroups; ++g)
      for (int k = 0; k < kLanes; ++k) base = std::max(base, highest[g][k]);
    return base;
  }
#endif
};

// A tile's plane as the ball's tests of a run along x or along y take it
// (see AlongPlane::Make), for the run and for each of its segments.
// Along the run, from p to p + up on the line at q across, the capsule's
// bottom b less the plane, f(t, along, across) = c_z(t) - sqrt(r^2 -
// (along - p(t))^2 - (across - q)^2) - s along - sc across, is convex in
// all three together. First its lowest with `along` left free: the
// capsule's slice by the plane of a line across at v gives b - s along no
// lower than c_z - s p(t) - k rho(v) (SlicedLowest), the disks all of
// radius rho(v) = sqrt(r^2 - (v - q)^2); that is lowest at an end of the
// segment, and what remains, the lowest over the cells across of -k
// rho(v) - sc v (the rim), is the same for every segment of the run; so
// is how far past that end f is then lowest, s rho / k. When that point
// lies beyond the cells along, f over the tile is lowest on the tile's
// face nearest it (convexity), and over that face, across left free, no
// lower than where its derivative in t is nought.
struct AlongPlane {
  bool along_x = true;
  double r = 0, wide = 0, margin = 0;
  double s = 0, sc = 0, k = 1, kc = 1;  // the slope along and sqrt(1 + s^2); the same across
  double q = 0;                         // the run's line
  double lo = 0, hi = 0;                // the tile's cells along
  double limit = 0;                     // the plane's base, by the margin
  double rim = kFar, past = 0;

  static AlongPlane Make(const TilePlane& plane, const Run& run, double r, double x_lo, double x_hi, double y_lo,
                         double y_hi) {
    AlongPlane a;
    a.along_x = run.axis == RunAxis::kAlongX;
    a.r = r;
    a.wide = CapsuleWide(r);
    a.margin = CapsuleMargin(r);
    a.s = a.along_x ? plane.sx : plane.sy;
    a.sc = a.along_x ? plane.sy : plane.sx;
    a.k = a.along_x ? plane.kx : plane.ky;
    a.kc = a.along_x ? plane.ky : plane.kx;
    a.q = run.line;
    a.lo = a.along_x ? x_lo : y_lo;
    a.hi = a.along_x ? x_hi : y_hi;
    a.limit = plane.base + a.margin;
    const Rim rim = a.along_x ? RimLowestAt(r, a.wide, a.q, a.sc, a.k, y_lo, y_hi)
                              : RimLowestAt(r, a.wide, a.q, a.sc, a.k, x_lo, x_hi);
    a.rim = rim.lowest;
    const double w = rim.v - a.q;
    a.past = a.s * std::sqrt(std::max(0.0, r * r - w * w)) / a.k;
    return a;
  }

  double Along(const Point3& p) const { return along_x ? p.x : p.y; }

  // The face beyond which the point of f's lowest along with `along`
  // free lies, for lower ends from first to last; NaN when within.
  double FaceBeyond(double first, double last) const {
    if (last + past < lo - margin) return lo;
    if (first + past > hi + margin) return hi;
    return std::numeric_limits<double>::quiet_NaN();
  }

  // Whether the capsules of every segment from first to last - 1 (the
  // whole run, its box given) surely leave the tile's cells as they are:
  // the lowest of c_z - s c_x over them plus the rim, or where every
  // segment's lowest lies beyond the tile, that lowest plus the lowest over
  // the run's stretch of s c_x - kc sqrt(r^2 - (face - c_x)^2), less s face
  // + sc q.
  bool RunPassesOver(const Box& box, const Point3* from, const Point3* to, int count) const {
    if (rim == kFar) return true;
    double lowest = kFar;
    for (int m = 0; m < count; ++m)
      lowest = std::min({lowest, from[m].z - s * Along(from[m]), to[m].z - s * Along(to[m])});
    if (lowest + r + rim >= limit) return true;
    const double start = along_x ? box.x_lo : box.y_lo, end = along_x ? box.x_hi : box.y_hi;
    const double face = FaceBeyond(start, end);
    return !std::isnan(face) && lowest + r - s * face - sc * q + RimLowest(r, wide, face, -s, kc, start, end) >= limit;
  }

  // Whether the capsule about the segment from a to b surely leaves the
  // tile's cells as they are.
  bool PassesOver(const Point3& a, const Point3& b) const {
    if (rim == kFar) return true;
    const double p = Along(a), up = Along(b) - p, uz = b.z - a.z, centre_z = a.z + r;
    const double rise = uz - s * up;
    if (centre_z - s * p + std::min(0.0, rise) + rim >= limit) return true;
    if (up == 0) return false;
    // The lowest lies past the lower end less the plane, or past either
    // end when the two lie nearly level.
    const double level = 1e-12 * (std::abs(uz) + std::abs(s * up));
    double first = p, last = p + up;
    if (rise < -level)
      first = last;
    else if (rise > level)
      last = first;
    if (first > last) std::swap(first, last);
    const double face = FaceBeyond(first, last);
    if (std::isnan(face)) return false;
    // Over the face, t u_z - kc sqrt(r^2 - u(t)^2), u(t) = face - p(t).
    const double u0 = face - p;
    double t_lo = (u0 - wide) / up, t_hi = (u0 + wide) / up;
    if (t_lo > t_hi) std::swap(t_lo, t_hi);
    t_lo = std::max(t_lo, 0.0);
    t_hi = std::min(t_hi, 1.0);
    if (!(t_lo <= t_hi)) return true;  // the capsule comes nowhere near the face, nor the tile
    const double m = uz / (kc * up);
    const double t = std::clamp((u0 - m * r / std::sqrt(1 + m * m)) / up, t_lo, t_hi);
    const double u = u0 - t * up;
    return centre_z + t * uz - s * face - sc * q - kc * std::sqrt(std::max(0.0, r * r - u * u)) >= limit;
  }
};

// Which cells of a row the ball swept from a to b lowers, without a root:
// the swept ball is a capsule about the centres' segment (r above the
// tips), and a vertical line through a cell meets it, if at all, in an
// interval holding the height of the centre nearest the line
// horizontally. So the capsule lowers the cell at height v exactly when
// the line comes within r of the segment and the point at v lies above
// that centre or within r of the segment. Cut() says false only where it
// is so by a margin, room for the rounding of LowestBallZ: the point lies
// that far outside the capsule, and no lower than that far below its
// bottom.
class CapsuleTest {
 public:
  CapsuleTest(const Point3& a, const Point3& b, double r)
      : r_(r), r2_(r * r), ax_(a.x), ay_(a.y), centre_z_(a.z + r), ux_(b.x - a.x), uy_(b.y - a.y), uz_(b.z - a.z) {
    const double ll = ux_ * ux_ + uy_ * uy_, len2 = ll + uz_ * uz_;
    inv_ll_ = ll > 0 ? 1 / ll : 0;
    inv_len2_ = len2 > 0 ? 1 / len2 : 0;
    margin_ = CapsuleMargin(r);
    reach2_ = r * r * (1 + 1e-6);
    wide_ = CapsuleWide(r);
    inner2_ = (r + margin_) * (r + margin_);
  }

  // Bit j set where the row at rows.y[j] may hold a cell the capsule
  // cuts, for every j < kTile (the caller keeps as many as it has): the
  // row comes within reach of the segment's box (dx across, y_lo ... y_hi
  // along y), the ball's bound from z_lo does not pass it over against its
  // highest cell (BallPassesOver, rr and slack the ball's), and the
  // capsule's slice comes below the row's line (SlicedLowest). In vector
  // lanes where the processor has them, the same sums either way.
  unsigned RowsCut(const TileRows& rows, double dx, double y_lo, double y_hi, double z_lo, double reach2,
                   double rr, double slack) const {
#if TESSARY_WIDE_LANES
    if (kWideLanes) return RowsCutInLanes(rows, dx, y_lo, y_hi, z_lo, reach2, rr, slack);
#endif
    unsigned cut = 0;
    for (int j = 0; j < kTile; ++j) {
      const double y = rows.y[j];
      const double dy = std::max(0.0, std::max(y_lo - y, y - y_hi));
      const double d2 = dx * dx + dy * dy;
      if (d2 >= reach2) continue;
      if (BallPassesOver(r_, rr, slack, z_lo, d2, rows.max[j])) continue;
      if (SlicedLowest(y, rows.slope[j], rows.k[j]) >= rows.base[j] + margin_) continue;
      cut |= 1u << j;
    }
    return cut;
  }

#if TESSARY_WIDE_LANES
  // The loop above, four rows at a time.
  __attribute__((target("avx2"))) unsigned RowsCutInLanes(const TileRows& rows, double dx, double y_lo,
                                                          double y_hi, double z_lo, double reach2, double rr,
                                                          double slack) const {
    const Lanes zero = {}, one = zero + 1, far = zero + kFar;
    unsigned cut = 0;
    for (int j = 0; j < kTile; j += kLanes) {
      Lanes y, s, k, base;
      FloatLanes highest;
      std::memcpy(&y, rows.y + j, sizeof y);
      std::memcpy(&highest, rows.max + j, sizeof highest);
      std::memcpy(&s, rows.slope + j, sizeof s);
      std::memcpy(&k, rows.k + j, sizeof k);
      std::memcpy(&base, rows.base + j, sizeof base);
      const Lanes across = y_lo - y, beyond = y - y_hi;
      const Lanes wider = across < beyond ? beyond : across;
      const Lanes dy = NotBelowNought(wider);
      const Lanes d2 = dx * dx + dy * dy;
      const Lanes g = z_lo + r_ - __builtin_convertvector(highest, Lanes) - kMargin;
      const LaneMask passed_over = (g >= 0) & (NotBelowNought(rr - d2) + slack <= g * g);
      // SlicedLowest, lane by lane.
      const Lanes w0 = ay_ - y, start = centre_z_ - s * ax_, rise = uz_ - s * ux_;
      Lanes lowest;
      if (uy_ == 0) {
        lowest = start + (rise < 0 ? rise : zero) - k * RootInLanes(NotBelowNought(r2_ - w0 * w0));
        lowest = w0 * w0 < reach2_ ? lowest : far;
      } else {
        Lanes t_lo = (-wide_ - w0) / uy_, t_hi = (wide_ - w0) / uy_;
        const LaneMask swap = t_lo > t_hi;
        const Lanes low = swap ? t_hi : t_lo, high = swap ? t_lo : t_hi;
        t_lo = low < 0 ? zero : low;
        t_hi = 1 < high ? one : high;
        const LaneMask within = t_lo <= t_hi;
        const Lanes m = -rise / (k * uy_);
        const Lanes toward = (m * r_ / RootInLanes(1 + m * m) - w0) / uy_;
        const Lanes t = toward < t_lo ? t_lo : (t_hi < toward ? t_hi : toward);
        const Lanes w = w0 + uy_ * t;
        lowest = start + rise * t - k * RootInLanes(NotBelowNought(r2_ - w * w));
        lowest = within ? lowest : far;
      }
      const LaneMask kept = ~(d2 >= reach2) & ~passed_over & ~(lowest >= base + margin_);
      cut |= static_cast<unsigned>(_mm256_movemask_pd(reinterpret_cast<__m256d>(kept))) << j;
    }
    return cut;
  }
#endif

  // Bit k set where the capsule cuts the cell at xs[k] of the row at y,
  // height v[k], for every k < kTile (the caller keeps as many as it has):
  // in vector lanes where the processor has them wide enough, the same
  // sums either way.
  unsigned Cuts(const double* xs, double y, const float* v) const {
#if TESSARY_WIDE_LANES
    if (kWideLanes) return CutsInLanes(xs, y, v);
#endif
    unsigned cuts = 0;
    const double qy = y - ay_, qyuy = qy * uy_;
    for (int k = 0; k < kTile; ++k) {
      const double qx = xs[k] - ax_;
      const double along = qx * ux_ + qyuy;
      double th = along * inv_ll_;
      th = th < 0 ? 0 : th;
      th = th > 1 ? 1 : th;
      const double hx = qx - th * ux_, hy = qy - th * uy_;
      const double qz = static_cast<double>(v[k]) - centre_z_;
      double t = (along + qz * uz_) * inv_len2_;
      t = t < 0 ? 0 : t;
      t = t > 1 ? 1 : t;
      const double ex = qx - t * ux_, ey = qy - t * uy_, ez = qz - t * uz_;
      const int reaches = hx * hx + hy * hy < reach2_;
      const int above = qz > th * uz_ - margin_;
      const int inside = ex * ex + ey * ey + ez * ez < inner2_;
      cuts |= static_cast<unsigned>(reaches & (above | inside)) << k;
    }
    return cuts;
  }

#if TESSARY_WIDE_LANES
  // The loop above, four cells at a time.
  __attribute__((target("avx2"))) unsigned CutsInLanes(const double* xs, double y, const float* v) const {
    unsigned cuts = 0;
    const double qy = y - ay_, qyuy = qy * uy_;
    const Lanes zero = {}, one = zero + 1;
    for (int k = 0; k < kTile; k += kLanes) {
      Lanes x;
      FloatLanes height;
      std::memcpy(&x, xs + k, sizeof x);
      std::memcpy(&height, v + k, sizeof height);
      const Lanes qx = x - ax_;
      const Lanes along = qx * ux_ + qyuy;
      Lanes th = along * inv_ll_;
      th = th < 0 ? zero : th;
      th = th > 1 ? one : th;
      const Lanes hx = qx - th * ux_, hy = qy - th * uy_;
      const Lanes qz = __builtin_convertvector(height, Lanes) - centre_z_;
      Lanes t = (along + qz * uz_) * inv_len2_;
      t = t < 0 ? zero : t;
      t = t > 1 ? one : t;
      const Lanes ex = qx - t * ux_, ey = qy - t * uy_, ez = qz - t * uz_;
      const LaneMask reaches = hx * hx + hy * hy < reach2_;
      const LaneMask above = qz > th * uz_ - margin_;
      const LaneMask inside = ex * ex + ey * ey + ez * ez < inner2_;
      const LaneMask cut = reaches & (above | inside);
      cuts |= static_cast<unsigned>(_mm256_movemask_pd(reinterpret_cast<__m256d>(cut))) << k;
    }
    return cuts;
  }
#endif

  // The lowest z - s x over the capsule's slice by the plane of the row at
  // y, +infinity where the capsule does not reach the row (a little wider
  // than r, as the cells are tested); k is sqrt(1 + s^2). Over the row the
  // capsule's bottom lies on or above this plus s x. The slice is the
  // union of the disks cut from the balls, one for each centre c(t), of
  // radius rho(t) = sqrt(r^2 - (y(t) - y)^2), and a disk's lowest z - s x
  // is c_z - s c_x - k rho: convex in t, so its lowest over the segment
  // lies where its derivative is nought, or at an end of the stretch the
  // slice allows.
  double SlicedLowest(double y, double s, double k) const {
    const double w0 = ay_ - y, base = centre_z_ - s * ax_, rise = uz_ - s * ux_;
    if (uy_ == 0)
      return w0 * w0 < reach2_ ? base + std::min(0.0, rise) - k * std::sqrt(std::max(0.0, r2_ - w0 * w0)) : kFar;
    double t_lo = (-wide_ - w0) / uy_, t_hi = (wide_ - w0) / uy_;
    if (t_lo > t_hi) std::swap(t_lo, t_hi);
    t_lo = std::max(t_lo, 0.0);
    t_hi = std::min(t_hi, 1.0);
    if (!(t_lo <= t_hi)) return kFar;
    const double m = -rise / (k * uy_);
    const double t = std::clamp((m * r_ / std::sqrt(1 + m * m) - w0) / uy_, t_lo, t_hi);
    const double w = w0 + uy_ * t;
    return base + rise * t - k * std::sqrt(std::max(0.0, r2_ - w * w));
  }

 private:
  double r_, r2_, wide_;
  double ax_, ay_, centre_z_, ux_, uy_, uz_, inv_ll_, inv_len2_, margin_, reach2_, inner2_;
};

// The ball: the bounds take the root of a little more than r^2 - d^2, so
// that they stay below the heights LowestBallZ gives even on the rim,
// where the root of a rounded difference moves most.
struct BallShape {
  static constexpr bool kBall = true;
  double r, rr, slack;
  explicit BallShape(double radius) : r(radius), rr(radius * radius), slack(radius * radius * 1e-6) {}
  double Bound(double z_lo, double d2) const { return z_lo + r - std::sqrt(std::max(0.0, rr - d2) + slack); }
  bool PassOver(double z_lo, double d2, float cell) const { return BallPassesOver(r, rr, slack, z_lo, d2, cell); }
  // Whether the box at d2 lies beyond reach or is passed over, without a
  // branch.
  bool Beyond(double reach2, double z_lo, double d2, float cell) const {
    return (d2 >= reach2) | PassOver(z_lo, d2, cell);
  }
  // Whether a tile starts with the runs that last lowered the tile before
  // it: the ball lowers a cell most from a little way downhill, so much the
  // same runs come lowest over neighbouring tiles.
  bool StartsFromLast() const { return true; }
  double Lowest(double x, double y, const Point3& a, const Point3& b) const { return LowestBallZ(x, y, a, b, r); }
};

// Any other cutter: its profile rises with the distance, so no cell lies
// lower than the segment's lowest tip plus the profile at the distance of
// the segment's box. The distance is taken a millionth of the reach
// shorter, for the rounding where the profile is steep (the bull-nose's
// rim), and the profile closed at the rim.
struct ProfileShape {
  static constexpr bool kBall = false;
  const Cutter& cutter;
  double shorter, rim;
  // Whether Above is worth its roots: where Lowest searches (the
  // bull-nose's corner) or takes several (the tapered ball).
  bool tangent;
  explicit ProfileShape(const Cutter& c)
      : cutter(c),
        shorter(c.radius * 1e-6),
        rim(std::nextafter(static_cast<double>(c.radius), 0.0)),
        tangent(c.shape == Cutter::Shape::kBullNose || c.shape == Cutter::Shape::kTaperedBall) {}
  double Bound(double z_lo, double d2) const {
    return z_lo + cutter.Profile(std::min(rim, std::max(0.0, std::sqrt(d2) - shorter)));
  }
  bool PassOver(double z_lo, double d2, float cell) const { return Bound(z_lo, d2) - kMargin >= cell; }
  bool Beyond(double reach2, double z_lo, double d2, float cell) const {
    return d2 >= reach2 || PassOver(z_lo, d2, cell);
  }
  // A pointed cutter (the V-bit, the tapered ball with its small tip)
  // leaves each cell to the segments nearest above it, which change from
  // tile to tile: the last tile's runs seldom lower the next one's cells,
  // and taking them first costs more than it saves.
  bool StartsFromLast() const {
    return cutter.shape != Cutter::Shape::kVBit && cutter.shape != Cutter::Shape::kTaperedBall;
  }
  double Lowest(double x, double y, const Point3& a, const Point3& b) const { return LowestCutterZ(x, y, a, b, cutter); }
  // Where the profile's slope reaches g >= 0: the d within the reach at
  // which Profile(d) - g d is lowest. Near enough serves, as TiltedLowest
  // takes a tangent there.
  double SlopeReaches(double g) const {
    const double reach = cutter.radius;
    switch (cutter.shape) {
      case Cutter::Shape::kBall:
        return reach * g / std::sqrt(1 + g * g);
      case Cutter::Shape::kFlat:
        return reach;
      case Cutter::Shape::kBullNose:
        return cutter.flat_radius + cutter.corner * g / std::sqrt(1 + g * g);
      case Cutter::Shape::kVBit:
        return g < cutter.slope ? cutter.flat_radius : reach;
      case Cutter::Shape::kTaperedBall:
        return g < cutter.slope ? cutter.corner * g / std::sqrt(1 + g * g) : reach;
    }
    return reach;
  }
  // A bound from below on Profile(d) - g d for d from lo out to the reach,
  // the profile closed at the rim and lo taken a millionth of the reach
  // shorter, as Bound takes them; at is SlopeReaches(g). The function is
  // convex, so nowhere below its tangent at `at` brought into the range;
  // near the rim, where the profile is steep, the bound is Profile(lo) - g
  // times the reach instead. With g the slope of a plane over some cells
  // and lo the least distance from a segment to them, the cutter swept
  // along the segment leaves them no lower than this plus the plane
  // through its tip's lowest point on it.
  double TiltedLowest(double g, double at, double lo) const {
    const double reach = cutter.radius;
    lo = std::min(rim, std::max(0.0, lo - shorter));
    const double d = std::clamp(at, lo, rim);
    if (!(d < reach * (1 - 1e-6))) return cutter.Profile(lo) - g * reach;
    const double tilt = cutter.ProfileSlope(d) - g;
    return cutter.Profile(d) - g * d + std::min(tilt * (lo - d), tilt * (reach - d));
  }
  // The figures of a segment that Above takes at every cell.
  struct Along {
    Point3 a;
    double ux = 0, uy = 0;  // the unit vector along it, horizontally
    double l = 0, rise = 0; // its horizontal length; its tip's climb per unit of that
  };
  static Along AlongOf(const Point3& a, const Point3& b) {
    Along s;
    s.a = a;
    const double ux = b.x - a.x, uy = b.y - a.y;
    s.l = std::sqrt(ux * ux + uy * uy);
    if (s.l > 0) {
      s.ux = ux / s.l;
      s.uy = uy / s.l;
      s.rise = (b.z - a.z) / s.l;
    }
    return s;
  }
  // True where the cutter swept along s leaves the point (x, y) no lower
  // than cell, shown without Lowest's search. Along the stretch of the
  // segment within reach of the point (w from the foot of the point), the
  // height the cutter gives is the tip's, which climbs linearly, plus the
  // profile at sqrt(e^2 + w^2), a convex rising function of a convex one:
  // convex in w, so nowhere below its tangent at the stretch's middle. The
  // margin covers the rounding, and the profile that Lowest closes at the
  // rim; near the rim, where the profile is steep, no tangent is taken.
  bool Above(double x, double y, const Along& s, float cell) const {
    if (!(s.l > 0)) return false;
    const double reach = cutter.radius;
    const double qx = x - s.a.x, qy = y - s.a.y;
    const double along = qx * s.ux + qy * s.uy;
    const double e = std::abs(qx * s.uy - qy * s.ux);
    if (!(e < reach)) return false;
    const double half = std::sqrt((reach - e) * (reach + e));
    const double lo = std::max(-along, -half), hi = std::min(s.l - along, half);
    if (!(lo <= hi)) return false;
    const double w = 0.5 * (lo + hi);
    const double d = std::sqrt(e * e + w * w);
    if (!(d < reach * (1 - 1e-6))) return false;
    const double slope = s.rise + (d > 0 ? cutter.ProfileSlope(d) * (w / d) : 0);
    const double middle = s.a.z + (w + along) * s.rise + cutter.Profile(d);
    const double lowest = middle + std::min(slope * (lo - w), slope * (hi - w));
    return lowest - CapsuleMargin(reach) >= cell;
  }

  // Bit k set where the cell at xs[k] of the row at y, height v[k], may be
  // lowered by the cutter swept along the segment (its box, dy from the
  // row across, and s): within reach, and passed over neither by Bound nor
  // by Above. For every k < kTile (the caller keeps as many as it has); in
  // vector lanes where the processor has them, the same sums either way.
  unsigned Cuts(const double* xs, double y, double dy, const Box& box, double reach2, const Along& s,
                const float* v) const {
#if TESSARY_WIDE_LANES
    if (kWideLanes) return CutsInLanes(xs, y, dy, box, reach2, s, v);
#endif
    unsigned cuts = 0;
    for (int k = 0; k < kTile; ++k) {
      const double x = xs[k];
      const double dx = std::max(0.0, std::max(box.x_lo - x, x - box.x_hi));
      const double d2 = dx * dx + dy * dy;
      if (d2 >= reach2 || PassOver(box.z_lo, d2, v[k]) || (tangent && Above(x, y, s, v[k]))) continue;
      cuts |= 1u << k;
    }
    return cuts;
  }

#if TESSARY_WIDE_LANES
  // The loop above, four cells at a time.
  __attribute__((target("avx2"))) unsigned CutsInLanes(const double* xs, double y, double dy, const Box& box,
                                                       double reach2, const Along& s, const float* v) const {
    const Lanes zero = {};
    const double reach = cutter.radius, inner = reach * (1 - 1e-6), margin = CapsuleMargin(reach);
    const bool tangent_taken = tangent && s.l > 0;
    const double qy = y - s.a.y;
    unsigned cuts = 0;
    for (int k = 0; k < kTile; k += kLanes) {
      Lanes x;
      FloatLanes height;
      std::memcpy(&x, xs + k, sizeof x);
      std::memcpy(&height, v + k, sizeof height);
      const Lanes cell = __builtin_convertvector(height, Lanes);
      const Lanes across = box.x_lo - x, beyond = x - box.x_hi;
      const Lanes dx = NotBelowNought(across < beyond ? beyond : across);
      const Lanes d2 = dx * dx + dy * dy;
      // Bound, lane by lane.
      const Lanes nearer = NotBelowNought(RootInLanes(d2) - shorter);
      const Lanes bound = box.z_lo + ProfileInLanes(cutter, nearer < rim ? nearer : zero + rim);
      LaneMask kept = ~(d2 >= reach2) & ~(bound - kMargin >= cell);
      // Above, lane by lane, unless Bound has passed all four over.
      if (tangent_taken && _mm256_movemask_pd(reinterpret_cast<__m256d>(kept)) != 0) {
        const Lanes qx = x - s.a.x;
        const Lanes along = qx * s.ux + qy * s.uy;
        const Lanes cross = qx * s.uy - qy * s.ux;
        const Lanes e = cross < 0 ? -cross : cross;
        const Lanes half = RootInLanes((reach - e) * (reach + e));
        const Lanes back = -along, ahead = s.l - along;
        const Lanes lo = back < -half ? -half : back;
        const Lanes hi = half < ahead ? half : ahead;
        const Lanes w = 0.5 * (lo + hi);
        const Lanes d = RootInLanes(e * e + w * w);
        const Lanes slope = s.rise + (d > 0 ? ProfileSlopeInLanes(cutter, d) * (w / d) : zero);
        const Lanes middle = s.a.z + (w + along) * s.rise + ProfileInLanes(cutter, d);
        const Lanes down = slope * (lo - w), up = slope * (hi - w);
        const Lanes lowest = middle + (up < down ? up : down);
        const LaneMask above = (e < reach) & (lo <= hi) & (d < inner) & (lowest - margin >= cell);
        kept &= ~above;
      }
      cuts |= static_cast<unsigned>(_mm256_movemask_pd(reinterpret_cast<__m256d>(kept))) << k;
    }
    return cuts;
  }
#endif
};

// A key that sorts as the height does (as a float, near enough for an
// order) and then as the index, which it holds in its low half.
std::uint64_t OrderKey(double height, int index) {
  const float f = static_cast<float>(height);
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  bits = bits & 0x80000000u ? ~bits : bits | 0x80000000u;
  return static_cast<std::uint64_t>(bits) << 32 | static_cast<std::uint32_t>(index);
}

template <class Shape>
void SweepTiledWith(StockField& stock, const std::vector<Point3>& from, const std::vector<Point3>& to, double r,
                    const Progress* stop, unsigned threads, const Shape& shape) {
  const int n = static_cast<int>(from.size());
  if (n == 0 || stock.columns == 0 || stock.rows == 0) return;
  const double rr = r * r;
  // Reach as the bounds see it: a little wider than the ball, so that a
  // cell on its rim is left to LowestBallZ to decide.
  const double reach2 = rr * (1 + 1e-6);
  threads = std::max(1u, threads);
  // Runs of consecutive segments that stay within a small box, found on
  // several threads over shares of the segments (a run ends where its
  // share does). Each notes whether its segments all lie along x or along
  // y on one line.
  std::vector<Run> runs;
  {
    const unsigned run_shares = std::min<unsigned>(threads, static_cast<unsigned>(std::max(1, n / 16384)));
    std::vector<std::vector<Run>> parts(run_shares);
    ParallelChunks(run_shares, n, [&](unsigned share, int first, int last) {
      std::vector<Run>& part = parts[share];
      part.reserve(static_cast<std::size_t>(last - first) / 4 + 1);
      bool along_x = false, along_y = false;
      auto note_axis = [&](Run& run) {
        run.axis = along_x ? RunAxis::kAlongX : along_y ? RunAxis::kAlongY : RunAxis::kSlanting;
        run.line = along_x ? from[run.first].y : from[run.first].x;
      };
      for (int k = first; k < last; ++k) {
        const Point3& a = from[k];
        const Point3& b = to[k];
        if (!part.empty()) {
          Run& run = part.back();
          const Box joined = Union(run.box, BoxOf(a, b));
          if (run.count < kRunLength && joined.x_hi - joined.x_lo <= r && joined.y_hi - joined.y_lo <= r) {
            const Point3& start = from[run.first];
            along_x = along_x && a.y == start.y && b.y == start.y;
            along_y = along_y && a.x == start.x && b.x == start.x;
            run.box = joined;
            ++run.count;
            note_axis(run);
            continue;
          }
        }
        along_x = a.y == b.y;
        along_y = a.x == b.x;
        part.push_back({BoxOf(a, b), k, 1, RunAxis::kSlanting, 0});
        note_axis(part.back());
      }
    });
    std::size_t total = 0;
    for (const auto& part : parts) total += part.size();
    runs.reserve(total);
    for (const auto& part : parts) runs.insert(runs.end(), part.begin(), part.end());
  }

  // Every bucket lists the runs that reach it, in one array, in the order
  // of the runs: each thread counts its share of the runs into every
  // bucket, then fills its place in each bucket's list.
  const int bucket_cells = kTile * kBucketTiles;
  const int buckets_x = (stock.columns + bucket_cells - 1) / bucket_cells;
  const int buckets_y = (stock.rows + bucket_cells - 1) / bucket_cells;
  const std::size_t bucket_count = static_cast<std::size_t>(buckets_x) * buckets_y;
  auto cell_range = [&](double lo, double hi, double origin, double step, int cells, int& first, int& last) {
    first = std::max(0, CellIndex(std::floor((lo - r - origin) / step)) - 1);
    last = std::min(cells - 1, CellIndex(std::ceil((hi + r - origin) / step)) + 1);
    return first <= last;
  };
  struct Reach {
    int bx0, bx1, by0, by1;
  };
  const int run_total = static_cast<int>(runs.size());
  const unsigned shares = std::min<unsigned>(threads, static_cast<unsigned>(std::max(1, run_total / 1024)));
  std::vector<Reach> reach(runs.size());
  std::vector<int> counts(shares * bucket_count, 0);  // then each share's next place in each list
  ParallelChunks(shares, run_total, [&](unsigned share, int first, int last) {
    int* count = counts.data() + share * bucket_count;
    for (int k = first; k < last; ++k) {
      int c0, c1, r0, r1;
      if (!cell_range(runs[k].box.x_lo, runs[k].box.x_hi, stock.x0, stock.hx, stock.columns, c0, c1) ||
          !cell_range(runs[k].box.y_lo, runs[k].box.y_hi, stock.y0, stock.hy, stock.rows, r0, r1)) {
        reach[k] = {0, -1, 0, -1};
        continue;
      }
      reach[k] = {c0 / bucket_cells, c1 / bucket_cells, r0 / bucket_cells, r1 / bucket_cells};
      for (int by = reach[k].by0; by <= reach[k].by1; ++by)
        for (int bx = reach[k].bx0; bx <= reach[k].bx1; ++bx) ++count[static_cast<std::size_t>(by) * buckets_x + bx];
    }
  });
  std::vector<int> start(bucket_count + 1, 0);
  for (std::size_t b = 0, at = 0; b < bucket_count; ++b) {
    start[b] = static_cast<int>(at);
    for (unsigned share = 0; share < shares; ++share) {
      const int counted = counts[share * bucket_count + b];
      counts[share * bucket_count + b] = static_cast<int>(at);
      at += static_cast<std::size_t>(counted);
    }
    start[b + 1] = static_cast<int>(at);
  }
  std::vector<int> listed(static_cast<std::size_t>(start.back()));
  ParallelChunks(shares, run_total, [&](unsigned share, int first, int last) {
    int* next = counts.data() + share * bucket_count;
    for (int k = first; k < last; ++k)
      for (int by = reach[k].by0; by <= reach[k].by1; ++by)
        for (int bx = reach[k].bx0; bx <= reach[k].bx1; ++bx)
          listed[static_cast<std::size_t>(next[static_cast<std::size_t>(by) * buckets_x + bx]++)] = k;
  });

  auto lift_bound = [&](double z_lo, double d2) { return shape.Bound(z_lo, d2); };
  const double margin = CapsuleMargin(r);

  // What a thread keeps from one tile to the next along a row of a
  // bucket's tiles: the runs that last lowered the cells of the tile before
  // (see StartsFromLast).
  struct Carried {
    std::vector<std::uint64_t> order;
    std::vector<int> last;
  };

  // One tile: columns c0 ... c1 - 1, rows r0 ... r1 - 1.
  auto do_tile = [&](int c0, int c1, int r0, int r1, const int* run_list, int run_count, Carried& carried) {
    const double tx0 = stock.X(c0), tx1 = stock.X(c1 - 1), ty0 = stock.Y(r0), ty1 = stock.Y(r1 - 1);
    const double cx = (tx0 + tx1) / 2, cy = (ty0 + ty1) / 2;
    // The run that last lowered each four cells side by side of each row.
    int lowered_by[kTile][kTile / kLanes];
    for (auto& row : lowered_by) std::fill(std::begin(row), std::end(row), -1);
    double xs[kTile];
    for (int c = c0; c < c0 + kTile; ++c) xs[c - c0] = stock.X(std::min(c, c1 - 1));
    TileRows rows;
    float tile_max = -std::numeric_limits<float>::infinity();
    auto note_row = [&](int row) {
      float m;
      const RowLine line = RowLine::Over(xs, &stock.At(c0, row), c1 - c0, m);
      double at_slope = 0;
      if constexpr (!Shape::kBall) at_slope = shape.SlopeReaches(std::abs(line.slope));
      for (int j = row - r0; j < kTile; ++j) {
        rows.Set(j, stock.Y(row), m, line, at_slope);
        if (row != r1 - 1) break;
      }
    };
    for (int row = r0; row < r1; ++row) {
      note_row(row);
      tile_max = std::max(tile_max, rows.max[row - r0]);
    }
    // The plane over the tile's cells, fitted again once a segment has
    // lowered them.
    TilePlane plane;
    bool plane_stale = true;
    int plane_fits = 0;
    // For a cutter other than the ball, the plane's steepest slope and
    // where the profile's slope reaches it.
    double plane_g = 0, plane_at = 0;
    auto fresh_plane = [&]() -> const TilePlane& {
      if (plane_stale) {
        plane = TilePlane::Over(stock, xs, c0, c1, r0, r1);
        if constexpr (!Shape::kBall) {
          plane_g = std::sqrt(plane.sx * plane.sx + plane.sy * plane.sy);
          plane_at = shape.SlopeReaches(plane_g);
        }
        plane_stale = false;
        ++plane_fits;
      }
      return plane;
    };
    // Whether the other cutters swept along segments first ... last - 1,
    // within d2 of the tile, leave it as it is: no lower than the plane
    // through their tips' lowest point on it plus TiltedLowest.
    auto tilted_over = [&](int first, int last, double d2) {
      if constexpr (Shape::kBall) {
        return false;
      } else {
        const TilePlane& over = fresh_plane();
        double lowest = kFar;
        for (int k = first; k < last; ++k) {
          const Point3& a = from[static_cast<std::size_t>(k)];
          const Point3& b = to[static_cast<std::size_t>(k)];
          lowest = std::min({lowest, a.z - over.sx * a.x - over.sy * a.y, b.z - over.sx * b.x - over.sy * b.y});
        }
        return lowest + shape.TiltedLowest(plane_g, plane_at, std::sqrt(d2)) >= over.base + margin;
      }
    };
    auto take_run = [&](int run_index) {
      const Run& run = runs[static_cast<std::size_t>(run_index)];
      const double run_d2 = Distance2(run.box, tx0, tx1, ty0, ty1);
      if (shape.PassOver(run.box.z_lo, run_d2, tile_max)) return;
      // For the ball and a run along x or y, the plane as the run's tests
      // take it, made again whenever the plane is.
      [[maybe_unused]] AlongPlane along_plane;
      [[maybe_unused]] int along_fit = -1;
      [[maybe_unused]] auto fresh_along = [&]() -> const AlongPlane& {
        const TilePlane& over = fresh_plane();
        if (along_fit != plane_fits) {
          along_plane = AlongPlane::Make(over, run, r, tx0, tx1, ty0, ty1);
          along_fit = plane_fits;
        }
        return along_plane;
      };
      const bool along_axis = run.axis != RunAxis::kSlanting;
      if constexpr (Shape::kBall) {
        if (along_axis && fresh_along().RunPassesOver(run.box, &from[static_cast<std::size_t>(run.first)],
                                                     &to[static_cast<std::size_t>(run.first)], run.count))
          return;
      } else {
        if (tilted_over(run.first, run.first + run.count, run_d2)) return;
      }
      // Whether segment s may still lower the tile's cells: its box within
      // reach, and passed over neither by its bound nor against the plane.
      // The cells only come down, so one passed over stays so.
      auto may_cut = [&](int s, Box& box) {
        const Point3& a = from[static_cast<std::size_t>(s)];
        const Point3& b = to[static_cast<std::size_t>(s)];
        box = BoxOf(a, b);
        const double d2 = Distance2(box, tx0, tx1, ty0, ty1);
        if (d2 >= reach2 || shape.PassOver(box.z_lo, d2, tile_max)) return false;
        if constexpr (Shape::kBall)
          return !(along_axis && fresh_along().PassesOver(a, b));
        else
          return !(run.count > 1 && tilted_over(s, s + 1, d2));
      };
      // Those that may, lowest at the centre first, for the same reason: one
      // after another coming lower would each lower the cells again. The
      // ball's lift at distance d is about d^2 / 2r, so 2r times a
      // segment's height there, less the run's lowest, is about d^2 plus
      // 2r times how far its lowest tip lies above the run's.
      int within[kRunLength];
      double centre_key[kRunLength];
      Box boxes[kRunLength];
      int kept = 0;
      for (int k = 0; k < run.count; ++k) {
        Box& box = boxes[k];
        if (!may_cut(run.first + k, box)) continue;
        within[kept] = run.first + k;
        centre_key[k] = Distance2(box, cx, cx, cy, cy) + (box.z_lo - run.box.z_lo) * 2 * r;
        ++kept;
      }
      if (kept > 1)
        std::sort(within, within + kept,
                  [&](int p, int q) { return centre_key[p - run.first] < centre_key[q - run.first]; });
      for (int k = 0; k < kept; ++k) {
        const int s = within[k];
        const Point3& a = from[static_cast<std::size_t>(s)];
        const Point3& b = to[static_cast<std::size_t>(s)];
        // The first was tested just now, the others again: the cells may
        // have come down since.
        Box& box = boxes[s - run.first];
        if (k > 0 && !may_cut(s, box)) continue;
        const CapsuleTest capsule(a, b, r);
        // What the other shapes' tangent takes of the segment at every cell.
        [[maybe_unused]] const auto along = [&] {
          if constexpr (Shape::kBall)
            return 0;
          else
            return Shape::AlongOf(a, b);
        }();
        bool changed = false;
        const double dx_row = std::max(0.0, std::max(box.x_lo - tx1, tx0 - box.x_hi));
        unsigned row_cuts = 0;
        if constexpr (Shape::kBall) {
          row_cuts = capsule.RowsCut(rows, dx_row, box.y_lo, box.y_hi, box.z_lo, reach2, shape.rr, shape.slack);
        } else {
          for (int j = 0; j < r1 - r0; ++j) {
            const double y = rows.y[j];
            const double dy = std::max(0.0, std::max(box.y_lo - y, y - box.y_hi));
            const double row_d2 = dx_row * dx_row + dy * dy;
            if (row_d2 >= reach2 || shape.PassOver(box.z_lo, row_d2, rows.max[j])) continue;
            // The row's line, as the tile's plane above.
            const double slope = rows.slope[j];
            const double lowest = std::min(a.z - slope * a.x, b.z - slope * b.x) +
                                  shape.TiltedLowest(std::abs(slope), rows.at_slope[j], std::sqrt(row_d2));
            if (lowest < rows.base[j] + margin) row_cuts |= 1u << j;
          }
        }
        for (row_cuts &= (1u << (r1 - r0)) - 1; row_cuts != 0; row_cuts &= row_cuts - 1) {
          const int row = r0 + std::countr_zero(row_cuts);
          const double y = rows.y[row - r0];
          const double dy = std::max(0.0, std::max(box.y_lo - y, y - box.y_hi));
          float* cells = &stock.At(0, row);
          bool row_changed = false;
          auto lower_to = [&](int c, double z) {
            const float old = cells[c];
            if (z < old) {
              const float lowest = static_cast<float>(z);
              if (lowest < old) {
                cells[c] = lowest;
                row_changed = true;
                lowered_by[row - r0][(c - c0) / kLanes] = run_index;
              }
            }
          };
          float v[kTile];
          if (c1 - c0 == kTile)
            std::memcpy(v, cells + c0, sizeof v);
          else
            for (int k = 0; k < kTile; ++k) v[k] = cells[std::min(c0 + k, c1 - 1)];
          unsigned cuts;
          if constexpr (Shape::kBall)
            cuts = capsule.Cuts(xs, y, v);
          else
            cuts = shape.Cuts(xs, y, dy, box, reach2, along, v);
          cuts &= (1u << (c1 - c0)) - 1;
#if TESSARY_WIDE_LANES
          // The lowest points four cells at a time, for every four side by
          // side of which one is cut. Over a whole tile's width all four
          // are lowered to them: those not cut come no lower, since the
          // heights are the exact ones the segment gives every cell.
          for (int g = 0; kWideLanes && cuts != 0; g += kLanes, cuts >>= kLanes) {
            unsigned four = cuts & ((1u << kLanes) - 1);
            if (four == 0) continue;
            double z[kLanes];
            if constexpr (Shape::kBall)
              LowestBallZInLanes(xs + g, y, a, b, shape.r, z);
            else
              LowestCutterZInLanes(xs + g, y, a, b, shape.cutter, z);
            if (c1 - c0 == kTile) {
              if (LowerInLanes(cells + c0 + g, z)) {
                row_changed = true;
                lowered_by[row - r0][g / kLanes] = run_index;
              }
              continue;
            }
            for (; four != 0; four &= four - 1) {
              const int k = std::countr_zero(four);
              lower_to(c0 + g + k, z[k]);
            }
          }
#endif
          for (; cuts != 0; cuts &= cuts - 1) {
            const int c = c0 + std::countr_zero(cuts);
            lower_to(c, shape.Lowest(stock.X(c), y, a, b));
          }
          if (row_changed) {
            note_row(row);
            changed = true;
          }
        }
        if (changed) {
          tile_max = *std::max_element(rows.max, rows.max + (r1 - r0));
          plane_stale = true;
        }
      }
    };
    // First the runs that last lowered the tile before: they mostly bring
    // these cells near their final heights at once.
    for (int k : carried.last) take_run(k);
    // The runs that can reach below the tile's highest cell (the stock
    // only comes down, so no other ever can), in the order of their bound
    // at the tile's centre, which comes close to the height each gives
    // there: the runs that end up lowest come first, so that the tile's
    // cells soon come near their final heights and the bounds of the
    // others pass most of them over. First those within reach, less those
    // taken just now, then their keys.
    std::vector<std::uint64_t>& order = carried.order;
    order.resize(static_cast<std::size_t>(run_count));
    std::size_t near = 0;
    for (int m = 0; m < run_count; ++m) {
      const int k = run_list[m];
      const Run& run = runs[static_cast<std::size_t>(k)];
      order[near] = static_cast<std::uint64_t>(k);
      near += !shape.Beyond(reach2, run.box.z_lo, Distance2(run.box, tx0, tx1, ty0, ty1), tile_max);
    }
    order.resize(near);
    for (int k : carried.last)
      if (const auto taken = std::find(order.begin(), order.end(), static_cast<std::uint64_t>(k));
          taken != order.end()) {
        *taken = order.back();
        order.pop_back();
      }
    for (std::uint64_t& key : order) {
      const int k = static_cast<int>(key);
      const Run& run = runs[static_cast<std::size_t>(k)];
      const double centre_d2 = Distance2(run.box, cx, cx, cy, cy);
      key = OrderKey(centre_d2 < rr ? lift_bound(run.box.z_lo, centre_d2) : kFar, k);
    }
    // In rounds: the lowest eighth of the runs (at least 64) in order,
    // then the rest tested again against the tile's highest cell as it now
    // is, and so on. The runs taken first bring the cells near their final
    // heights, after which the bounds pass most of the others over: those
    // need no place in the order.
    auto rest = order.begin(), end = order.end();
    while (rest != end) {
      const auto next = rest + std::min(end - rest, std::max<std::ptrdiff_t>(64, (end - rest) / 8));
      if (next != end) std::nth_element(rest, next, end);
      std::sort(rest, next);
      for (; rest != next; ++rest) take_run(static_cast<int>(*rest & 0xffffffffu));
      end = std::remove_if(rest, end, [&](std::uint64_t key) {
        const Run& run = runs[static_cast<std::size_t>(key & 0xffffffffu)];
        return shape.PassOver(run.box.z_lo, Distance2(run.box, tx0, tx1, ty0, ty1), tile_max);
      });
    }
    carried.last.clear();
    if (shape.StartsFromLast())
      for (const auto& row : lowered_by)
        for (int k : row)
          if (k >= 0 && std::find(carried.last.begin(), carried.last.end(), k) == carried.last.end())
            carried.last.push_back(k);
  };

  // The threads take a row of a bucket's tiles at a time, so that the
  // last to finish are never long after the others.
  const int unit_count = static_cast<int>(bucket_count) * kBucketTiles;
  std::atomic<int> next_unit{0};
  auto work = [&] {
    Carried carried;
    for (int unit; (unit = next_unit.fetch_add(1, std::memory_order_relaxed)) < unit_count;) {
      if (stop && stop->StopRequested()) return;
      const int bucket = unit / kBucketTiles, ty = unit % kBucketTiles;
      const int by = bucket / buckets_x, bx = bucket % buckets_x;
      const int* run_list = listed.data() + start[static_cast<std::size_t>(bucket)];
      const int run_count = start[static_cast<std::size_t>(bucket) + 1] - start[static_cast<std::size_t>(bucket)];
      const int r0 = by * bucket_cells + ty * kTile;
      if (run_count == 0 || r0 >= stock.rows) continue;
      carried.last.clear();
      for (int tx = 0; tx < kBucketTiles; ++tx) {
        const int c0 = bx * bucket_cells + tx * kTile;
        if (c0 >= stock.columns) continue;
        do_tile(c0, std::min(stock.columns, c0 + kTile), r0, std::min(stock.rows, r0 + kTile), run_list,
                run_count, carried);
      }
    }
  };
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(unit_count)));
  WorkerPool::Shared().Run(threads, [&](unsigned) { work(); });
}

}  // namespace

void SweepTiled(StockField& stock, const std::vector<Point3>& from, const std::vector<Point3>& to, double r,
                unsigned threads, const Progress* stop) {
  SweepTiledWith(stock, from, to, r, stop, threads, BallShape(r));
}

void SweepTiled(StockField& stock, const std::vector<Point3>& from, const std::vector<Point3>& to,
                const Cutter& cutter, unsigned threads, const Progress* stop) {
  if (cutter.shape == Cutter::Shape::kBall) return SweepTiled(stock, from, to, cutter.radius, threads, stop);
  SweepTiledWith(stock, from, to, cutter.radius, stop, threads, ProfileShape(cutter));
}

}  // namespace tessary
