/*
 * Drives GenerateVertices with small made-up pictures and form values, and checks the grid of
 * vertices it leaves in the working state. Most pictures encode a pixel's position in its colours,
 * so a height read back from the grid tells which pixel was sampled. Two tests hold the result to
 * a plain restatement of the formula, bit for bit, and a table of refusals checks that a rejected
 * job shows one message and leaves the earlier grid alone. ColorToHeight has tests of its own,
 * since the restatement takes its heights from it.
 */
#include "heightmap/generate_vertices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fakes.h"
#include "model/field_values.h"
#include "model/job_settings.h"
#include "model/working_state.h"

namespace tessary {
namespace {

// A loaded picture whose every pixel tells where it is: R = x, G = y.
WorkingState PictureOf(int width, int height) {
  // Resize takes the highest indices, not the counts, hence width - 1 below. The channels hold 8
  // bits, so positions are told apart only up to 256 pixels a side.
  WorkingState state;
  state.ImageWidth = width;
  state.ImageHeight = height;
  state.ImageLoaded = true;
  state.ColorMatrix.Resize(width - 1, height - 1);
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y)
      state.ColorMatrix(x, y) = PixelRGB{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0};
  return state;
}

class GenerateVerticesTest : public ::testing::Test {
 protected:
  bool Run() { return GenerateVertices(state, fields, messages); }
  int ColumnOf(int i, int j) {
    // With only red in use the height is R / 255 and R is the pixel column.
    return static_cast<int>(std::nearbyint(state.Vmap(i, j).z * 255.0));
  }
  // A vertex keeps only the height, so the row is found by generating again with green as the sole
  // channel in use. The run works on copies, which leaves state and fields as the test set them.
  int RowOf(int i, int j) {
    FieldValues green_only = fields;
    green_only.color[kIgnoreRed] = true;
    green_only.color[kIgnoreGreen] = false;
    green_only.color[kIgnoreBlue] = true;
    WorkingState copy = state;
    EXPECT_TRUE(GenerateVertices(copy, green_only, messages));
    return static_cast<int>(std::nearbyint(copy.Vmap(i, j).z * 255.0));
  }

  WorkingState state = PictureOf(100, 80);
  FieldValues fields;
  testing::RecordingMessages messages;

  void SetUp() override {
    // Leaves red as the only channel in use, which ColumnOf depends on.
    fields.color[kIgnoreGreen] = true;
    fields.color[kIgnoreBlue] = true;
  }
};

TEST_F(GenerateVerticesTest, DefaultJobSamplesPixelsUpsideDown) {
  ASSERT_TRUE(Run());
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(state.GridNX, 50);
  EXPECT_EQ(state.GridNY, 50);
  // 51 x 51 points, since 50 cuts have a point at both ends.
  EXPECT_EQ(state.Vmap.Size(), 2601u);
  EXPECT_EQ(state.StepX, 0.02f);
  EXPECT_EQ(state.StepY, 0.02f);
  // For point (25, 25), 0.5 x 99 = 49.5 gives column 49, and 0.5 x 79 = 39.5 gives 39 rows up from
  // the bottom row 79, which is row 40.
  struct {
    int i, j, px, py;
    float x, y;
  } const cases[] = {{0, 0, 0, 79, 0, 0}, {1, 1, 1, 78, 0.02f, 0.02f}, {25, 25, 49, 40, 0.5f, 0.5f},
                     {50, 50, 99, 0, 1, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(ColumnOf(c.i, c.j), c.px) << c.i;
    EXPECT_EQ(RowOf(c.i, c.j), c.py) << c.j;
    EXPECT_EQ(state.Vmap(c.i, c.j).x, c.x);
    EXPECT_EQ(state.Vmap(c.i, c.j).y, c.y);
  }
}

TEST_F(GenerateVerticesTest, EvaluatesTheSampleInTheWrittenOrder) {
  // (19 x (0.1 / 19)) x (1 / 0.1) x 99 falls just below 99.
  fields.bound[kPartWidth] = "0.1";
  fields.bound[kHorzCuts] = "19";
  ASSERT_TRUE(Run());
  // On paper the last point is at exactly 1 x 99, so a simplified product would give column 99.
  // Column 98 shows that the rounding of each factor is kept.
  EXPECT_EQ(ColumnOf(19, 0), 98);
}

TEST_F(GenerateVerticesTest, OffsetsAndFractionalCounts) {
  fields.bound[kPartLeft] = "-2";
  fields.bound[kPartBottom] = "3.5";
  fields.bound[kHorzCuts] = "9.4";
  fields.bound[kVertCuts] = "10.4";
  ASSERT_TRUE(Run());
  // The rounded count sizes the grid while the step keeps the fraction: 9.4 cuts give 9 steps of 1
  // / 9.4, so the last column stops short of the right edge.
  EXPECT_EQ(state.GridNX, 9);
  EXPECT_EQ(state.GridNY, 10);
  EXPECT_EQ(state.StepX, static_cast<float>(1 / 9.4));
  // The sum is formed in double and narrowed once; adding the offset in float could change the
  // last bit.
  EXPECT_EQ(state.Vmap(9, 0).x, static_cast<float>(9 * (1 / 9.4) + -2));
  EXPECT_EQ(state.Vmap(0, 10).y, static_cast<float>(10 * (1 / 10.4) + 3.5));
}

TEST_F(GenerateVerticesTest, CountsRoundHalfToEvenAndOverhangTakesTheEdgePixel) {
  // 10.5 rounds to 10, so the last point lies 10 / 10.5 of the way: floor(94.28) = column 94 and
  // 79 - floor(75.23) = row 4. 11.5 rounds to 12 and overshoots: 12 / 11.5 x 99 = 103.3 is held at
  // column 99, and row 79 - 82 = -3 is held at 0.
  const struct {
    const char* text;
    int grid, last_column, top_row;
  } cases[] = {{"10.5", 10, 94, 4}, {"11.5", 12, 99, 0}, {"9.5", 10, 99, 0}, {"10.6", 11, 99, 0}};
  for (const auto& c : cases) {
    fields.bound[kHorzCuts] = c.text;
    fields.bound[kVertCuts] = c.text;
    ASSERT_TRUE(Run()) << c.text;
    EXPECT_EQ(state.GridNX, c.grid) << c.text;
    EXPECT_EQ(state.GridNY, c.grid) << c.text;
    EXPECT_EQ(ColumnOf(c.grid, 0), c.last_column) << c.text;
    EXPECT_EQ(RowOf(0, c.grid), c.top_row) << c.text;
  }
}

TEST_F(GenerateVerticesTest, OnePixelPictureSamplesItEverywhere) {
  state = PictureOf(1, 1);
  // 51 / 255 is 0.2. With a size of 1 the factor (size - 1) is 0, so each point falls on pixel (0,
  // 0).
  state.ColorMatrix(0, 0) = PixelRGB{51, 0, 0};
  ASSERT_TRUE(Run());
  for (int i = 0; i <= 50; ++i)
    for (int j = 0; j <= 50; ++j) ASSERT_EQ(state.Vmap(i, j).z, 0.2f);
}

// The per-vertex recipe as written, to hold the fast loop to.
Grid<Vertex> Recipe(const WorkingState& s, double cuts_x, double cuts_y, double left, double bottom, double width,
                    double height) {
  // The steps divide by the unrounded counts; only the grid size goes through nearbyint, which
  // sends halves to the even number in the default rounding mode.
  const double sx = width / cuts_x, sy = height / cuts_y;
  Grid<Vertex> grid;
  grid.Resize(static_cast<int>(std::nearbyint(cuts_x)), static_cast<int>(std::nearbyint(cuts_y)));
  for (int i = 0; i <= grid.MaxI(); ++i)
    for (int j = 0; j <= grid.MaxJ(); ++j) {
      // The grouping matters: another order of multiplying can move a product across a whole
      // number, and floor then picks the neighbouring pixel.
      int px = static_cast<int>(std::floor(((i * sx) * (1 / width)) * (s.ImageWidth - 1)));
      // Picture rows run downwards and grid rows upwards, so j = 0 reads the bottom row.
      int py = (s.ImageHeight - 1) - static_cast<int>(std::floor(((j * sy) * (1 / height)) * (s.ImageHeight - 1)));
      // An overhanging last point gives px past the right edge or a negative py, and the clamps
      // bring both back to the edge pixel. The channel flags come from the state, so
      // GenerateVertices must have run first to put the form's choices there.
      grid(i, j) = Vertex{static_cast<float>(i * sx + left), static_cast<float>(j * sy + bottom),
                          ColorToHeight(s, s.ColorMatrix(std::min(px, s.ImageWidth - 1), std::max(py, 0)))};
    }
  return grid;
}

TEST(GenerateVertices, EveryColourOptionGivesTheRecipesBits) {
  WorkingState state = PictureOf(97, 61);
  // The products wrap modulo 256, which scatters the channel values so that a wrongly picked pixel
  // shows up in the height.
  for (int x = 0; x < 97; ++x)
    for (int y = 0; y < 61; ++y)
      state.ColorMatrix(x, y) = PixelRGB{static_cast<uint8_t>(x * 37 + y), static_cast<uint8_t>(x * 7 + y * 50),
                                         static_cast<uint8_t>(255 - x * 13 - y * 101)};
  FieldValues fields;
  fields.bound[kPartLeft] = "-1.3";
  fields.bound[kPartBottom] = "2.7";
  fields.bound[kPartWidth] = "3.1";
  fields.bound[kPartHeight] = "0.7";
  fields.bound[kHorzCuts] = "123";
  fields.bound[kVertCuts] = "45.25";
  testing::RecordingMessages messages;
  for (int boxes = 0; boxes < 64; ++boxes) {
    // Each bit of boxes ticks one colour box. The upper three are the Ignore boxes, and values
    // with all of those set are skipped because generation refuses them.
    for (int b = 0; b < kColorBoxCount; ++b) fields.color[b] = (boxes >> b) & 1;
    if ((boxes >> 3) == 7) continue;  // all three ignored
    ASSERT_TRUE(GenerateVertices(state, fields, messages));
    const Grid<Vertex> expected = Recipe(state, 123, 45.25, -1.3, 2.7, 3.1, 0.7);
    ASSERT_EQ(state.Vmap.Size(), expected.Size());
    for (size_t k = 0; k < expected.Size(); ++k) {
      const Vertex &a = state.Vmap.Data()[k], &e = expected.Data()[k];
      // Compared exactly, as a tolerance would hide a change in the order of evaluation.
      ASSERT_TRUE(a.x == e.x && a.y == e.y && a.z == e.z) << "boxes " << boxes << " vertex " << k;
    }
  }
}

TEST(GenerateVertices, ALargeGridFilledInBlocksGivesTheRecipesBits) {
  WorkingState state = PictureOf(251, 199);
  for (int x = 0; x < 251; ++x)
    for (int y = 0; y < 199; ++y)
      state.ColorMatrix(x, y) = PixelRGB{static_cast<uint8_t>(x ^ y), static_cast<uint8_t>(x + 3 * y), 7};
  FieldValues fields;
  fields.bound[kHorzCuts] = "1201";
  // 998.5 rounds to the even 998, giving 1202 x 999 = 1200798 vertices. The last row stops just
  // short of the top: floor(998 / 998.5 x 198) = 197, which is picture row 1.
  fields.bound[kVertCuts] = "998.5";
  fields.color[kInvertGreen] = true;
  testing::RecordingMessages messages;
  ASSERT_TRUE(GenerateVertices(state, fields, messages));
  const Grid<Vertex> expected = Recipe(state, 1201, 998.5, 0, 0, 1, 1);
  ASSERT_EQ(state.Vmap.Size(), expected.Size());
  for (size_t k = 0; k < expected.Size(); ++k) {
    const Vertex &a = state.Vmap.Data()[k], &e = expected.Data()[k];
    ASSERT_TRUE(a.x == e.x && a.y == e.y && a.z == e.z) << "vertex " << k;
  }
}

TEST(ColorToHeight, MeanOfTheChannelsInUse) {
  WorkingState state;
  const PixelRGB red{255, 0, 0};
  EXPECT_EQ(ColorToHeight(state, red), static_cast<float>(1.0 / 3));
  state.IgnoreGreen = state.IgnoreBlue = true;
  EXPECT_EQ(ColorToHeight(state, red), 1.0f);
  state.InvertRed = true;
  EXPECT_EQ(ColorToHeight(state, red), 0.0f);
  // An ignored channel is skipped whatever its Invert flag says.
  WorkingState skip;
  skip.IgnoreRed = skip.InvertRed = true;
  EXPECT_EQ(ColorToHeight(skip, PixelRGB{0, 100, 50}), static_cast<float>((150.0 / 2) * (1.0 / 255)));
}

TEST(ColorToHeight, IsTheCorrectlyRoundedQuotientForEveryInput) {
  WorkingState state;
  for (int sum = 0; sum <= 765; ++sum) {
    // Fills the channels one after another: a sum of 300 becomes 255, 45, 0.
    PixelRGB p{static_cast<uint8_t>(std::min(sum, 255)), static_cast<uint8_t>(std::clamp(sum - 255, 0, 255)),
               static_cast<uint8_t>(std::clamp(sum - 510, 0, 255))};
    ASSERT_EQ(ColorToHeight(state, p), static_cast<float>(static_cast<long double>(sum) / 765.0L)) << sum;
  }
}

// One rejected job: the bound fields to overwrite by index, whether to tick the three Ignore
// boxes, and the message expected. The name becomes the end of the test's name.
struct RefusalCase {
  const char* name;
  std::vector<std::pair<int, const char*>> bounds;
  bool ignore_all;
  const char* message;
};

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, ShowsTheFirstFailingCheckAndKeepsTheEarlierGrid) {
  const RefusalCase& c = GetParam();
  WorkingState state = PictureOf(4, 4);
  FieldValues fields;
  testing::RecordingMessages messages;
  ASSERT_TRUE(GenerateVertices(state, fields, messages));
  // Marks one vertex. The picture's channels are at most 3, so its heights are near 0 and a
  // regenerated grid would wipe out the mark.
  state.Vmap(3, 3).z = 0.75f;
  for (auto [index, text] : c.bounds) fields.bound[index] = text;
  if (c.ignore_all) fields.color[kIgnoreRed] = fields.color[kIgnoreGreen] = fields.color[kIgnoreBlue] = true;
  EXPECT_FALSE(GenerateVertices(state, fields, messages));
  // Comparing the whole list also proves that no second message follows.
  EXPECT_EQ(messages.shown, std::vector<std::string>{c.message});
  EXPECT_EQ(state.GridNX, 50);
  EXPECT_EQ(state.GridNY, 50);
  EXPECT_EQ(state.StepX, 0.02f);
  EXPECT_EQ(state.Vmap.Size(), 2601u);
  EXPECT_EQ(state.Vmap(3, 3).z, 0.75f);
}

const char kColors[] = "No heightmap can be created when all three colors are ignored.";
const char kSize[] = "The width and height must be more than zero.";
const char kCuts[] = "The number of cuts must be 10 or more";

// Cases with two faults fix the order of the checks: colours, then size, then cuts, then numbers
// too large. Infinity passes the "more than zero" check and is caught later, while text that is no
// number counts as too few cuts. 2147483647 cuts are refused because the points, one more than the
// cuts, would not fit an int; 1e9 x 1e9 passes that limit but needs about 10^18 vertices.
INSTANTIATE_TEST_SUITE_P(
    Checks, RefusalTest,
    ::testing::Values(
        RefusalCase{"ColorsBeforeWidth", {{kPartWidth, "0"}}, true, kColors},
        RefusalCase{"WidthBeforeCuts", {{kPartWidth, "0"}, {kHorzCuts, "5"}}, false, kSize},
        RefusalCase{"NegativeHeight", {{kPartHeight, "-1"}}, false, kSize},
        RefusalCase{"NineCuts", {{kVertCuts, "9"}}, false, kCuts},
        RefusalCase{"CutsNotANumber", {{kHorzCuts, "abc"}}, false, kCuts},
        RefusalCase{"InfiniteWidthAfterTheChecks", {{kPartWidth, "1e999"}}, false,
                    "The number in \"Width:\" is too large."},
        RefusalCase{"InfiniteLeft", {{kPartLeft, "-1e999"}}, false, "The number in \"Left X:\" is too large."},
        RefusalCase{"CutsInfinite", {{kHorzCuts, "1e999"}, {kPartWidth, "0"}}, false, kSize},
        RefusalCase{"CutsBeyond32Bits", {{kHorzCuts, "3e9"}}, false,
                    "The number of cuts is too large: at most 2147483646 are possible."},
        RefusalCase{"CutsAtInt32Max",
                    {{kHorzCuts, "2147483647"}, {kVertCuts, "2147483647"}},
                    false,
                    "The number of cuts is too large: at most 2147483646 are possible."},
        RefusalCase{"GridBeyondMemory",
                    {{kHorzCuts, "1e9"}, {kVertCuts, "1e9"}},
                    false,
                    "The grid of 1000000000 x 1000000000 cuts is too large for this computer's memory."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessary
