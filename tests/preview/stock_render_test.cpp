// The 3D view's renderer: what it draws where, the levels it draws while
// moving and still, and the point a pixel names.

#include "preview/stock_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/synthetic_stock.h"

namespace tessary {
namespace {

using testing::PlacesOf;
using testing::SyntheticStock;

struct Frame {
  int width, height;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Frame Draw(StockRenderer& renderer, const StockCamera& camera, int width, int height, bool moving = false) {
  Frame frame{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  renderer.Render(camera, width, height, moving, frame.pixels.data());
  return frame;
}

int Red(std::uint32_t c) { return (c >> 16) & 0xff; }
int Green(std::uint32_t c) { return (c >> 8) & 0xff; }
int Blue(std::uint32_t c) { return c & 0xff; }
bool IsGouge(std::uint32_t c) { return Red(c) > 2 * Green(c) && Red(c) > 2 * Blue(c); }
bool IsLeft(std::uint32_t c) { return Blue(c) > 2 * Red(c) && Blue(c) > Green(c); }
bool IsStock(std::uint32_t c) { return Red(c) > Blue(c) && Green(c) > Blue(c) && !IsGouge(c); }

// The screen point of cell (i, j) in a square top view at zoom 1.
struct TopView {
  const StockView& view;
  int size;
  // Seen from above, the diagonal fits the view whichever way it turns.
  float Scale() const {
    const float sx = (view.nx - 1) * view.cell_x, sy = (view.ny - 1) * view.cell_y;
    return 0.92f * size / std::sqrt(sx * sx + sy * sy);
  }
  int X(int i) const {
    return static_cast<int>(size / 2.0f + Scale() * (i - (view.nx - 1) / 2.0f) * view.cell_x);
  }
  int Y(int j) const {
    return static_cast<int>(size / 2.0f - Scale() * (j - (view.ny - 1) / 2.0f) * view.cell_y);
  }
};

TEST(StockRender, TopViewShowsGougesRedMaterialLeftBlueAndTheReliefPlain) {
  const StockView view = SyntheticStock(200, 160);
  const auto places = PlacesOf(200, 160);
  StockRenderer renderer;
  renderer.SetView(view);
  const TopView top{view, 400};
  const Frame carved = Draw(renderer, StockCamera::Top(), 400, 400);
  const int gx = top.X(places.gouge_i), gy = top.Y(places.gouge_j);
  const int lx = top.X((places.left_from + 199) / 2), ly = top.Y(80);
  const int sx = top.X(100), sy = top.Y(40);
  EXPECT_TRUE(IsGouge(carved.At(gx, gy))) << std::hex << carved.At(gx, gy);
  EXPECT_TRUE(IsLeft(carved.At(lx, ly))) << std::hex << carved.At(lx, ly);
  EXPECT_TRUE(IsStock(carved.At(sx, sy))) << std::hex << carved.At(sx, sy);
  EXPECT_EQ(carved.At(2, 2), StockRenderer::kBackground);  // off the part

  renderer.SetShowRelief(true);
  const Frame relief = Draw(renderer, StockCamera::Top(), 400, 400);
  for (auto [x, y] : {std::pair{gx, gy}, {lx, ly}, {sx, sy}}) {
    EXPECT_FALSE(IsGouge(relief.At(x, y)) || IsLeft(relief.At(x, y)));
    EXPECT_GT(Blue(relief.At(x, y)), Red(relief.At(x, y)) - 10);  // the relief's grey blue
  }
}

// On square cells and on cells twice as long in y as in x.
TEST(StockRender, APixelNamesItsCellAndBothHeights) {
  for (float cell_y : {0.01f, 0.02f}) {
    SCOPED_TRACE(cell_y);
    const StockView view = SyntheticStock(120, 90, 0.01f, 0.002f, cell_y);
    StockRenderer renderer;
    renderer.SetView(view);
    const TopView top{view, 300};
    Draw(renderer, StockCamera::Top(), 300, 300);
    for (auto [i, j] : {std::pair{10, 10}, {60, 45}, {36, 45}, {110, 80}}) {
      StockRenderer::Hit hit;
      ASSERT_TRUE(renderer.Pick(top.X(i), top.Y(j), hit));
      EXPECT_NEAR(hit.i, i, 1);
      EXPECT_NEAR(hit.j, j, 1);
      const std::size_t at = static_cast<std::size_t>(hit.j) * view.nx + hit.i;
      EXPECT_NEAR(hit.z, view.stock[at], 0.01f);  // the drawn surface, between its cells
      EXPECT_EQ(hit.relief_z, view.relief[at]);
      EXPECT_NEAR(hit.x, i * view.cell_x, 1.5f * view.cell_x);
      EXPECT_NEAR(hit.y, j * view.cell_y, 1.5f * view.cell_y);
    }
    StockRenderer::Hit hit;
    EXPECT_FALSE(renderer.Pick(1, 1, hit));   // the background
    EXPECT_FALSE(renderer.Pick(-1, 5, hit));  // off the frame
    EXPECT_FALSE(renderer.Pick(300, 5, hit));
  }
}

// The nearest surface wins whatever order the cells are drawn in: seen from
// the front, a wall along the middle hides the back half, from either side.
TEST(StockRender, TheNearerSurfaceHidesTheFarther) {
  StockView view = SyntheticStock(100, 100);
  for (int i = 0; i < 100; ++i)
    for (int j = 48; j <= 52; ++j) view.stock[static_cast<std::size_t>(j) * 100 + i] = 1.0f;
  StockRenderer renderer;
  renderer.SetView(view);
  for (float yaw : {0.0f, 180.0f}) {
    StockCamera camera = StockCamera::Front();
    camera.yaw = yaw;
    camera.pitch = 10;
    Draw(renderer, camera, 200, 200);
    StockRenderer::Hit hit;
    ASSERT_TRUE(renderer.Pick(100, 100, hit)) << yaw;
    EXPECT_GT(hit.z, 0.3f) << yaw;  // on the wall's face, not the floor behind it (below 0)
    EXPECT_NEAR(hit.j, 50, 3) << yaw;
  }
}

// A 2000 x 2000 stock draws a coarse level while moving, yet a gouge of one
// cell still shows red; still and zoomed in, every cell is drawn.
TEST(StockRender, TheMovingLevelIsCoarseAndKeepsTheWorstCell) {
  StockView view = SyntheticStock(2000, 2000, 0.001f);
  for (std::size_t k = 0; k < view.stock.size(); ++k) view.stock[k] = view.relief[k];
  view.stock[static_cast<std::size_t>(1000) * 2000 + 1000] -= 0.1f;
  StockRenderer renderer;
  renderer.SetView(view);
  const Frame moving = Draw(renderer, StockCamera::Top(), 300, 300, true);
  EXPECT_GE(renderer.LastStep(), 4);
  int red = 0;
  for (std::uint32_t pixel : moving.pixels) red += IsGouge(pixel);
  EXPECT_GE(red, 1);

  StockCamera close = StockCamera::Top();
  close.zoom = 50;
  Draw(renderer, close, 300, 300, false);
  EXPECT_EQ(renderer.LastStep(), 1);
  Draw(renderer, StockCamera::Top(), 300, 300, false);
  EXPECT_GT(renderer.LastStep(), 1);  // cells smaller than half a pixel are not drawn one by one
}

TEST(StockRender, WithoutAViewOnlyTheBackground) {
  StockRenderer renderer;
  StockView broken = SyntheticStock(10, 10);
  broken.relief.pop_back();
  renderer.SetView(broken);
  EXPECT_FALSE(renderer.HasView());
  const Frame frame = Draw(renderer, StockCamera::Isometric(), 40, 30);
  for (std::uint32_t pixel : frame.pixels) ASSERT_EQ(pixel, StockRenderer::kBackground);
  StockRenderer::Hit hit;
  EXPECT_FALSE(renderer.Pick(20, 15, hit));
}

// Zoomed in far and moved off the part: nothing drawn, and no corner's
// position overflows on its way to a pixel.
TEST(StockRender, FarOffThePartOnlyTheBackground) {
  StockRenderer renderer;
  renderer.SetView(SyntheticStock(300, 300));
  StockCamera camera = StockCamera::Isometric();
  camera.zoom = 2000;
  camera.pan_x = 3e7f;
  const Frame frame = Draw(renderer, camera, 64, 48);
  for (std::uint32_t pixel : frame.pixels) ASSERT_EQ(pixel, StockRenderer::kBackground);
  EXPECT_EQ(renderer.LastStep(), 1);
}

TEST(StockCamera, TurningKeepsThePitchBetweenLevelAndTopAndZoomKeepsThePointUnderThePointer) {
  StockCamera camera = StockCamera::Isometric();
  camera.Turn(0, 1000);
  EXPECT_EQ(camera.pitch, 90);
  camera.Turn(0, -1000);
  EXPECT_EQ(camera.pitch, 0);

  const StockView view = SyntheticStock(100, 100);
  StockRenderer renderer;
  renderer.SetView(view);
  StockCamera top = StockCamera::Top();
  Draw(renderer, top, 200, 200);
  StockRenderer::Hit before, after;
  ASSERT_TRUE(renderer.Pick(60, 140, before));
  top.ZoomAt(3, 60, 140, 200, 200);
  Draw(renderer, top, 200, 200);
  ASSERT_TRUE(renderer.Pick(60, 140, after));
  EXPECT_NEAR(after.i, before.i, 1);
  EXPECT_NEAR(after.j, before.j, 1);
  EXPECT_NE(top.pan_x, 0);
}

}  // namespace
}  // namespace tessary
