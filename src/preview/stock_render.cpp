/*
 * Draws a grid of stock heights, or the relief it is compared with, as a shaded surface in a pixel
 * buffer. SetView takes the data and builds ever coarser levels of it, with height ranges for
 * skipping what is out of sight. Render turns the camera into a parallel projection, picks a level
 * and has DrawLevel fill the pixels and a depth buffer in horizontal bands on several threads.
 * Project and Pick reuse the projection and depth of the last Render, so they return false until
 * one has followed SetView.
 */
#include "preview/stock_render.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>

namespace tessary {
namespace {

constexpr float kPi = 3.14159265358979f;
// Marks a pixel where nothing was drawn. Depth grows towards the eye, so a finite depth beats it.
constexpr float kNoDepth = -std::numeric_limits<float>::infinity();

// hardware_concurrency may return 0 when the count is unknown; the clamp makes that one worker.
int Workers() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 1u, 64u));
}

// Runs work(index) for every index in 0 ... count - 1, spread over the
// cores; each call is one task, taken in turn.
template <typename Work>
void ForEachTask(int count, const Work& work) {
  // The shared counter hands out each index once, so a slow task doesn't hold up the others. The
  // work runs in no fixed order and must not write where another task reads or writes.
  std::atomic<int> next{0};
  auto run = [&] {
    for (int task = next++; task < count; task = next++) work(task);
  };
  const int helpers = std::min(Workers(), count) - 1;
  std::vector<std::thread> threads;
  threads.reserve(std::max(helpers, 0));
  for (int t = 0; t < helpers; ++t) threads.emplace_back(run);
  // The calling thread works too, hence one helper fewer. Joining before the return keeps the
  // captured references alive for as long as the helpers use them.
  run();
  for (std::thread& thread : threads) thread.join();
}

// Scales each colour channel by light and sets alpha to opaque. The clamp stops a bright channel
// from spilling into its neighbour: 200 at light 1.5 gives 300, stored as 255.
std::uint32_t Shade(std::uint32_t colour, float light) {
  auto channel = [&](int shift) {
    const float value = static_cast<float>((colour >> shift) & 0xff) * light;
    return static_cast<std::uint32_t>(std::clamp(value, 0.0f, 255.0f)) << shift;
  };
  return 0xff000000u | channel(16) | channel(8) | channel(0);
}

// A projected vertex: x and y in pixels, d the depth along the eye direction, larger meaning
// nearer.
struct Corner {
  float x, y, d;
};

// Fills the triangle's pixels (centres inside it) within rows row0 ... row1 - 1
// where it is nearer than what is drawn.
void DrawTriangle(const Corner& a, const Corner& b, const Corner& c, std::uint32_t colour, int width,
                  int row0, int row1, std::uint32_t* pixels, float* depth) {
  // Twice the signed area. The negated test also turns away a NaN, along with slivers too thin to
  // divide by.
  const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
  if (!(std::fabs(area) > 1e-12f)) return;
  // Clamped first, so a corner far off the view converts to an int safely.
  auto bound = [](float v) { return std::clamp(v, -1e8f, 1e8f); };
  const float low_x = bound(std::min({a.x, b.x, c.x})), high_x = bound(std::max({a.x, b.x, c.x}));
  const float low_y = bound(std::min({a.y, b.y, c.y})), high_y = bound(std::max({a.y, b.y, c.y}));
  // Pixel x has its centre at x + 0.5, hence the half taken off: a span from 2.3 to 5.7 gives
  // ceil(1.8) = 2 to floor(5.2) = 5, the centres 2.5 to 5.5. Rows are also cut to the band, which
  // keeps threads out of each other's pixels.
  const int x0 = std::max(0, static_cast<int>(std::ceil(low_x - 0.5f)));
  const int x1 = std::min(width - 1, static_cast<int>(std::floor(high_x - 0.5f)));
  const int y0 = std::max(row0, static_cast<int>(std::ceil(low_y - 0.5f)));
  const int y1 = std::min(row1 - 1, static_cast<int>(std::floor(high_y - 0.5f)));
  if (x0 > x1 || y0 > y1) return;
  // With sign, triangles of either winding pass the same inside test.
  const float sign = area > 0 ? 1.0f : -1.0f, inverse = 1.0f / area;
  // Edge functions, each zero on one edge and growing inwards (times sign).
  auto edge = [](const Corner& p, const Corner& q, float x, float y) {
    return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
  };
  // An edge function is linear, so one pixel to the right changes it by a constant. Each row
  // starts afresh from edge, so rounding builds up along one row at most.
  const float step0 = -(c.y - b.y), step1 = -(a.y - c.y), step2 = -(b.y - a.y);
  for (int y = y0; y <= y1; ++y) {
    const float py = static_cast<float>(y) + 0.5f, px = static_cast<float>(x0) + 0.5f;
    float w0 = edge(b, c, px, py), w1 = edge(c, a, px, py), w2 = edge(a, b, px, py);
    std::uint32_t* row = pixels + static_cast<std::size_t>(y) * width;
    float* row_depth = depth + static_cast<std::size_t>(y) * width;
    for (int x = x0; x <= x1; ++x, w0 += step0, w1 += step1, w2 += step2) {
      if (w0 * sign < 0 || w1 * sign < 0 || w2 * sign < 0) continue;
      // The three weights add up to area, so this is the weighted mean of the corner depths. It is
      // exact for a flat triangle because the projection is parallel and needs no perspective
      // division.
      const float d = (w0 * a.d + w1 * b.d + w2 * c.d) * inverse;
      if (d > row_depth[x]) {
        row_depth[x] = d;
        row[x] = colour;
      }
    }
  }
}

}  // namespace

// Half a degree for each unit of drag, so 100 units turn the view by 50 degrees. Yaw wraps within
// a full turn either way; pitch stops at side-on (0) and straight down (90).
void StockCamera::Turn(float dx, float dy) {
  yaw = std::fmod(yaw - dx * 0.5f, 360.0f);
  pitch = std::clamp(pitch + dy * 0.5f, 0.0f, 90.0f);
}

// Keeps the point under (x, y) in place. With no pan and the pointer 100 right of the middle,
// doubling the zoom moves that point to 200 and sets pan_x to 100 - 200 = -100, which brings it
// back to 100. The ratio comes from the clamped zoom, so at a limit the pan stays put too.
void StockCamera::ZoomAt(float factor, float x, float y, int width, int height) {
  const float zoomed = std::clamp(zoom * factor, 0.05f, 2000.0f);
  const float ratio = zoomed / zoom;
  const float from_x = x - width / 2.0f, from_y = y - height / 2.0f;
  pan_x = from_x - (from_x - pan_x) * ratio;
  pan_y = from_y - (from_y - pan_y) * ratio;
  zoom = zoomed;
}

void StockRenderer::SetView(StockView view) {
  view_ = std::move(view);
  // The finest level points into view_'s own arrays, so the levels must be rebuilt whenever view_
  // changes. Zeroing the size makes Project and Pick refuse until the next Render.
  levels_.clear();
  depth_.clear();
  width_ = height_ = 0;
  if (view_.Valid()) BuildLevels();
}

void StockRenderer::BuildLevels() {
  const int nx = view_.nx, ny = view_.ny;
  Level fine;
  fine.nx = nx;
  fine.ny = ny;
  // Borrowed, not copied: view_ must keep these arrays unchanged while the levels exist.
  fine.z[0] = view_.stock.data();
  fine.z[1] = view_.relief.data();
  fine.xs.resize(nx);
  fine.ys.resize(ny);
  for (int i = 0; i < nx; ++i) fine.xs[i] = view_.x0 + static_cast<float>(i) * view_.cell_x;
  for (int j = 0; j < ny; ++j) fine.ys[j] = view_.y0 + static_cast<float>(j) * view_.cell_y;
  // Each cell's own kind, then each drawn cell's: the worst of its corners.
  const float tolerance = view_.tolerance;
  fine.kind.resize(static_cast<std::size_t>(nx - 1) * (ny - 1));
  // 0 is within tolerance, 1 is stock left above the relief, 2 is stock cut below it. Kinds given
  // with the view take precedence, capped at 2 because DrawLevel looks them up in a table of three
  // colours. A NaN height fails both comparisons and counts as 0.
  auto point_kind = [&](std::size_t at) -> std::uint8_t {
    if (!view_.kind.empty()) return std::min<std::uint8_t>(view_.kind[at], 2);
    const float stock = view_.stock[at], relief = view_.relief[at];
    if (stock < relief - tolerance) return 2;
    if (stock > relief + tolerance) return 1;
    return 0;
  };
  ForEachTask(ny - 1, [&](int j) {
    for (int i = 0; i < nx - 1; ++i) {
      const std::size_t at = static_cast<std::size_t>(j) * nx + i;
      fine.kind[static_cast<std::size_t>(j) * (nx - 1) + i] =
          std::max({point_kind(at), point_kind(at + 1), point_kind(at + nx), point_kind(at + nx + 1)});
    }
  });
  levels_.push_back(std::move(fine));

  // Coarser levels, each taking every other vertex of the one before.
  while (std::max(levels_.back().nx, levels_.back().ny) > 96) {
    const Level& from = levels_.back();
    Level next;
    next.step = from.step * 2;
    // Half the cells, rounded up, plus one vertex. From 100 vertices (99 cells) come 50 cells and
    // 51 vertices, and pick caps the last one at index 99. The far edge is thus always kept and
    // the part doesn't shrink from level to level.
    next.nx = (from.nx - 1 + 1) / 2 + 1;
    next.ny = (from.ny - 1 + 1) / 2 + 1;
    auto pick = [](int coarse, int count) { return std::min(coarse * 2, count - 1); };
    next.xs.resize(next.nx);
    next.ys.resize(next.ny);
    for (int a = 0; a < next.nx; ++a) next.xs[a] = from.xs[pick(a, from.nx)];
    for (int b = 0; b < next.ny; ++b) next.ys[b] = from.ys[pick(b, from.ny)];
    for (int field = 0; field < 2; ++field) {
      next.own[field].resize(static_cast<std::size_t>(next.nx) * next.ny);
      for (int b = 0; b < next.ny; ++b)
        for (int a = 0; a < next.nx; ++a)
          next.own[field][static_cast<std::size_t>(b) * next.nx + a] =
              from.z[field][static_cast<std::size_t>(pick(b, from.ny)) * from.nx + pick(a, from.nx)];
      // Points at the level's own heights. Moving the level into the list hands over that buffer,
      // so the pointer stays good; a copied level would still point at its source.
      next.z[field] = next.own[field].data();
    }
    next.kind.assign(static_cast<std::size_t>(next.nx - 1) * (next.ny - 1), 0);
    for (int b = 0; b < from.ny - 1; ++b)
      for (int a = 0; a < from.nx - 1; ++a) {
        // The worst kind of the cells merged here, so a small gouge still shows on a coarse level.
        std::uint8_t& kind = next.kind[static_cast<std::size_t>(b / 2) * (next.nx - 1) + a / 2];
        kind = std::max(kind, from.kind[static_cast<std::size_t>(b) * (from.nx - 1) + a]);
      }
    levels_.push_back(std::move(next));
  }

  for (Level& level : levels_) {
    // Each row of cells is cut into runs of kRun cells, the last perhaps shorter. The lowest and
    // highest height of each run let DrawLevel skip it whole.
    level.runs_per_row = (level.nx - 1 + kRun - 1) / kRun;
    for (int field = 0; field < 2; ++field) {
      level.run_low[field].assign(static_cast<std::size_t>(level.runs_per_row) * (level.ny - 1),
                                  std::numeric_limits<float>::infinity());
      level.run_high[field].assign(level.run_low[field].size(), -std::numeric_limits<float>::infinity());
    }
    ForEachTask(level.ny - 1, [&](int b) {
      for (int field = 0; field < 2; ++field)
        for (int run = 0; run < level.runs_per_row; ++run) {
          float low = std::numeric_limits<float>::infinity(), high = -low;
          // A vertex index, included in the loop below: the closing column also belongs to the
          // run's last cell, just as row b + 1 belongs to this row of cells.
          const int a1 = std::min(level.nx - 1, (run + 1) * kRun);
          for (int row = b; row <= b + 1; ++row)
            for (int a = run * kRun; a <= a1; ++a) {
              const float z = level.z[field][static_cast<std::size_t>(row) * level.nx + a];
              // A run with no finite height keeps low above high, which DrawLevel takes as empty.
              if (!std::isfinite(z)) continue;
              low = std::min(low, z);
              high = std::max(high, z);
            }
          level.run_low[field][static_cast<std::size_t>(b) * level.runs_per_row + run] = low;
          level.run_high[field][static_cast<std::size_t>(b) * level.runs_per_row + run] = high;
        }
    });
  }
}

void StockRenderer::Render(const StockCamera& camera, int width, int height, bool moving,
                           std::uint32_t* pixels) {
  if (width < 1 || height < 1) return;
  width_ = width;
  height_ = height;
  depth_.assign(static_cast<std::size_t>(width) * height, kNoDepth);
  if (levels_.empty()) {
    std::fill_n(pixels, static_cast<std::size_t>(width) * height, kBackground);
    return;
  }
  // The box around both fields, for the centre and the fit.
  float low = std::numeric_limits<float>::infinity(), high = -low;
  // The coarsest level has the fewest runs to scan. Taking both fields keeps centre and scale the
  // same whichever of them is drawn.
  for (int field = 0; field < 2; ++field)
    for (std::size_t run = 0; run < levels_.back().run_low[field].size(); ++run) {
      low = std::min(low, levels_.back().run_low[field][run]);
      high = std::max(high, levels_.back().run_high[field][run]);
    }
  if (!(low <= high)) low = high = 0;
  const float span_x = static_cast<float>(view_.nx - 1) * view_.cell_x;
  const float span_y = static_cast<float>(view_.ny - 1) * view_.cell_y;
  centre_[0] = view_.x0 + span_x / 2;
  centre_[1] = view_.y0 + span_y / 2;
  centre_[2] = (low + high) / 2;
  // Turned any way about the vertical the part spans at most its diagonal
  // across; seen at the fitting pitch, that diagonal foreshortened plus the
  // heights' range up.
  const float fit_pitch = std::clamp(camera.fit_pitch, 0.0f, 90.0f) * kPi / 180;
  const float across = std::max(std::sqrt(span_x * span_x + span_y * span_y), 1e-6f);
  const float up_extent = std::max(across * std::sin(fit_pitch) + (high - low) * std::cos(fit_pitch), 1e-6f);
  // The scale is pixels per length unit, with 0.92 leaving a margin. It depends on fit_pitch and
  // not on the current pitch, so tilting the view doesn't change the size.
  scale_ = camera.zoom * 0.92f *
           std::min(static_cast<float>(width) / across, static_cast<float>(height) / up_extent);
  pan_x_ = camera.pan_x;
  pan_y_ = camera.pan_y;

  const float yaw = camera.yaw * kPi / 180, pitch = std::clamp(camera.pitch, 0.0f, 90.0f) * kPi / 180;
  // Three unit vectors at right angles. At yaw 0 and pitch 0, right is +X, up is +Z and eye is -Y,
  // a view from the front; at pitch 90, eye is +Z and up is +Y, a view from above.
  const float right[3] = {std::cos(yaw), std::sin(yaw), 0};
  const float eye[3] = {std::cos(pitch) * std::sin(yaw), -std::cos(pitch) * std::cos(yaw), std::sin(pitch)};
  const float up[3] = {-std::sin(pitch) * std::sin(yaw), std::sin(pitch) * std::cos(yaw), std::cos(pitch)};
  for (int k = 0; k < 3; ++k) {
    basis_[0][k] = right[k];
    basis_[1][k] = up[k];
    basis_[2][k] = eye[k];
  }
  auto dot_centre = [&](const float* axis) {
    return axis[0] * centre_[0] + axis[1] * centre_[1] + axis[2] * centre_[2];
  };
  for (int k = 0; k < 3; ++k) {
    proj_[0][k] = scale_ * right[k];
    // Negated because pixel rows grow downwards. The depth row below stays unscaled, in length
    // units, which Pick relies on.
    proj_[1][k] = -scale_ * up[k];
    proj_[2][k] = eye[k];
  }
  // The offsets put the part's centre at the middle of the view, moved by the pan, and at depth 0.
  proj_[0][3] = width / 2.0f + pan_x_ - scale_ * dot_centre(right);
  proj_[1][3] = height / 2.0f + pan_y_ + scale_ * dot_centre(up);
  proj_[2][3] = -dot_centre(eye);

  // The finest level whose cells show at least a pixel wide, so none falls
  // between the pixels; while moving, also no more than kMovingCells a side.
  const Level* level = &levels_.back();
  for (const Level& candidate : levels_) {
    // With cells of 0.1 and 3 pixels per unit, steps 1 and 2 show 0.3 and 0.6 pixels and fail, and
    // step 4 shows 1.2 and is taken. If none fits, the coarsest level stays.
    const bool fits =
        static_cast<float>(candidate.step) * std::min(view_.cell_x, view_.cell_y) * scale_ >= 1.0f &&
        (!moving || std::max(candidate.nx, candidate.ny) <= kMovingCells);
    if (fits) {
      level = &candidate;
      break;
    }
  }
  last_step_ = level->step;
  DrawLevel(*level, width, height, pixels);
}

void StockRenderer::DrawLevel(const Level& level, int width, int height, std::uint32_t* pixels) {
  const int field = relief_ ? 1 : 0;
  const float* z = level.z[field];
  // A light from the front left, high up, and a little from the eye.
  const float light[3] = {-0.38f, -0.48f, 0.79f};
  const float* eye = basis_[2];
  const std::uint32_t plain = relief_ ? kRelief : kStock;
  // Kinds are coloured on the stock only; the relief is drawn in one colour.
  const std::uint32_t by_kind[3] = {plain, relief_ ? plain : kLeft, relief_ ? plain : kGouge};

  // Several bands per worker even out the load, as some hold far more surface than others. Each
  // band walks the whole level but writes only its own rows of pixels and depth, so no locking is
  // needed.
  const int bands = std::min(height, Workers() * 4);
  ForEachTask(bands, [&](int band) {
    // Neighbouring bands share the same rounded bound, so no row is missed or drawn twice: height
    // 10 in 4 bands splits at 0, 2, 5, 7 and 10. The product is taken in long long to avoid
    // overflow.
    const int row0 = static_cast<int>(static_cast<long long>(height) * band / bands);
    const int row1 = static_cast<int>(static_cast<long long>(height) * (band + 1) / bands);
    std::fill(pixels + static_cast<std::size_t>(row0) * width,
              pixels + static_cast<std::size_t>(row1) * width, kBackground);
    float* depth = depth_.data();
    // Bounds one projected coordinate over a box. The projection is linear, so the smaller and
    // larger end of each term can be added up separately without projecting eight corners.
    auto range = [](const float* p, float x0, float x1, float y0, float y1, float z0, float z1, float& lo,
                    float& hi) {
      lo = hi = p[3];
      const float xs[2] = {p[0] * x0, p[0] * x1}, ys[2] = {p[1] * y0, p[1] * y1},
                  zs[2] = {p[2] * z0, p[2] * z1};
      lo += std::min(xs[0], xs[1]) + std::min(ys[0], ys[1]) + std::min(zs[0], zs[1]);
      hi += std::max(xs[0], xs[1]) + std::max(ys[0], ys[1]) + std::max(zs[0], zs[1]);
    };
    for (int b = 0; b < level.ny - 1; ++b) {
      const float y0 = level.ys[b], y1 = level.ys[b + 1];
      for (int run = 0; run < level.runs_per_row; ++run) {
        const std::size_t at = static_cast<std::size_t>(b) * level.runs_per_row + run;
        const float z0 = level.run_low[field][at], z1 = level.run_high[field][at];
        if (!(z0 <= z1)) continue;
        const int a0 = run * kRun, a1 = std::min(level.nx - 1, a0 + kRun);
        float lo, hi;
        range(proj_[1], level.xs[a0], level.xs[a1], y0, y1, z0, z1, lo, hi);
        if (hi < row0 || lo > row1) continue;
        range(proj_[0], level.xs[a0], level.xs[a1], y0, y1, z0, z1, lo, hi);
        if (hi < 0 || lo > width) continue;
        for (int a = a0; a < a1; ++a) {
          const float* row = z + static_cast<std::size_t>(b) * level.nx;
          const float h00 = row[a], h10 = row[a + 1], h01 = row[a + level.nx], h11 = row[a + level.nx + 1];
          // One corner that isn't finite makes the sum so too, and the cell is left as a hole.
          if (!std::isfinite(h00 + h10 + h01 + h11)) continue;
          const float xa = level.xs[a], xb = level.xs[a + 1];
          auto corner = [&](float x, float y, float h) {
            return Corner{proj_[0][0] * x + proj_[0][1] * y + proj_[0][2] * h + proj_[0][3],
                          proj_[1][0] * x + proj_[1][1] * y + proj_[1][2] * h + proj_[1][3],
                          proj_[2][0] * x + proj_[2][1] * y + proj_[2][2] * h + proj_[2][3]};
          };
          const Corner c00 = corner(xa, y0, h00), c10 = corner(xb, y0, h10), c01 = corner(xa, y1, h01),
                       c11 = corner(xb, y1, h11);
          const float top = std::min({c00.y, c10.y, c01.y, c11.y}),
                      bottom = std::max({c00.y, c10.y, c01.y, c11.y});
          if (bottom < row0 || top > row1) continue;
          // Flat shading by the cell's own slope.
          const float slope_x = ((h10 - h00) + (h11 - h01)) / (2 * (xb - xa));
          const float slope_y = ((h01 - h00) + (h11 - h10)) / (2 * (y1 - y0));
          const float length = std::sqrt(slope_x * slope_x + slope_y * slope_y + 1);
          const float normal[3] = {-slope_x / length, -slope_y / length, 1 / length};
          const float lit = normal[0] * light[0] + normal[1] * light[1] + normal[2] * light[2];
          const float faced = normal[0] * eye[0] + normal[1] * eye[1] + normal[2] * eye[2];
          // A base of 0.22, so that slopes turned from the light still show, plus the two lights.
          // A flat cell seen from above gets about 0.22 + 0.49 + 0.24 = 0.95.
          const float brightness = 0.22f + 0.62f * std::max(lit, 0.0f) + 0.24f * std::max(faced, 0.0f);
          const std::uint32_t colour =
              Shade(by_kind[level.kind[static_cast<std::size_t>(b) * (level.nx - 1) + a]], brightness);
          // Both triangles share the diagonal from c00 to c11 and one colour, so the cell looks
          // like a single facet.
          DrawTriangle(c00, c10, c11, colour, width, row0, row1, pixels, depth);
          DrawTriangle(c00, c11, c01, colour, width, row0, row1, pixels, depth);
        }
      }
    }
  });
}

// Gives the pixel position as of the last Render. The point may lie outside the view or behind the
// surface; neither is checked.
bool StockRenderer::Project(float x, float y, float z, float& px, float& py) const {
  if (width_ == 0 || height_ == 0) return false;
  px = proj_[0][0] * x + proj_[0][1] * y + proj_[0][2] * z + proj_[0][3];
  py = proj_[1][0] * x + proj_[1][1] * y + proj_[1][2] * z + proj_[1][3];
  return true;
}

// Runs the projection backwards: the pixel's centre gives the offsets along right and up, the
// depth buffer the one along eye, and their sum from the centre is the point on the surface drawn.
// Fails outside the view and where only background shows.
bool StockRenderer::Pick(int x, int y, Hit& hit) const {
  if (levels_.empty() || x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  const float d = depth_[static_cast<std::size_t>(y) * width_ + x];
  if (d == kNoDepth) return false;
  const float u = (static_cast<float>(x) + 0.5f - width_ / 2.0f - pan_x_) / scale_;
  // The signs are turned round against u, as rows grow downwards while up grows upwards.
  const float w = (height_ / 2.0f + pan_y_ - (static_cast<float>(y) + 0.5f)) / scale_;
  float point[3];
  for (int k = 0; k < 3; ++k) point[k] = centre_[k] + basis_[0][k] * u + basis_[1][k] * w + basis_[2][k] * d;
  // The nearest vertex of the full grid, even if a coarser level was drawn. The clamp keeps
  // rounding at the border from giving an index off the grid.
  hit.i = std::clamp(static_cast<int>(std::lround((point[0] - view_.x0) / view_.cell_x)), 0, view_.nx - 1);
  hit.j = std::clamp(static_cast<int>(std::lround((point[1] - view_.y0) / view_.cell_y)), 0, view_.ny - 1);
  hit.x = point[0];
  hit.y = point[1];
  hit.z = point[2];
  hit.relief_z = view_.relief[static_cast<std::size_t>(hit.j) * view_.nx + hit.i];
  return true;
}

}  // namespace tessary
