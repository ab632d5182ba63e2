#include "preview/render_preview.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "model/working_state.h"
#include "platform/pixel_sink.h"

namespace tessary {

bool GreyOf(float z, std::uint8_t& grey) {
  // floor(t) lies in 0 ... 255 exactly when t does in [0, 256); t is exact.
  const double t = static_cast<double>(z) * 255;
  if (!(t >= 0 && t < 256)) return false;
  grey = static_cast<std::uint8_t>(t);
  return true;
}

void RenderPreview(const WorkingState& state, PixelSink& sink) {
  // Never past the grid that exists, whatever the recorded size says.
  const int nx = std::min(state.GridNX, state.Vmap.MaxI());
  const int ny = std::min(state.GridNY, state.Vmap.MaxJ());
  if (nx < 0 || ny < 0) return;
  const std::size_t columns = static_cast<std::size_t>(nx) + 1, rows = static_cast<std::size_t>(ny) + 1;
  std::vector<std::uint8_t> greys;
  try {
    greys.resize(columns * rows);
  } catch (const std::bad_alloc&) {
    // No room for the block: draw pixel by pixel.
    std::uint8_t grey = 0;
    for (int i = 0; i <= nx; ++i)
      for (int row = ny; row >= 0; --row) {
        GreyOf(state.Vmap(i, ny - row).z, grey);
        sink.SetPixel(i, row, grey);
      }
    return;
  }
  // In drawing order, so a height without a grey takes the one before it.
  std::uint8_t grey = 0;
  for (std::size_t i = 0; i < columns; ++i) {
    const Vertex* column = state.Vmap.Column(static_cast<int>(i));
    for (std::size_t v = 0; v < rows; ++v) {
      GreyOf(column[v].z, grey);
      greys[(rows - 1 - v) * columns + i] = grey;
    }
  }
  sink.SetPixels(static_cast<int>(columns), static_cast<int>(rows), greys.data());
}

}  // namespace tessary
