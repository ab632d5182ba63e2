#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace tessary {

// Window layout is written in twips (1/1440 inch); the screen's twips per
// pixel is 1440 divided by its logical dots per inch (15 at 96 dpi).
double TwipsPerPixelX();
double TwipsPerPixelY();

int TwipsToPixelsX(int twips);
int TwipsToPixelsY(int twips);
QRect TwipRect(int left, int top, int width, int height);
QSize TwipSize(int width, int height);

}  // namespace tessary
