// hardening_make_photo WIDTH HEIGHT PATH: writes a photograph-like JPEG
// (smooth shading under fine grain, so it compresses as a photo does) for
// the big-job measurements.

#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Exits with 2 on a wrong argument count, 1 when the JPEG cannot be written and 0 once it is.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s WIDTH HEIGHT PATH\n", argv[0]);
    return 2;
  }
  const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
  QImage image(width, height, QImage::Format_RGB32);
  // The fixed seed makes every run with the same size compute the same pixels.
  std::uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      // The top four bits give 0 to 15, so the grain runs from -8 to 7.
      const int grain = static_cast<int>(noise >> 28) - 8;
      const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
      // The waves stay within 28 to 228, and grain widens that to 20 to 235, so even shade + 20
      // reaches at most 255.
      const int shade = static_cast<int>(128 + 100 * std::sin(6 * u) * std::cos(4 * v)) + grain;
      const int r = std::clamp(shade + 20, 0, 255), g = std::clamp(shade, 0, 255), b = std::clamp(255 - shade, 0, 255);
      line[x] = qRgb(r, g, b);
    }
  }
  QImageWriter writer(QString::fromLocal8Bit(argv[3]), "JPEG");
  writer.setQuality(85);
  if (!writer.write(image)) {
    std::fprintf(stderr, "%s\n", qPrintable(writer.errorString()));
    return 1;
  }
  return 0;
}
