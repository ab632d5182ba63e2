/*
 * Converts layout lengths in twips to whole pixels at the primary screen's logical resolution,
 * asked for anew on each call.
 */
#include "ui/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace tessary {
namespace {

constexpr double kTwipsPerInch = 1440.0;

double Dpi(bool horizontal) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen, or with a resolution that is not positive, 96 keeps the later divisions
  // valid.
  if (!screen) return 96.0;
  double dpi = horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
  return dpi > 0 ? dpi : 96.0;
}

}  // namespace

double TwipsPerPixelX() { return kTwipsPerInch / Dpi(true); }
double TwipsPerPixelY() { return kTwipsPerInch / Dpi(false); }

int TwipsToPixelsX(int twips) { return static_cast<int>(std::lround(twips / TwipsPerPixelX())); }
int TwipsToPixelsY(int twips) { return static_cast<int>(std::lround(twips / TwipsPerPixelY())); }

QRect TwipRect(int left, int top, int width, int height) {
  // Both edges are converted, so neighbours that touch in twips touch in pixels.
  const int x0 = TwipsToPixelsX(left), y0 = TwipsToPixelsY(top);
  // At 15 twips per pixel, left 20 and width 20 give edges 1 and 3, so 2 pixels, where TwipSize
  // would give 1.
  const int x1 = TwipsToPixelsX(left + width), y1 = TwipsToPixelsY(top + height);
  return QRect(x0, y0, x1 - x0, y1 - y0);
}

QSize TwipSize(int width, int height) { return QSize(TwipsToPixelsX(width), TwipsToPixelsY(height)); }

}  // namespace tessary
