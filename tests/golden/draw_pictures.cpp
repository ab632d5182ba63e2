// golden_draw_pictures FOLDER: draws the picture.bmp of every golden case
// under FOLDER (tests/golden). The pictures are committed; this program
// only says how they were made, and makes a new one when a case is added.

#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

// A bright disc on a dark ramp, every channel different.
QRgb Disc(int x, int y) {
  const int grey = (x - 20) * (x - 20) + (y - 15) * (y - 15) < 100 ? 230 : x * 3;
  return qRgb(grey, grey / 2, 255 - grey);
}

// Steep terraces and a deep notch: heights that jump by far more than a
// small Max Dip or Max Rise.
QRgb Steps(int x, int y) {
  int grey = (x / 8) % 2 == 0 ? 255 : 20;
  if (y > 10 && y < 16) grey = 0;
  return qRgb(grey, (grey + x * 5) % 256, (y * 9) % 256);
}

// A smooth hill over a slope, where filters show.
QRgb Hill(int x, int y) {
  const double u = (x - 18) / 18.0, v = (y - 12) / 12.0;
  const int grey = static_cast<int>(200 * std::exp(-(u * u + v * v)) + x);
  return qRgb(grey % 256, (x * 7) % 256, (255 - y * 8) % 256);
}

// Dark except a narrow band: Normalize stretches its few heights.
QRgb Band(int x, int y) {
  const int grey = 90 + ((x + y) % 12) * 3;
  return qRgb(grey, grey + 10, grey - 20);
}

struct Case {
  const char* name;
  int width, height;
  std::function<QRgb(int, int)> pixel;
};

const Case kCases[] = {
    {"cut-up", 40, 30, Disc},       {"cut-down", 40, 30, Disc},       {"cut-left", 40, 30, Disc},
    {"cut-right", 40, 30, Disc},    {"all-directions", 40, 30, Disc}, {"dip-rise", 40, 30, Steps},
    {"cutter-comp", 36, 24, Steps}, {"filters", 36, 24, Hill},        {"filters-amp-rooted", 36, 24, Hill},
    {"colour-flags", 40, 30, Disc}, {"normalize", 32, 20, Band},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  QGuiApplication app(argc, argv);
  for (const Case& c : kCases) {
    QImage picture(c.width, c.height, QImage::Format_RGB888);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) picture.setPixel(x, y, c.pixel(x, y));
    const QString path = QString::fromUtf8(argv[1]) + "/" + c.name + "/picture.bmp";
    if (!picture.save(path, "BMP")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
