// Heights from 16-bit colours (PreciseHeights) and from the mean of each
// grid point's cell (AreaSampling).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>

#include "fakes.h"
#include "heightmap/generate_vertices.h"
#include "model/field_values.h"
#include "model/job_settings.h"
#include "model/working_state.h"

namespace tessary {
namespace {

WorkingState Loaded(int width, int height) {
  WorkingState state;
  state.ImageWidth = width;
  state.ImageHeight = height;
  state.ImageLoaded = true;
  state.ColorMatrix.Resize(width - 1, height - 1);
  return state;
}

FieldValues Cuts(int horz, int vert) {
  FieldValues fields;
  fields.bound[kHorzCuts] = std::to_string(horz);
  fields.bound[kVertCuts] = std::to_string(vert);
  return fields;
}

Grid<Vertex> Heights(WorkingState state, const FieldValues& fields) {
  testing::RecordingMessages messages;
  EXPECT_TRUE(GenerateVertices(state, fields, messages));
  return state.Vmap;
}

// A 257 x 257 picture whose 16-bit grey holds every level once (its last
// row and column aside), and 256 x 256 cuts over a part of width 1, so that each
// grid point takes exactly one pixel: every level comes through.
TEST(PreciseHeightsTest, EverySixteenBitLevelComesThrough) {
  WorkingState state = Loaded(257, 257);
  state.DeepColorMatrix.Resize(256, 256);
  for (int x = 0; x < 257; ++x)
    for (int y = 0; y < 257; ++y) {
      const auto v = static_cast<std::uint16_t>(x < 256 && y < 256 ? x * 256 + y : 0);
      state.DeepColorMatrix(x, y) = PixelRGB16{v, v, v};
      const auto top = static_cast<std::uint8_t>(v >> 8);
      state.ColorMatrix(x, y) = PixelRGB{top, top, top};
    }
  const FieldValues fields = Cuts(256, 256);
  const Grid<Vertex> coarse = Heights(state, fields);  // not asked for: 8 bits
  state.PreciseHeights = true;
  const Grid<Vertex> fine = Heights(state, fields);

  std::set<float> coarse_levels, fine_levels;
  for (int i = 0; i <= 255; ++i)
    for (int j = 1; j <= 256; ++j) {
      const int v = i * 256 + (256 - j);  // row 0 of the grid is the picture's bottom row
      ASSERT_EQ(fine(i, j).z, static_cast<float>(v * (1.0 / 65535))) << i << "," << j;
      ASSERT_EQ(fine(i, j).x, coarse(i, j).x);
      ASSERT_EQ(fine(i, j).y, coarse(i, j).y);
      fine_levels.insert(fine(i, j).z);
      coarse_levels.insert(coarse(i, j).z);
    }
  EXPECT_EQ(fine_levels.size(), 65536u);
  EXPECT_EQ(coarse_levels.size(), 256u);

  // Inverted and ignored channels as for 8 bits: red inverted, blue ignored.
  FieldValues mixed = fields;
  mixed.color[kInvertRed] = true;
  mixed.color[kIgnoreBlue] = true;
  for (int x = 0; x < 256; ++x) state.DeepColorMatrix(x, 0) = PixelRGB16{1000, 3001, 65535};
  EXPECT_EQ(Heights(state, mixed)(7, 256).z, static_cast<float>(((64535.0 + 3001) / 2) * (1.0 / 65535)));
}

// An 8-bit picture has no 16-bit colours: the heights are the default ones.
TEST(PreciseHeightsTest, AnEightBitPictureGivesTheDefaultHeights) {
  WorkingState state = Loaded(37, 23);
  for (int x = 0; x < 37; ++x)
    for (int y = 0; y < 23; ++y)
      state.ColorMatrix(x, y) =
          PixelRGB{static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 11), 5};
  const FieldValues fields = Cuts(50, 40);
  const Grid<Vertex> plain = Heights(state, fields);
  state.PreciseHeights = true;
  const Grid<Vertex> precise = Heights(state, fields);
  for (int i = 0; i <= 50; ++i)
    for (int j = 0; j <= 40; ++j) ASSERT_EQ(precise(i, j).z, plain(i, j).z) << i << "," << j;
}

// The mean of the pixels each cell covers: those that the span t - h/2 ...
// t + h/2 round the point's position t meets (pixel p covering p ... p + 1),
// the point's own pixel always among them; here worked out pixel by pixel.
double CellMean(const WorkingState& state, double tx, double hx, double ty, double hy) {
  const int last_x = state.ImageWidth - 1, last_y = state.ImageHeight - 1;
  auto in = [](int p, double t, double h) {
    return (p + 1 > t - h / 2 && p < t + h / 2) || p == std::floor(t);
  };
  double total = 0;
  int n = 0;
  for (int px = 0; px <= last_x; ++px)
    for (int py = 0; py <= last_y; ++py)
      if (in(px, tx, hx) && in(py, ty, hy)) {
        total += state.ColorMatrix(px, last_y - py).R / 255.0;  // rows counted from the bottom
        ++n;
      }
  return total / n;
}

TEST(AreaSamplingTest, EachGridPointIsTheMeanOfItsCell) {
  for (const auto& [width, height, horz, vert] :
       {std::tuple{40, 30, 10, 10}, std::tuple{97, 61, 13, 20}, std::tuple{12, 9, 30, 25}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    WorkingState state = Loaded(width, height);
    std::uint32_t seed = 7;
    for (int x = 0; x < width; ++x)
      for (int y = 0; y < height; ++y) {
        seed = seed * 1664525u + 1013904223u;
        state.ColorMatrix(x, y) = PixelRGB{static_cast<std::uint8_t>(seed >> 24), 0, 0};
      }
    state.AreaSampling = true;
    FieldValues fields = Cuts(horz, vert);
    fields.color[kIgnoreGreen] = fields.color[kIgnoreBlue] = true;
    const Grid<Vertex> area = Heights(state, fields);
    const double hx = (width - 1.0) / horz, hy = (height - 1.0) / vert;
    for (int i = 0; i <= horz; ++i)
      for (int j = 0; j <= vert; ++j)
        ASSERT_NEAR(area(i, j).z, CellMean(state, i * hx, hx, j * hy, hy), 1e-6) << i << "," << j;
  }
}

// A fine checkerboard of black and white: single pixels give 0 or 1, the
// cells their mean grey; a picture of one colour gives the point heights
// bit for bit whatever the colour options.
TEST(AreaSamplingTest, SpeckleAveragesOutAndOneColourKeepsItsBits) {
  WorkingState state = Loaded(200, 200);
  for (int x = 0; x < 200; ++x)
    for (int y = 0; y < 200; ++y) {
      const std::uint8_t v = (x + y) % 2 ? 255 : 0;
      state.ColorMatrix(x, y) = PixelRGB{v, v, v};
    }
  const FieldValues fields = Cuts(10, 10);
  state.AreaSampling = true;
  const Grid<Vertex> area = Heights(state, fields);
  for (int i = 1; i < 10; ++i)
    for (int j = 1; j < 10; ++j) EXPECT_NEAR(area(i, j).z, 0.5, 0.01) << i << "," << j;

  for (int x = 0; x < 200; ++x)
    for (int y = 0; y < 200; ++y) state.ColorMatrix(x, y) = PixelRGB{201, 17, 99};
  FieldValues options = fields;
  options.color[kInvertGreen] = options.color[kIgnoreBlue] = true;
  const Grid<Vertex> one_colour = Heights(state, options);
  state.AreaSampling = false;
  const Grid<Vertex> point = Heights(state, options);
  for (int i = 0; i <= 10; ++i)
    for (int j = 0; j <= 10; ++j) ASSERT_EQ(one_colour(i, j).z, point(i, j).z);
}

}  // namespace
}  // namespace tessary
