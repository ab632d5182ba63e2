// Zig-zag finishing passes, the roughing planner and the roughing files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fakes.h"
#include "model/field_values.h"
#include "model/working_state.h"
#include "posting/pass_planner.h"
#include "posting/post_out.h"
#include "posting/rough_planner.h"
#include "posting/simplify.h"
#include "support/memory_files.h"

namespace tessary {
namespace {

using testing::MemoryFiles;
using testing::RecordingMessages;

struct Recorded final : ToolpathSink {
  void Add(const Move& move) override { moves.push_back(move); }
  std::vector<Move> moves;
};

// A link height that says which link it was asked for.
struct FixedLinks final : LinkClearance {
  float height;
  explicit FixedLinks(float h) : height(h) {}
  float SafeHeight(float, float, float, float) const override { return height; }
};

Grid<Vertex> Ramp(int nx, int ny, float step = 0.1f) {
  Grid<Vertex> grid;
  grid.Resize(nx, ny);
  for (int i = 0; i <= nx; ++i)
    for (int j = 0; j <= ny; ++j)
      grid(i, j) = {i * step, j * step, static_cast<float>(i + j) / static_cast<float>(nx + ny)};
  return grid;
}

constexpr ZSettings kZ{0.5f, 0, -1, 100, 100, 1};

TEST(ZigZag, PassesAlternateAndEachAfterTheFirstOfItsDirectionIsLinkedLow) {
  const Grid<Vertex> grid = Ramp(3, 2);
  const bool dirs[kDirBoxCount] = {true, false, true, false};  // Cut up, then Cut left
  FixedLinks links(-0.25f);
  const PassPlanner planner(grid, dirs, kZ, &links), plain(grid, dirs, kZ);
  ASSERT_EQ(planner.PassCount(), plain.PassCount());
  for (int pass = 0; pass < planner.PassCount(); ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    Recorded zig, straight;
    planner.Plan(pass, zig);
    plain.Plan(pass, straight);
    const bool first_of_direction = pass == 0 || pass == 4;  // 4 columns, then 3 rows
    const int in_direction = pass < 4 ? pass : pass - 4;
    ASSERT_EQ(zig.moves.size(), straight.moves.size());
    if (first_of_direction) {
      EXPECT_EQ(zig.moves[0].kind, Move::kRapid);
      EXPECT_EQ(zig.moves[0].z, kZ.clearance);
    } else {
      // Up or down over the end of the pass before, over at that height.
      Recorded before;
      planner.Plan(pass - 1, before);
      const Move& end = before.moves.back();
      EXPECT_EQ(zig.moves[0], (Move{Move::kFeed, kWordZ, end.x, end.y, -0.25f}));
      EXPECT_EQ(zig.moves[1], (Move{Move::kFeed, kWordX | kWordY, zig.moves[2].x, zig.moves[2].y, -0.25f}));
    }
    // The same points; every other pass of a direction backwards.
    std::vector<Move> points(zig.moves.begin() + 2, zig.moves.end());
    std::vector<Move> expected(straight.moves.begin() + 2, straight.moves.end());
    if (in_direction % 2 == 1) std::reverse(expected.begin(), expected.end());
    ASSERT_EQ(points.size(), expected.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
      EXPECT_EQ(points[k].x, expected[k].x);
      EXPECT_EQ(points[k].y, expected[k].y);
      EXPECT_EQ(points[k].z, expected[k].z);
    }
  }
}

TEST(ZigZag, ALinkNeverGoesAboveTheClearance) {
  const Grid<Vertex> grid = Ramp(2, 2);
  const bool dirs[kDirBoxCount] = {true, false, false, false};
  FixedLinks links(7);
  const PassPlanner planner(grid, dirs, kZ, &links);
  Recorded second;
  planner.Plan(1, second);
  EXPECT_EQ(second.moves[0].z, kZ.clearance);
  EXPECT_EQ(second.moves[1].z, kZ.clearance);
}

TEST(ZigZag, TheSimplificationDropsALinkThatGoesNowhere) {
  // The link into pass 1 stays at the height pass 0 ended at: its move up
  // names nothing once Z is left out, and no empty line is written.
  const Grid<Vertex> grid = Ramp(3, 2);
  const bool dirs[kDirBoxCount] = {true, false, false, false};
  FixedLinks links(HeightOf(kZ, grid(0, 2).z));
  const PassPlanner planner(grid, dirs, kZ, &links);
  Recorded plain, simplified;
  Simplifier<Recorded> simplifier(simplified, 0.0001);
  for (int pass = 0; pass < planner.PassCount(); ++pass) {
    planner.Plan(pass, plain);
    planner.Plan(pass, simplifier);
  }
  simplifier.Finish();
  for (const Move& move : simplified.moves) EXPECT_NE(move.words, 0) << move.x << ", " << move.y;
  EXPECT_EQ(plain.moves[5].words, kWordZ);  // the link up, as planned
  EXPECT_EQ(plain.moves[5].z, plain.moves[4].z);
  EXPECT_LT(simplified.moves.size(), plain.moves.size());
}

// --- Roughing ---------------------------------------------------------------

// A floor grid: a plateau at the stock top over columns 0 and 1, a bowl
// elsewhere.
Grid<Vertex> Floors() {
  Grid<Vertex> floors;
  floors.Resize(9, 5);
  for (int i = 0; i <= 9; ++i)
    for (int j = 0; j <= 5; ++j) {
      const float bowl = -1.0f + 0.02f * static_cast<float>((i - 6) * (i - 6) + (j - 2) * (j - 2));
      floors(i, j) = {0.1f * i, 0.1f * j, i <= 1 ? 0.0f : std::min(0.0f, bowl)};
    }
  return floors;
}

RoughingPlan Plan(float step_down, int line_step = 2) {
  RoughingPlan plan;
  plan.clearance = 0.25f;
  plan.top = 0;
  plan.step_down = step_down;
  plan.line_step = line_step;
  return plan;
}

// The grid point a move ends on.
std::pair<int, int> PointOf(const Move& move) {
  return {static_cast<int>(std::lround(move.x * 10)), static_cast<int>(std::lround(move.y * 10))};
}

TEST(Roughing, LayersStepDownToTheFloorsAndCutOnlyWhereStockIsLeft) {
  const Grid<Vertex> floors = Floors();
  for (const float step_down : {0.3f, 0.45f, 2.0f}) {
    SCOPED_TRACE("step-down " + std::to_string(step_down));
    Recorded moves;
    PlanRoughing(floors, Plan(step_down), moves);
    ASSERT_FALSE(moves.moves.empty());
    // The height each point was last cut at: every cut at a point lies
    // below the one before it there by at most the step-down, never below
    // the floor, and is the floor at the last.
    std::map<std::pair<int, int>, float> cut;
    for (const Move& move : moves.moves) {
      if (move.kind == Move::kRapid) {
        EXPECT_EQ(move.z, 0.25f);
        continue;
      }
      const auto [i, j] = PointOf(move);
      ASSERT_TRUE(i >= 0 && i <= 9 && j >= 0 && j <= 5);
      EXPECT_GE(move.z, floors(i, j).z) << "at " << i << ", " << j;
      EXPECT_TRUE(j % 2 == 0 || j == 5) << "off the raster lines: " << j;
      auto [at, fresh] = cut.try_emplace({i, j}, 0.0f);
      if (move.z < at->second) {
        EXPECT_LE(at->second - move.z, step_down * 1.0001f) << "at " << i << ", " << j;
        at->second = move.z;
      }
      // Nothing is cut on the plateau, which is already at its floor.
      EXPECT_GT(i, 1) << "a move over the plateau, where nothing is left";
    }
    for (int i = 2; i <= 9; ++i)
      for (int j : {0, 2, 4, 5})
        EXPECT_EQ(cut[std::make_pair(i, j)], floors(i, j).z) << "at " << i << ", " << j;
  }
}

TEST(Roughing, RetractsOnlyBetweenRunsThatDoNotJoin) {
  // A flat floor: every line is one run and each follows on from the one
  // before, a layer from the layer before too, so the only rises are the
  // first and the last.
  Grid<Vertex> floors;
  floors.Resize(4, 4);
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 4; ++j) floors(i, j) = {0.1f * i, 0.1f * j, -1};
  Recorded moves;
  PlanRoughing(floors, Plan(0.4f, 1), moves);
  const long long rises = std::count_if(moves.moves.begin(), moves.moves.end(), [](const Move& m) {
    return m.kind == Move::kRapid && m.words == kWordZ;
  });
  EXPECT_EQ(RoughingLayers(0, -1, 0.4f), 3);
  EXPECT_EQ(rises, 2);

  // A wall across the middle column (its floor at the top) splits each
  // line into two runs: one more rise per line.
  for (int j = 0; j <= 4; ++j) floors(2, j).z = 0;
  moves.moves.clear();
  PlanRoughing(floors, Plan(0.4f, 1), moves);
  const long long split = std::count_if(moves.moves.begin(), moves.moves.end(), [](const Move& m) {
    return m.kind == Move::kRapid && m.words == kWordZ;
  });
  EXPECT_GT(split, rises);
  for (const Move& move : moves.moves) {
    if (move.kind == Move::kFeed) {
      EXPECT_NE(PointOf(move).first, 2) << "a feed through the wall";
    }
  }
}

TEST(Roughing, RoughPathSitsBesideTheToolpath) {
  // The extension stays last, whatever it is, so that senders' and
  // controllers' file dialogs list the roughing beside the finishing.
  const std::pair<const char*, const char*> cases[] = {
      {"/out/job.nc", "/out/job-rough.nc"},
      {"/out/job.ngc", "/out/job-rough.ngc"},
      {"job.TAP", "job-rough.TAP"},
      {"/out/job.tar.gcode", "/out/job.tar-rough.gcode"},
      {"/out/job", "/out/job-rough"},
      {"/out.d/job", "/out.d/job-rough"},
      {".nc", ".nc-rough"},
      {"/out/.nc", "/out/.nc-rough"},
  };
  for (const auto& [path, rough] : cases) EXPECT_EQ(RoughPathFor(path), rough) << path;
}

// --- The four files together --------------------------------------------------

WorkingState Flat(int n) {
  WorkingState state;
  state.GridNX = state.GridNY = n;
  state.Vmap.Resize(n, n);
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) state.Vmap(i, j) = {0.02f * i, 0.02f * j, 0.5f};
  return state;
}

RoughingOutput Roughing(const WorkingState& state) {
  RoughingOutput roughing;
  roughing.floors = state.Vmap;
  for (std::size_t k = 0; k < roughing.floors.Size(); ++k) roughing.floors.Data()[k].z = -0.1f;
  roughing.plan = Plan(0.06f, 2);
  roughing.plan.clearance = 0.1f;
  roughing.tool.shape = ToolSetting::Shape::kFlat;
  roughing.tool.diameter = 0.125;
  return roughing;
}

// A flat job of n x n cuts posted to /out/job.nc with its roughing.
struct RoughedJob {
  WorkingState state;
  FieldValues fields;
  RoughingOutput roughing;
  PostExtras extras;
  explicit RoughedJob(int n) : state(Flat(n)), roughing(Roughing(state)) {
    fields.out_file = "/out/job.nc";
    extras.roughing = &roughing;
  }
  RoughedJob(const RoughedJob&) = delete;
};

TEST(RoughingFiles, AllFourArePutInPlaceOrNone) {
  const RoughedJob job(20);
  const auto& [state, fields, roughing, extras] = job;
  const std::map<std::string, std::string> old_files = {{"/out/job.nc", "old toolpath"},
                                                        {"/out/job.nc.cdl", "old lines"},
                                                        {"/out/job-rough.nc", "old rough"},
                                                        {"/out/job-rough.nc.cdl", "old rough lines"}};
  {
    MemoryFiles files;
    files.files = old_files;
    RecordingMessages messages;
    ASSERT_TRUE(PostOut(state, fields, messages, files, NoProgress(), {}, std::nullopt, {}, extras));
    EXPECT_EQ(files.files.size(), 4u);
    for (const auto& [path, bytes] : old_files) EXPECT_NE(files.files[path], bytes) << path;
    EXPECT_EQ(files.files["/out/job-rough.nc"].rfind("G00Z0.1\r\nX0.Y0.\r\nG01\r\nX0.Z-0.06\r\n", 0), 0u);
    EXPECT_NE(files.files["/out/job-rough.nc.cdl"].find("LINE   "), std::string::npos);
    // The finishing pair is today's.
    MemoryFiles plain;
    RecordingMessages quiet;
    ASSERT_TRUE(PostOut(state, fields, quiet, plain, NoProgress()));
    EXPECT_EQ(files.files["/out/job.nc"], plain.files["/out/job.nc"]);
    EXPECT_EQ(files.files["/out/job.nc.cdl"], plain.files["/out/job.nc.cdl"]);
  }
  // A failure at any of the files leaves all four as they were, old or
  // absent.
  for (const std::string target :
       {"/out/job-rough.nc", "/out/job-rough.nc.cdl", "/out/job.nc", "/out/job.nc.cdl"}) {
    for (int fault = 0; fault < 3; ++fault) {
      for (bool had_files : {true, false}) {
        SCOPED_TRACE(target + " fault " + std::to_string(fault) + (had_files ? " over old files" : ""));
        MemoryFiles files;
        if (had_files) files.files = old_files;
        const auto before = files.files;
        if (fault == 0) files.faults.create = target;
        if (fault == 1) files.faults.finish = target;
        if (fault == 2) files.faults.replace = target;
        RecordingMessages messages;
        EXPECT_FALSE(PostOut(state, fields, messages, files, NoProgress(), {}, std::nullopt, {}, extras));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_NE(messages.shown[0].find("\"" + target + "\""), std::string::npos) << messages.shown[0];
        EXPECT_EQ(files.files, before);
      }
    }
  }
}

// Roughing ends at the clearance; a dialect's footer then goes on from
// there, with no second rise the same, as the finishing file's does.
TEST(RoughingFiles, TheDialectsFooterFollowsTheLastRiseOnce) {
  const RoughedJob job(10);
  const auto& [state, fields, roughing, extras] = job;
  for (const Dialect dialect : {Dialect::kLinuxCnc, Dialect::kGrbl}) {
    OutputSettings output;
    output.dialect = dialect;
    output.spindle_rpm = 12000;
    MemoryFiles files;
    RecordingMessages messages;
    ASSERT_TRUE(PostOut(state, fields, messages, files, NoProgress(), {}, std::nullopt, output, extras));
    const std::string& rough = files.files["/out/job-rough.nc"];
    const std::string end = "\r\nG00Z0.1\r\nM5\r\nM2\r\n";
    ASSERT_GE(rough.size(), end.size());
    EXPECT_EQ(rough.substr(rough.size() - end.size()), end);
    EXPECT_EQ(rough.find("G00Z0.1\r\nG00Z0.1\r\n"), std::string::npos);
  }
}

TEST(RoughingFiles, NoRoughingLineFileWhenTheLineFileIsLeftOut) {
  const RoughedJob job(10);
  const auto& [state, fields, roughing, extras] = job;
  MemoryFiles files;
  RecordingMessages messages;
  ASSERT_TRUE(PostOut(state, fields, messages, files, NoProgress(), {}, std::string(), {}, extras));
  EXPECT_EQ(files.files.size(), 2u);
  EXPECT_EQ(files.files.count("/out/job-rough.nc"), 1u);
}

}  // namespace
}  // namespace tessary
