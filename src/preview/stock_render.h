#pragma once

#include <cstdint>
#include <vector>

#include "preview/stock_view.h"

namespace tessary {

// An orthographic camera turning about the stock's centre: yaw turns about
// the vertical (0 looks from the front, along +Y), pitch lifts the eye (0
// level with the part, 90 straight down); zoom 1 fits the whole stock in
// the view, turned any way about the vertical, as seen at fit_pitch (the
// pitch it was set to, so tilting does not change the size); pan moves the
// picture by screen pixels.
struct StockCamera {
  float yaw = 45, pitch = 35.2644f, zoom = 1, pan_x = 0, pan_y = 0, fit_pitch = 35.2644f;

  static StockCamera Top() { return {0, 90, 1, 0, 0, 90}; }
  static StockCamera Front() { return {0, 0, 1, 0, 0, 0}; }
  static StockCamera Isometric() { return {}; }

  // Turns by screen pixels dragged: half a degree each, the pitch kept
  // within 0 ... 90.
  void Turn(float dx, float dy);
  // Zooms by factor keeping the point under (x, y) of a width x height view
  // where it is.
  void ZoomAt(float factor, float x, float y, int width, int height);
};

// Draws a StockView lit and shaded into a pixel buffer, on every core: the
// carved stock with gouges red and material left blue, or the intended
// relief. Each frame is a z-buffered drawing of the height field's cells as
// pairs of triangles, each flat shaded by its own slope. While the view is
// moving a coarser level (every 2nd, 4th ... cell, keeping the worst of the
// cells it covers) keeps the frame rate; still, cells are drawn as small as
// a pixel, down to every single cell when zoomed in.
class StockRenderer {
 public:
  // The longest side, in cells, of the level drawn while moving.
  static constexpr int kMovingCells = 640;

  void SetView(StockView view);
  const StockView& View() const { return view_; }
  bool HasView() const { return !levels_.empty(); }

  void SetShowRelief(bool relief) { relief_ = relief; }
  bool ShowsRelief() const { return relief_; }

  // Renders width x height pixels, row by row from the top, as 0xffRRGGBB
  // into pixels. moving picks the coarse level.
  void Render(const StockCamera& camera, int width, int height, bool moving, std::uint32_t* pixels);

  // The cells per drawn cell the last Render used.
  int LastStep() const { return last_step_; }

  struct Hit {
    float x = 0, y = 0, z = 0;  // the point of the drawn surface
    int i = 0, j = 0;           // the cell nearest to it
    float relief_z = 0;         // the intended relief at that cell
  };
  // Where the world point (x, y, z) lies in the pixels of the last
  // Render (x to the right, y down, a pixel's centre at + 0.5); false
  // before any.
  bool Project(float x, float y, float z, float& px, float& py) const;

  // The point under pixel (x, y) of the last Render, if the stock (or the
  // relief) is drawn there.
  bool Pick(int x, int y, Hit& hit) const;

  // The colours: the stock, a gouge, material left, the relief and the
  // background.
  static constexpr std::uint32_t kStock = 0xffdcc08c, kGouge = 0xffe0281c, kLeft = 0xff3258f0,
                                 kRelief = 0xffb4c4d2, kBackground = 0xff30343a;

 private:
  struct Level {
    int nx = 0, ny = 0, step = 1;
    std::vector<float> xs, ys;  // world position of each vertex column and row
    std::vector<float> own[2];  // decimated heights (stock, relief); empty at step 1
    const float* z[2] = {nullptr, nullptr};
    std::vector<std::uint8_t> kind;  // per cell of the level: 0, 1 left, 2 gouge
    // Height range of each run of kRun cells along a row, per field.
    std::vector<float> run_low[2], run_high[2];
    int runs_per_row = 0;
  };
  static constexpr int kRun = 32;

  void BuildLevels();
  void DrawLevel(const Level& level, int width, int height, std::uint32_t* pixels);

  StockView view_;
  std::vector<Level> levels_;
  bool relief_ = false;
  // The last frame, for picking: its depth buffer and projection.
  std::vector<float> depth_;
  int width_ = 0, height_ = 0, last_step_ = 1;
  // Screen x, y and depth of a world point: a x X + b x Y + c x Z + d.
  float proj_[3][4] = {};
  float centre_[3] = {}, scale_ = 1;
  float basis_[3][3] = {};  // right, up, towards the eye
  float pan_x_ = 0, pan_y_ = 0;
};

}  // namespace tessary
