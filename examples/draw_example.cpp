// Draws the example picture, a round medallion with a raised five-pointed
// star, as grey levels where lighter means higher, and writes it as
// medallion.bmp and medallion.jpg into the folder given. To make the files
// kept in examples/ anew, from the top of the source tree:
//
//   cmake -S . -B build && cmake --build build --target draw-example
//   build/examples/draw-example examples
//
// The picture is computed pixel by pixel from a height function, so it
// needs no fonts, painting engine or display.

#include <QImage>
#include <QImageWriter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 160;
constexpr double kPi = 3.14159265358979323846;
constexpr double kCx = 100, kCy = 80;
constexpr double kDisc = 66, kRimOuter = 75;  // the medallion: field, then the rim around it
constexpr double kStarOuter = 48, kStarInner = 19;

struct Point {
  double x, y;
};

Point StarCorner(int k) {
  const double radius = (k % 2 == 0) ? kStarOuter : kStarInner;
  const double angle = -kPi / 2 + k * kPi / 5;  // point upwards
  return {kCx + radius * std::cos(angle), kCy + radius * std::sin(angle)};
}

double DistanceToSegment(Point p, Point a, Point b) {
  const double vx = b.x - a.x, vy = b.y - a.y;
  const double t = std::clamp(((p.x - a.x) * vx + (p.y - a.y) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * vx), p.y - (a.y + t * vy));
}

// Distance from p to the star's outline, positive inside the star.
double StarDepth(Point p) {
  double nearest = 1e9;
  bool inside = false;
  for (int k = 0; k < 10; ++k) {
    const Point a = StarCorner(k), b = StarCorner((k + 1) % 10);
    nearest = std::min(nearest, DistanceToSegment(p, a, b));
    if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
  }
  return inside ? nearest : -nearest;
}

// Height from 0 (lowest) to 1 (highest) at a point of the picture.
double Height(Point p) {
  const double r = std::hypot(p.x - kCx, p.y - kCy);
  if (r >= kRimOuter) return 0.06;  // the stock around the medallion
  if (r >= kDisc) {                 // a rounded rim
    const double t = (r - kDisc) / (kRimOuter - kDisc);
    return 0.45 + 0.45 * std::sin(kPi * t) + 0.1 * (1 - t);
  }
  // The field: a shallow dome, lit a little from the top left.
  double h = 0.30 + 0.16 * (1 - (r / kDisc) * (r / kDisc)) + 0.04 * (kCx - p.x + kCy - p.y) / kDisc;
  const double depth = StarDepth(p);
  if (depth > 0) h = std::max(h, 0.62 + 0.34 * std::min(1.0, depth / 7));  // bevelled star
  return std::clamp(h, 0.0, 1.0);
}

QImage Draw() {
  constexpr int kSamples = 4;  // per side, to smooth the edges
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      double sum = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx)
          sum += Height({x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples});
      const int grey = static_cast<int>(std::lround(255 * sum / (kSamples * kSamples)));
      image.setPixel(x, y, qRgb(grey, grey, grey));
    }
  return image;
}

bool Write(const QImage& image, const std::string& path, const char* format, int quality) {
  QImageWriter writer(QString::fromStdString(path), format);
  if (quality >= 0) writer.setQuality(quality);
  if (writer.write(image)) return true;
  std::fprintf(stderr, "draw-example: cannot write %s: %s\n", path.c_str(),
               writer.errorString().toLocal8Bit().constData());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw-example <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  const QImage image = Draw();
  const bool ok = Write(image, folder + "/medallion.bmp", "BMP", -1) &&
                  Write(image, folder + "/medallion.jpg", "JPEG", 92);
  return ok ? 0 : 1;
}
