#pragma once

#include <QImage>
#include <cstdint>
#include <string>

#include "platform/picture_surface.h"

namespace tessary {

// A picture surface held in memory, with no window: the batch front end
// uses it as it is, and the desktop picture window derives from it, shows
// Image() and overrides Repaint and FitWindow. Each picture is decoded
// once, by SetPicture.
class ImageSurface : public PictureSurface {
 public:
  void Clear() override;
  void SetPicture(const std::string& path) override;
  int InnerWidth() const override { return image_.width(); }
  int InnerHeight() const override { return image_.height(); }
  void Repaint() override {}
  void FitWindow() override {}
  void ReadColors(PixelRGB* matrix, int width, int height) const override;
  std::int32_t ColorAt(float x, float y) const override;
  void KeepDeepColors(bool keep) override { keep_deep_ = keep; }
  bool ReadDeepColors(PixelRGB16* matrix, int width, int height) const override;
  void SetTransparency(Transparency transparency) override { transparency_ = transparency; }
  bool HasTransparentPixels() const override { return transparent_pixels_; }
  bool HasDeepColors() const override { return deep_colors_; }

  // The decoded picture, Format_RGB32 or Format_ARGB32 (RGB32 wherever a
  // pixel is not fully opaque: taken as the heights take it); null when
  // cleared.
  const QImage& Image() const { return image_; }

 private:
  QImage image_;
  bool keep_deep_ = false;
  Transparency transparency_ = Transparency::kStored;
  bool transparent_pixels_ = false;
  bool deep_colors_ = false;
  QImage deep_;  // Format_RGBA64 when kept and the picture has it; else null
};

}  // namespace tessary
