#include "image/qt/image_surface.h"

#include <cmath>

#include "image/color_matrix.h"
#include "image/color_value.h"
#include "image/qt/picture_loader.h"

namespace tessary {

void ImageSurface::Clear() { image_ = QImage(); }

void ImageSurface::SetPicture(const std::string& path) { image_ = DecodePicture(path); }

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
