#include "preview/render_preview.h"

#include <algorithm>
#include <cmath>

#include "model/working_state.h"
#include "platform/pixel_sink.h"

namespace tessary {

bool GreyOf(float z, std::uint8_t& grey) {
  const double t = std::floor(static_cast<double>(z) * 255);  // the product is exact
  if (!(t >= 0 && t <= 255)) return false;
  grey = static_cast<std::uint8_t>(t);
  return true;
}

void RenderPreview(const WorkingState& state, PixelSink& sink) {
  // Never past the grid that exists, whatever the recorded size says.
  const int nx = std::min(state.GridNX, state.Vmap.MaxI());
  const int ny = std::min(state.GridNY, state.Vmap.MaxJ());
  std::uint8_t grey = 0;
  for (int i = 0; i <= nx; ++i) {
    const Vertex* column = state.Vmap.Column(i);
    for (int row = ny; row >= 0; --row) {
      GreyOf(column[ny - row].z, grey);
      sink.SetPixel(i, row, grey);
    }
  }
}

}  // namespace tessary
