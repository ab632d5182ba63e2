#include "image/qt/image_surface.h"

#include <QRgba64>
#include <cmath>
#include <cstdint>

#include "image/color_matrix.h"
#include "image/color_value.h"
#include "image/qt/picture_loader.h"

namespace tessary {
namespace {

// Whether any pixel of a picture held as ARGB32 is less than fully opaque.
bool AnyTransparent(const QImage& image) {
  if (image.format() != QImage::Format_ARGB32) return false;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(row[x]) != 255) return true;
  }
  return false;
}

// Each colour c of alpha a laid over the background b (nought or full):
// c a + b (1 - a), rounded to the nearest level.
template <typename Channel>
Channel LaidOver(unsigned c, unsigned a, unsigned full, unsigned background) {
  const std::uint64_t sum = std::uint64_t{c} * a + std::uint64_t{background} * (full - a);
  return static_cast<Channel>((sum + full / 2) / full);
}

// The ARGB32 picture laid over white or black, or with its stored colours
// made opaque (as the heights take them, so that the picture shown is the
// one they come from), as RGB32.
void LayOver(QImage& image, Transparency transparency) {
  const unsigned b = transparency == Transparency::kWhite ? 255 : 0;
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = row[x];
      const unsigned a = static_cast<unsigned>(qAlpha(p));
      if (a == 255) continue;
      if (transparency == Transparency::kStored) {
        row[x] = p | 0xff000000u;
        continue;
      }
      row[x] = qRgb(LaidOver<int>(static_cast<unsigned>(qRed(p)), a, 255, b),
                    LaidOver<int>(static_cast<unsigned>(qGreen(p)), a, 255, b),
                    LaidOver<int>(static_cast<unsigned>(qBlue(p)), a, 255, b));
    }
  }
  image.reinterpretAsFormat(QImage::Format_RGB32);
}

// The same for the 16-bit colours kept beside it (RGBA64).
void LayOverDeep(QImage& image, bool white) {
  const unsigned b = white ? 65535 : 0;
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgba64*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgba64 p = row[x];
      const unsigned a = p.alpha();
      if (a == 65535) continue;
      row[x] = QRgba64::fromRgba64(LaidOver<std::uint16_t>(p.red(), a, 65535, b),
                                   LaidOver<std::uint16_t>(p.green(), a, 65535, b),
                                   LaidOver<std::uint16_t>(p.blue(), a, 65535, b), 65535);
    }
  }
}

}  // namespace

void ImageSurface::Clear() {
  image_ = QImage();
  deep_ = QImage();
  transparent_pixels_ = false;
  deep_colors_ = false;
}

void ImageSurface::SetPicture(const std::string& path) {
  deep_ = QImage();
  transparent_pixels_ = false;
  deep_colors_ = false;
  image_ = DecodePicture(path, keep_deep_ ? &deep_ : nullptr, &deep_colors_);
  transparent_pixels_ = AnyTransparent(image_);
  if (!transparent_pixels_) return;
  LayOver(image_, transparency_);
  if (!deep_.isNull() && transparency_ != Transparency::kStored)
    LayOverDeep(deep_, transparency_ == Transparency::kWhite);
}

bool ImageSurface::ReadDeepColors(PixelRGB16* matrix, int width, int height) const {
  if (deep_.isNull() || width != deep_.width() || height != deep_.height()) return false;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const QRgba64*>(deep_.constScanLine(y));
    for (int x = 0; x < width; ++x)
      matrix[static_cast<std::size_t>(x) * height + y] = PixelRGB16{row[x].red(), row[x].green(), row[x].blue()};
  }
  return true;
}

void ImageSurface::ReadColors(PixelRGB* matrix, int width, int height) const {
  if (image_.isNull()) throw PictureError("no picture to read");
  if (width != image_.width() || height != image_.height())
    throw PictureError("the colour matrix does not match the picture's size");
  if (image_.format() != QImage::Format_RGB32 && image_.format() != QImage::Format_ARGB32)
    throw PictureError("the picture is not held as 32-bit RGB");
  FillColorMatrix(reinterpret_cast<const std::uint32_t*>(image_.constBits()), image_.width(), image_.height(),
                  image_.bytesPerLine() / 4, matrix);
}

std::int32_t ImageSurface::ColorAt(float x, float y) const {
  const float fx = std::floor(x), fy = std::floor(y);
  // Written so that NaN falls off the picture too.
  if (!(fx >= 0 && fx < image_.width() && fy >= 0 && fy < image_.height())) return -1;
  const QRgb pixel = image_.pixel(static_cast<int>(fx), static_cast<int>(fy));
  return ColorValue(static_cast<std::uint8_t>(qRed(pixel)), static_cast<std::uint8_t>(qGreen(pixel)),
                    static_cast<std::uint8_t>(qBlue(pixel)));
}

}  // namespace tessary
