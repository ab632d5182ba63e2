#pragma once

#include <algorithm>
#include <cstddef>

#include "model/grid.h"
#include "model/job_settings.h"
#include "model/link_clearance.h"
#include "posting/toolpath_sink.h"

namespace tessary {

// The five heights posting reads, held in single precision.
struct ZSettings {
  float clearance, stock_top, bottom, max_dip, max_rise;
  float depth;  // Z Stock Top - Z Bottom
};

// The height of a ratio: product and sum in double, rounded once.
inline float HeightOf(const ZSettings& z, float ratio) {
  return static_cast<float>(static_cast<double>(z.depth) * ratio + static_cast<double>(z.bottom));
}

// The passes over the vertex grid for the ticked directions, in the order
// Cut up, Cut down, Cut left, Cut right: one pass for each column (up,
// down) or row (left, right). Each pass is planned on its own, so passes
// can be turned into moves in any order or in parallel.
//
// Zig-zag (links given): within each direction every other pass runs the
// other way, and each pass after the first of its direction begins with a
// link instead of the two rapids: a feed straight up or down to the link's
// safe height over the end of the pass before, and a feed over to the
// start of this pass at that height (never above the clearance). Its first
// point is then fed to as usual.
class PassPlanner {
 public:
  PassPlanner(const Grid<Vertex>& grid, const bool (&dirs)[kDirBoxCount], const ZSettings& z,
              const LinkClearance* links = nullptr);

  int PassCount() const { return pass_count_; }
  int PointsInPass(int pass) const { return Locate(pass).count; }
  // Zig-zag: each pass follows on from the one before, so the passes are
  // turned into moves in order, in one run.
  bool Linked() const { return links_ != nullptr; }

  // The moves of one pass: up to the clearance, over to the first point,
  // then a feed to each point. Max Dip and Max Rise hold the height back
  // from the last height written; the first point is always taken whole.
  template <class Sink>
  void Plan(int pass, Sink& sink) const;

 private:
  struct Pass {
    const Vertex* first;
    std::ptrdiff_t step;
    int count;
    bool along_y;
    bool linked;  // begins with a link from the pass before
  };
  Pass Locate(int pass) const;

  const Grid<Vertex>& grid_;
  const ZSettings z_;
  const LinkClearance* links_;
  int direction_[kDirBoxCount];  // the ticked directions, in order
  int directions_ = 0;
  int pass_count_ = 0;
};

template <class Sink>
void PassPlanner::Plan(int pass, Sink& sink) const {
  constexpr float kNoLastZ = 9999;  // the last height at the start of every pass
  const Pass p = Locate(pass);
  // Where the previous pass left the tool; the first starts where it cuts.
  const Vertex& from = pass == 0 ? *p.first : [&]() -> const Vertex& {
    const Pass before = Locate(pass - 1);
    return before.first[before.step * (before.count - 1)];
  }();
  if (p.linked) {
    const float safe = std::min(links_->SafeHeight(from.x, from.y, p.first->x, p.first->y), z_.clearance);
    sink.Add(Move{Move::kFeed, kWordZ, from.x, from.y, safe});
    sink.Add(Move{Move::kFeed, kWordX | kWordY, p.first->x, p.first->y, safe});
  } else {
    sink.Add(Move{Move::kRapid, kWordZ, from.x, from.y, z_.clearance});
    sink.Add(Move{Move::kRapid, kWordX | kWordY, p.first->x, p.first->y, z_.clearance});
  }

  const std::uint8_t axis = p.along_y ? kWordY : kWordX;
  float last_z = kNoLastZ;
  const Vertex* v = p.first;
  for (int n = 0; n < p.count; ++n, v += p.step) {
    float z = HeightOf(z_, v->z);
    std::uint8_t words = axis;
    if (z != last_z) {
      if (last_z != kNoLastZ) {
        const float d = last_z - z;  // positive when this point lies lower
        if (d > 0 && d > z_.max_dip)
          z = last_z - z_.max_dip;
        else if (d < -z_.max_rise)
          z = last_z + z_.max_rise;
      }
      last_z = z;
      words |= kWordZ;
    }
    sink.Add(Move{Move::kFeed, words, v->x, v->y, z});
  }
}

}  // namespace tessary
