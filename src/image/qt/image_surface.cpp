#include "image/qt/image_surface.h"

#include <QRgba64>
#include <cmath>

#include "image/color_matrix.h"
#include "image/color_value.h"
#include "image/qt/picture_loader.h"

namespace tessary {

void ImageSurface::Clear() {
  image_ = QImage();
  deep_ = QImage();
}

void ImageSurface::SetPicture(const std::string& path) {
  deep_ = QImage();
  image_ = DecodePicture(path, keep_deep_ ? &deep_ : nullptr);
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
