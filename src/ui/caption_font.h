#pragma once

#include <QFont>

class QWidget;

namespace tessary {

// The controls of a window are placed at fixed positions, so the captions
// must fit them: returns the system font at the largest size, no larger than
// its own, at which every caption of the window's buttons, check boxes,
// labels and frames fits inside its control, and every line of text inside
// its box.
QFont CaptionFont(const QWidget& window);

// Whether every caption of the window fits with the font it now has.
bool CaptionsFit(const QWidget& window);

}  // namespace tessary
