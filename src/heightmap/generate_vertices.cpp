#include "heightmap/generate_vertices.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "model/job_settings.h"
#include "model/message_catalogue.h"
#include "model/working_state.h"
#include "platform/job_fields.h"
#include "platform/messages.h"

namespace tessary {
namespace {

// Memory a grid may take: Vmap and, for compensation, VmapNorm beside it
// must fit in three quarters of the machine's memory.
double GridMemoryBudget() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return 4.0 * (1ull << 30);
  return 0.75 * static_cast<double>(pages) * static_cast<double>(page_size);
}

// floor(t) as a pixel index within 0 ... last; a position beyond the
// picture (a fractional count that rounds up) takes the edge pixel.
int PixelIndex(double t, int last) {
  double f = std::floor(t);
  if (!(f >= 0)) return 0;  // also NaN, from 0 x infinity on a tiny part
  if (f >= last) return last;
  return static_cast<int>(f);
}

// What each channel adds to the sum, and the height of every sum.
class ChannelTables {
 public:
  explicit ChannelTables(const WorkingState& state) {
    for (int v = 0; v < 256; ++v) {
      red_[v] = Adds(state.IgnoreRed, state.InvertRed, v);
      green_[v] = Adds(state.IgnoreGreen, state.InvertGreen, v);
      blue_[v] = Adds(state.IgnoreBlue, state.InvertBlue, v);
    }
    // ColorToHeight's own expression for every sum the channels can reach.
    const int count = !state.IgnoreRed + !state.IgnoreGreen + !state.IgnoreBlue;
    for (int sum = 0; sum <= 765; ++sum)
      height_[sum] = static_cast<float>((static_cast<double>(static_cast<float>(sum)) / count) * (1.0 / 255.0));
  }
  float HeightOf(PixelRGB p) const { return height_[red_[p.R] + green_[p.G] + blue_[p.B]]; }

 private:
  static std::uint16_t Adds(bool ignore, bool invert, int v) {
    if (ignore) return 0;
    return static_cast<std::uint16_t>(invert ? 255 - v : v);
  }
  std::uint16_t red_[256], green_[256], blue_[256];
  float height_[766];
};

// The channels in use of one pixel added up, each inverted when asked,
// for pictures of 8 or 16 bits a channel (top: 255 or 65535).
class ChannelSum {
 public:
  ChannelSum(const WorkingState& state, unsigned top)
      : top_(top),
        use_{!state.IgnoreRed, !state.IgnoreGreen, !state.IgnoreBlue},
        invert_{state.InvertRed, state.InvertGreen, state.InvertBlue} {}
  template <typename Pixel>
  unsigned operator()(const Pixel& p) const {
    return Channel(0, p.R) + Channel(1, p.G) + Channel(2, p.B);
  }

 private:
  unsigned Channel(int c, unsigned v) const { return use_[c] ? (invert_[c] ? top_ - v : v) : 0; }
  unsigned top_;
  bool use_[3], invert_[3];
};

// A grid point's pixels along one axis: first ... last.
struct PixelSpan {
  int first, last;
};

// The pixels of the cell round position t (pixel p covering t in [p, p + 1)
// as for the point's own pixel): those the span t - h/2 ... t + h/2 meets,
// h being the spacing of the grid in pixels. Always holds the point's own
// pixel.
PixelSpan CellSpan(double t, double h, int last) {
  const int own = PixelIndex(t, last);
  int first = PixelIndex(t - h / 2, last);
  int end = PixelIndex(std::ceil(t + h / 2) - 1, last);
  if (!(first <= own)) first = own;
  if (!(end >= own)) end = own;
  return {first, end};
}

// The heights of Vmap from a matrix of 8 or 16 bits a channel: each grid
// point the mean of the channel sums over its span of columns and rows
// (one pixel each for point sampling), divided by the channels in use and
// by top. For one 8-bit pixel that is ColorToHeight's value bit for bit.
template <typename Pixel>
void SampleHeights(WorkingState& state, const Grid<Pixel>& matrix, unsigned top,
                   const std::vector<PixelSpan>& columns, const std::vector<PixelSpan>& rows,
                   const std::vector<float>& column_x, const std::vector<float>& row_y) {
  const ChannelSum sum(state, top);
  const int count = !state.IgnoreRed + !state.IgnoreGreen + !state.IgnoreBlue;
  const double scale = 1.0 / top;
  int rows_used = 0;
  for (const PixelSpan& r : rows) rows_used = std::max(rows_used, r.last + 1);
  // prefix[y] sums the pixel rows above y over the column span in hand.
  std::vector<std::uint64_t> column_sums(static_cast<std::size_t>(rows_used)), prefix(column_sums.size() + 1);
  PixelSpan done{-1, -1};
  for (int i = 0; i <= state.Vmap.MaxI(); ++i) {
    const PixelSpan c = columns[i];
    if (c.first != done.first || c.last != done.last) {
      std::fill(column_sums.begin(), column_sums.end(), 0);
      for (int x = c.first; x <= c.last; ++x) {
        const Pixel* column = matrix.Column(x);
        for (int y = 0; y < rows_used; ++y) column_sums[y] += sum(column[y]);
      }
      for (int y = 0; y < rows_used; ++y) prefix[y + 1] = prefix[y] + column_sums[y];
      done = c;
    }
    const double width = c.last - c.first + 1;
    Vertex* out = state.Vmap.Column(i);
    for (int j = 0; j <= state.Vmap.MaxJ(); ++j) {
      const PixelSpan r = rows[j];
      const double total = static_cast<double>(prefix[r.last + 1] - prefix[r.first]);
      const double mean = total / (width * (r.last - r.first + 1));
      out[j] = Vertex{column_x[i], row_y[j], static_cast<float>((mean / count) * scale)};
    }
  }
}

}  // namespace

float ColorToHeight(const WorkingState& state, PixelRGB pixel) {
  float sum = 0;
  int count = 0;
  if (!state.IgnoreRed) {
    sum += state.InvertRed ? 255 - pixel.R : pixel.R;
    ++count;
  }
  if (!state.IgnoreGreen) {
    sum += state.InvertGreen ? 255 - pixel.G : pixel.G;
    ++count;
  }
  if (!state.IgnoreBlue) {
    sum += state.InvertBlue ? 255 - pixel.B : pixel.B;
    ++count;
  }
  return static_cast<float>((static_cast<double>(sum) / count) * (1.0 / 255.0));
}

bool GenerateVertices(WorkingState& state, const JobFields& fields, MessageSink& messages) {
  const double horz_cuts = ReadField(fields, kHorzCuts);
  const double vert_cuts = ReadField(fields, kVertCuts);
  const double part_left = ReadField(fields, kPartLeft);
  const double part_bottom = ReadField(fields, kPartBottom);
  const double part_width = ReadField(fields, kPartWidth);
  const double part_height = ReadField(fields, kPartHeight);

  state.InvertRed = fields.ColorChecked(kInvertRed);
  state.InvertGreen = fields.ColorChecked(kInvertGreen);
  state.InvertBlue = fields.ColorChecked(kInvertBlue);
  state.IgnoreRed = fields.ColorChecked(kIgnoreRed);
  state.IgnoreGreen = fields.ColorChecked(kIgnoreGreen);
  state.IgnoreBlue = fields.ColorChecked(kIgnoreBlue);

  if (state.IgnoreRed && state.IgnoreGreen && state.IgnoreBlue) {
    messages.Show(kAllColorsIgnoredMessage);
    return false;
  }
  if (!(part_width > 0) || !(part_height > 0)) {
    messages.Show(kPartSizeMessage);
    return false;
  }
  if (!(horz_cuts > 9) || !(vert_cuts > 9)) {
    messages.Show(kTooFewCutsMessage);
    return false;
  }
  if (!RequireFinite(horz_cuts, kHorzCuts, messages) || !RequireFinite(vert_cuts, kVertCuts, messages) ||
      !RequireFinite(part_left, kPartLeft, messages) || !RequireFinite(part_bottom, kPartBottom, messages) ||
      !RequireFinite(part_width, kPartWidth, messages) || !RequireFinite(part_height, kPartHeight, messages))
    return false;

  if (state.ColorMatrix.Empty() || state.ImageWidth < 1 || state.ImageHeight < 1) {
    messages.Show(kNoImageMessage);
    return false;
  }

  const double sx = part_width / horz_cuts;
  const double sy = part_height / vert_cuts;
  const double nx_rounded = std::nearbyint(horz_cuts);
  const double ny_rounded = std::nearbyint(vert_cuts);
  constexpr double kMaxCuts = INT_MAX - 1;  // the grid's upper bound + 1 must fit 32 bits
  if (nx_rounded > kMaxCuts || ny_rounded > kMaxCuts) {
    messages.Show(TooManyCutsMessage(INT_MAX - 1));
    return false;
  }
  const int nx = static_cast<int>(nx_rounded);
  const int ny = static_cast<int>(ny_rounded);
  const double vertices = (nx + 1.0) * (ny + 1.0);
  const Message too_big = GridMemoryMessage(nx, ny);
  if (vertices * 2 * sizeof(Vertex) > GridMemoryBudget()) {
    messages.Show(too_big);
    return false;
  }
  // Past this a post runs to tens of gigabytes and compensation to days,
  // with no way to stop either: refused, however much memory there is.
  if (vertices > kMaxGridPoints) {
    messages.Show(TooManyPointsMessage(nx, ny, kMaxGridPoints));
    return false;
  }
  // 16-bit colours when asked for and the picture has them; the mean over
  // each grid point's cell when asked for.
  const bool deep = state.PreciseHeights && !state.DeepColorMatrix.Empty() &&
                    state.DeepColorMatrix.MaxI() == state.ColorMatrix.MaxI() &&
                    state.DeepColorMatrix.MaxJ() == state.ColorMatrix.MaxJ();
  const bool sampled = deep || state.AreaSampling;
  std::vector<float> row_y;
  std::vector<int> row_pixel;
  std::vector<PixelSpan> column_spans, row_spans;
  std::vector<float> column_x;
  try {
    row_y.resize(static_cast<size_t>(ny) + 1);
    row_pixel.resize(static_cast<size_t>(ny) + 1);
    if (sampled) {
      column_spans.resize(static_cast<std::size_t>(nx) + 1);
      row_spans.resize(static_cast<std::size_t>(ny) + 1);
      column_x.resize(static_cast<std::size_t>(nx) + 1);
    }
    // The last step that can fail: the old grid stays until here. Every
    // vertex is written below.
    state.Vmap.ResizeForOverwrite(nx, ny);
  } catch (const std::bad_alloc&) {
    messages.Show(too_big);
    return false;
  }
  state.GridNX = nx;
  state.GridNY = ny;
  state.StepX = static_cast<float>(sx);
  state.StepY = static_cast<float>(sy);

  // Never read outside the matrix, whatever the recorded size says.
  const int last_x = std::min(state.ImageWidth - 1, state.ColorMatrix.MaxI());
  const int last_y = std::min(state.ImageHeight - 1, state.ColorMatrix.MaxJ());
  const double inv_width = 1 / part_width;
  const double inv_height = 1 / part_height;
  // Every row shares its y and pixel row; work them out once.
  for (int j = 0; j <= ny; ++j) {
    row_pixel[j] = last_y - PixelIndex(((j * sy) * inv_height) * last_y, last_y);
    row_y[j] = static_cast<float>(j * sy + part_bottom);
  }
  if (sampled) {
    // The grid's spacing in pixels along each axis.
    const double hx = state.AreaSampling ? (sx * inv_width) * last_x : 0;
    const double hy = state.AreaSampling ? (sy * inv_height) * last_y : 0;
    for (int i = 0; i <= nx; ++i) {
      column_spans[i] = CellSpan(((i * sx) * inv_width) * last_x, hx, last_x);
      column_x[i] = static_cast<float>(i * sx + part_left);
    }
    for (int j = 0; j <= ny; ++j) {
      const PixelSpan span = CellSpan(((j * sy) * inv_height) * last_y, hy, last_y);
      row_spans[j] = {last_y - span.last, last_y - span.first};  // the picture's rows run downwards
    }
    if (deep)
      SampleHeights(state, state.DeepColorMatrix, 65535, column_spans, row_spans, column_x, row_y);
    else
      SampleHeights(state, state.ColorMatrix, 255, column_spans, row_spans, column_x, row_y);
    return true;
  }

  // ColorToHeight depends only on the sum of the channels in use, so each
  // pixel's height is a table lookup: the same value, bit for bit.
  const ChannelTables tables(state);
  for (int i = 0; i <= nx; ++i) {
    const int px = PixelIndex(((i * sx) * inv_width) * last_x, last_x);
    const float x = static_cast<float>(i * sx + part_left);
    const PixelRGB* column = state.ColorMatrix.Column(px);
    Vertex* out = state.Vmap.Column(i);
    for (int j = 0; j <= ny; ++j) out[j] = Vertex{x, row_y[j], tables.HeightOf(column[row_pixel[j]])};
  }
  return true;
}

}  // namespace tessary
