/*
 * Finds a font size at which a window's captions fit their controls. CaptionFont steps down from
 * the application font's size and puts each candidate to Fits, which compares the text from
 * Caption with the pixels CaptionRoom grants each child widget. CaptionsFit puts the window's
 * present font to the same test. Widgets are measured at their current size, so they must be laid
 * out beforehand.
 */
#include "ui/caption_font.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace tessary {
namespace {

constexpr double kSmallestPoints = 6.0;
constexpr double kPointStep = 0.5;
constexpr int kTextSlack = 2;  // pixels kept free beside a caption so it never touches a frame

// The room a control's caption has, in pixels; an empty size for controls
// that show no caption of their own.
QSize CaptionRoom(const QWidget& widget) {
  const QStyle* style = widget.style();
  if (auto* button = qobject_cast<const QPushButton*>(&widget)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    // The style knows what its own frame takes; contents 80 pixels wide leave 76 for the text, 2
    // being kept free on either side.
    QRect r = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    return QSize(r.width() - 2 * kTextSlack, button->height());
  }
  if (auto* box = qobject_cast<const QCheckBox*>(&widget)) {
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    QRect r = style->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    return QSize(r.width() - kTextSlack, box->height());
  }
  if (auto* label = qobject_cast<const QLabel*>(&widget)) {
    QRect r = label->contentsRect();
    return QSize(r.width() - 2 * label->margin(), r.height());
  }
  if (auto* group = qobject_cast<const QGroupBox*>(&widget)) {
    return QSize(group->width() - 4 * kTextSlack - 8, group->height());
  }
  if (auto* edit = qobject_cast<const QLineEdit*>(&widget)) {
    // Only the height matters, since Caption returns no text for a line edit: one 24 pixels high
    // leaves 20.
    return QSize(0, edit->height() - 4);
  }
  return QSize();
}

QString Caption(const QWidget& widget) {
  if (auto* button = qobject_cast<const QAbstractButton*>(&widget)) return button->text();
  if (auto* label = qobject_cast<const QLabel*>(&widget)) return label->text();
  if (auto* group = qobject_cast<const QGroupBox*>(&widget)) return group->title();
  return QString();
}

bool Fits(const QWidget& window, const QFont& font) {
  const QFontMetrics metrics(font);
  for (const QWidget* widget : window.findChildren<QWidget*>()) {
    const QSize room = CaptionRoom(*widget);
    // isEmpty holds as soon as one side is zero, so without the type test the line edits, with
    // their zero width, would be skipped.
    if (room.isEmpty() && !qobject_cast<const QLineEdit*>(widget)) continue;
    if (metrics.height() > room.height()) return false;
    QString caption = Caption(*widget);
    // The mark for a shortcut key is not drawn and must not count towards the width.
    caption.remove(QLatin1Char('&'));
    if (!caption.isEmpty() && metrics.horizontalAdvance(caption) > room.width()) return false;
  }
  return true;
}

}  // namespace

QFont CaptionFont(const QWidget& window) {
  QFont font = QApplication::font();
  // pointSizeF is -1 for a font sized in pixels, so the search then starts at 9 points.
  double points = font.pointSizeF() > 0 ? font.pointSizeF() : 9.0;
  // From 9 points this tries 9, 8.5 and so on to 6.5; 6 is the floor and is returned without a
  // test, so CaptionsFit can still be false afterwards.
  for (; points > kSmallestPoints; points -= kPointStep) {
    font.setPointSizeF(points);
    if (Fits(window, font)) return font;
  }
  font.setPointSizeF(kSmallestPoints);
  return font;
}

bool CaptionsFit(const QWidget& window) { return Fits(window, window.font()); }

}  // namespace tessary
