/*
 * Checks how a height grid becomes grey pixels, both one at a time and as a single block. Grid
 * builds a small state from a flat list of heights, RenderPreview draws it into a sink, and the
 * sink keeps what it got for the assertions. A height with no grey takes that of the pixel drawn
 * before it, so drawing order affects the values as well as the sequence. The pixel-by-pixel
 * recording also serves as the reference for the block.
 */
#include "preview/render_preview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "model/working_state.h"
#include "platform/pixel_sink.h"

namespace tessary {
namespace {

class RecordingPixels final : public PixelSink {
 public:
  void SetPixel(int column, int row, std::uint8_t grey) override { set.emplace_back(column, row, grey); }
  // Kept in call order, so entry k belongs to the k-th height given to Grid.
  std::vector<std::tuple<int, int, int>> set;
};

// A grid of nx + 1 columns whose heights, column by column from the lowest
// vertex row up, are `heights`.
WorkingState Grid(int nx, int ny, const std::vector<float>& heights) {
  WorkingState state;
  state.GridNX = nx;
  state.GridNY = ny;
  state.Vmap.Resize(nx, ny);
  std::size_t k = 0;
  for (int i = 0; i <= nx; ++i)
    for (int v = 0; v <= ny; ++v) state.Vmap(i, v).z = heights.at(k++);
  return state;
}

TEST(RenderPreviewTest, ColumnsLeftToRightEachFromTheBottomUp) {
  const WorkingState state = Grid(1, 2, {0, 0.5f, 1, 0.2f, 0.4f, 0.6f});
  RecordingPixels pixels;
  RenderPreview(state, pixels);
  // Vertex (i, v) at column i, row GridNY - v.
  EXPECT_EQ(pixels.set, (std::vector<std::tuple<int, int, int>>{
                            {0, 2, 0}, {0, 1, 127}, {0, 0, 255}, {1, 2, 51}, {1, 1, 102}, {1, 0, 153}}));
}

TEST(RenderPreviewTest, HeightsWithoutAGreyRepeatThePixelBefore) {
  // A grey is height * 255 rounded down and must land in 0 to 255: 1.002 gives 255.51 and stays
  // 255, while 1.004 gives 256.02 and -0.001 falls below 0, so both repeat.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> heights;  // one column of three, bottom first, then a second column
    std::vector<int> greys;
  } cases[] = {
      {{1.002f, 1.004f, -0.001f, 0.5f, nan, 0}, {255, 255, 255, 127, 127, 0}},
      {{1.004f, 0.5f, 0, 0.25f, 0.75f, 1}, {0, 127, 0, 63, 191, 255}},  // black before the first
      {{nan, -1, 2, 0.3f, -0.001f, 256}, {0, 0, 0, 76, 76, 76}},
      {{0.2f, 0.3f, 0.4f, -0.001f, 0.5f, 0.6f},
       {51, 76, 102, 102, 127, 153}},  // from the top of the column before
      {{-0.0f, 0.999f, 1, 1.0039f, 1.00392f, -0.0039f}, {0, 254, 255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    RecordingPixels pixels;
    RenderPreview(Grid(1, 2, c.heights), pixels);
    ASSERT_EQ(pixels.set.size(), 6u);
    for (std::size_t k = 0; k < 6; ++k)
      EXPECT_EQ(std::get<2>(pixels.set[k]), c.greys[k])
          << "case starting " << c.heights[0] << ", pixel " << k;
  }
}

TEST(RenderPreviewTest, DrawsOnlyTheGridPixels) {
  WorkingState state = Grid(50, 50, std::vector<float>(51 * 51, 0.5f));
  RecordingPixels pixels;
  RenderPreview(state, pixels);
  ASSERT_EQ(pixels.set.size(), 51u * 51u);
  for (const auto& [column, row, grey] : pixels.set) {
    EXPECT_TRUE(column >= 0 && column <= 50 && row >= 0 && row <= 50);
    EXPECT_EQ(grey, 127);
  }
}

}  // namespace
}  // namespace tessary

namespace tessary {
namespace {

// A sink that takes the whole block at once, as the window and the PNG do.
class BlockPixels final : public PixelSink {
 public:
  void SetPixel(int, int, std::uint8_t) override { ADD_FAILURE() << "drawn pixel by pixel"; }
  void SetPixels(int columns, int rows, const std::uint8_t* greys) override {
    width = columns;
    // Copied row by row with the top row first, so a pixel is at row * columns + column.
    block.assign(greys, greys + static_cast<std::size_t>(columns) * rows);
  }
  int width = 0;
  std::vector<std::uint8_t> block;
};

TEST(RenderPreviewTest, TheBlockHoldsThePixelsDrawnOneByOne) {
  std::vector<float> heights;
  const float odd[] = {1.004f, -0.001f, std::numeric_limits<float>::quiet_NaN(), 1.002f, 0.5f, 0.0f, 1.0f};
  // Since 5 and 7 share no factor, every odd height turns up. At k = 120, the bottom of column 10,
  // -0.001 must repeat the 58 from the top of column 9 (22 / 96 * 255), although the two lie far
  // apart in the block.
  for (int k = 0; k < 17 * 12; ++k) heights.push_back(k % 5 == 0 ? odd[k % 7] : static_cast<float>(k % 97) / 96);
  WorkingState state = Grid(16, 11, heights);
  RecordingPixels one_by_one;
  RenderPreview(state, one_by_one);
  BlockPixels block;
  RenderPreview(state, block);
  ASSERT_EQ(block.width, 17);
  ASSERT_EQ(block.block.size(), one_by_one.set.size());
  for (const auto& [column, row, grey] : one_by_one.set)
    ASSERT_EQ(block.block[static_cast<std::size_t>(row) * 17 + column], grey) << column << "," << row;
}

}  // namespace
}  // namespace tessary
