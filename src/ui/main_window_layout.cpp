// The controls of the main window, at the places the layout gives them in
// twips.

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <algorithm>

#include "ui/caption_font.h"
#include "ui/main_window.h"
#include "ui/twips.h"

// Q_INIT_RESOURCE declares an external function, so it has to be used outside any namespace.
// Inside tessary it would declare tessary::qInitResources_tessary, which nothing defines, and the
// link would fail. BuildControls calls this wrapper before it asks for the icon under
// ":/tessary/".
static void InitIconResource() { Q_INIT_RESOURCE(tessary); }

namespace tessary {
namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A status bar whose message, when it runs past the permanent widgets at
// its right, ends in "…" where it is cut (its tooltip holds it whole); the
// message itself stays whole. Drawn as QStatusBar draws it otherwise.
class ElidingStatusBar final : public QStatusBar {
 public:
  using QStatusBar::QStatusBar;

 protected:
  // With no message the base class paints and the permanent and ordinary widgets look as usual.
  // With one, the whole bar is drawn here in order: panel, a frame round each visible widget, then
  // the shortened text in the room that is left.
  void paintEvent(QPaintEvent* event) override {
    const QString message = currentMessage();
    if (message.isEmpty()) {
      QStatusBar::paintEvent(event);
      return;
    }
    QPainter painter(this);
    QStyleOption panel;
    panel.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &panel, &painter, this);
    // The message's room ends at the leftmost permanent widget shown (a
    // message hides the others).
    int right = width() - 12;
    // Only direct children count: x() is relative to a widget's parent, so the position of a
    // nested widget could not be compared with the bar's own width.
    for (QWidget* widget : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!widget->isVisible()) continue;
      // Taking the minimum makes the order of the children irrelevant. In a bar 473 pixels wide,
      // right starts at 461; widgets shown at x 400 and 300 bring it to 298.
      right = std::min(right, widget->x() - 2);
      const QRect around = widget->geometry().adjusted(-2, -1, 2, 1);
      // Comes after the minimum on purpose. A widget outside the area being repainted needs no new
      // frame, but it still limits the message, so a partial repaint cuts the text at the same
      // place as a full one.
      if (!event->rect().intersects(around)) continue;
      QStyleOption frame;
      frame.rect = around;
      frame.palette = palette();
      frame.state = QStyle::State_None;
      style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &frame, &painter, widget);
    }
    // The text starts 6 pixels in, so a right edge of 298 gives 292 pixels of room. When a widget
    // sits at the far left the width stops at 0 and does not turn negative.
    const QRect room(6, 0, std::max(0, right - 6), height());
    painter.setPen(palette().windowText().color());
    painter.drawText(room, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(message, Qt::ElideRight, room.width()));
  }
};

// Gives the members of a row of like controls distinct object names: "lbl_width" and 1 make
// "lbl_width_1".
QString Indexed(const char* name, int index) {
  return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(index);
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, QRect where,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  // Plain text keeps a path that contains something like "<b>" from being read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(alignment);
  label->setGeometry(where);
  return label;
}

// A label with a single border, for what the program writes: paths and sizes.
QLabel* MakeBorderedLabel(QWidget* parent, const QString& name, QRect where) {
  QLabel* label = MakeLabel(parent, name, QString(), where);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setLineWidth(1);
  // A fixed indent, because a framed label without one takes its indent from the width of a letter
  // in the current font.
  label->setIndent(2);
  return label;
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& text, QRect where) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  button->setGeometry(where);
  return button;
}

// A box as the field table defines it: name, caption, tooltip, and ticked
// or not at start.
QCheckBox* MakeCheckBox(QWidget* parent, const FieldEntry& entry, QRect where) {
  auto* box = new QCheckBox(Text(entry.caption), parent);
  box->setObjectName(Text(entry.object_name));
  box->setGeometry(where);
  box->setChecked(entry.ticked);
  if (!entry.tooltip.empty()) box->setToolTip(Text(entry.tooltip));
  return box;
}

// Controls made with the frame as parent are placed from the frame's own corner, not from the
// client area's. A field at top 840 in the frame that starts at 1320 therefore lies 2160 twips
// down the window's client area.
QGroupBox* MakeFrame(QWidget* parent, const QString& name, const QString& title, QRect where) {
  auto* frame = new QGroupBox(title, parent);
  frame->setObjectName(name);
  frame->setGeometry(where);
  return frame;
}

// A horizontal rule from left to right (twips) at height y.
void MakeRule(QWidget* parent, const QString& name, int left, int right, int y) {
  auto* rule = new QFrame(parent);
  rule->setObjectName(name);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  const QRect line = TwipRect(left, y, right - left, 0);
  // A height of zero twips would leave nothing to draw on, so the rule gets three pixel rows
  // centred on y: for a line at row 48, rows 47 to 49.
  rule->setGeometry(line.x(), line.y() - 1, line.width(), 3);
}

// A centred section heading between two rules.
void MakeHeading(QWidget* parent, const QString& name, const QString& text, QRect where, int rule_y,
                 int rule_break_left, int rule_break_right) {
  MakeLabel(parent, name, text, where, Qt::AlignCenter);
  // The two rules leave a gap for the text. For "Part Bounds" they run from 120 to 480 and from
  // 1440 to 3840 at height 720, close to the middle of a label that spans 600 to 855.
  MakeRule(parent, name + QStringLiteral("_rule_left"), 120, rule_break_left, rule_y);
  MakeRule(parent, name + QStringLiteral("_rule_right"), rule_break_right, 3840, rule_y);
}

// Places in twips inside the code frame. Only what varies is held here; BuildControls gives each
// caption a height of 255 and each field a size of 855 by 285.
struct FieldPlace {
  int label_left, label_top, label_width, field_left, field_top;
};
// Entry i belongs to entry i of FieldGroup::kBound, so both must keep the same order. Rows are 360
// apart, except for the step from 2280 to 2880 that makes room for the "Cut Styling" heading. If
// kFieldCount grows without a new row here, the missing place is all zeros and the field lands in
// the frame's corner.
constexpr FieldPlace kFieldPlaces[kFieldCount] = {
    {120, 840, 975, 1200, 840},    {120, 1200, 975, 1200, 1200}, {2160, 840, 735, 3000, 840},
    {2280, 1200, 615, 3000, 1200}, {120, 1560, 975, 1200, 1560}, {120, 1920, 975, 1200, 1920},
    {120, 2280, 975, 1200, 2280},  {120, 2880, 975, 1200, 2880}, {120, 3240, 975, 1200, 3240},
    {120, 3600, 975, 1200, 3600},  {120, 3960, 975, 1200, 3960}, {120, 4320, 975, 1200, 4320},
    {120, 4680, 975, 1200, 4680},
};
// Filter and direction boxes form one column at left 2160, 240 twips apart: the filters end at
// 3600 and the directions go on at 3840.
constexpr int kFilterTops[kFilterBoxCount] = {2880, 3120, 3360, 3600};
constexpr int kDirTops[kDirBoxCount] = {3840, 4080, 4320, 4560};
struct BoxPlace {
  int left, top, width;
};
// Two blocks of three boxes, the second set off by a wider step, from 480 to 840.
constexpr BoxPlace kColorPlaces[kColorBoxCount] = {{120, 240, 1215}, {1560, 240, 1335}, {120, 480, 1215},
                                                   {120, 840, 1215}, {1560, 840, 1335}, {120, 1080, 1335}};

}  // namespace

// Has to run before BuildMenus, which measures and moves client_, and before BuildStatusWidgets,
// which fills status_bar_. Within it, the tooltips and connections come last because they need the
// buttons to exist. The controls belong to their Qt parents, so the members are plain pointers
// that nothing here deletes.
void MainWindow::BuildControls() {
  InitIconResource();
  setObjectName(QStringLiteral("frm_main"));
  setWindowTitle(QStringLiteral("Tessary By Orlundt"));
  setWindowIcon(QIcon(QStringLiteral(":/tessary/tessary.xpm")));
  // CustomizeWindowHint drops the default title bar hints, so just the title, system menu and
  // close button are asked for, with no minimise or maximise button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  // The controls sit in a client area of the size the layout gives the
  // window; the menu bar goes above it (BuildMenus).
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("client"));
  // The sum of the parts: 4080 + 3015 = 7095 across, and 7095 for the frames plus 270 for the
  // status bar = 7365 down. A change to any of them has to be carried over here.
  client_->resize(TwipSize(7095, 7365));
  QWidget* const area = client_;

  // Image Options
  QGroupBox* image_frame =
      MakeFrame(area, QStringLiteral("Frame1"), QStringLiteral("Image Options"), TwipRect(0, 0, 3975, 1335));
  MakeLabel(image_frame, QStringLiteral("Label2"), QStringLiteral("Image:"), TwipRect(120, 240, 735, 255));
  picture_label_ =
      MakeBorderedLabel(image_frame, QStringLiteral("lbl_picname"), TwipRect(720, 240, 2655, 255));
  browse_picture_button_ = MakeButton(image_frame, QStringLiteral("cmd_browseimage"), QStringLiteral("..."),
                                      TwipRect(3480, 240, 375, 255));
  MakeLabel(image_frame, QStringLiteral("Label3"), QStringLiteral("Width:"), TwipRect(120, 600, 495, 255));
  // Index 0 is the width and index 1 the height, although both carry the name lbl_width.
  size_labels_[0] = MakeBorderedLabel(image_frame, Indexed("lbl_width", 0), TwipRect(720, 600, 855, 255));
  MakeLabel(image_frame, QStringLiteral("Label1"), QStringLiteral("Height:"), TwipRect(120, 960, 495, 255));
  size_labels_[1] = MakeBorderedLabel(image_frame, Indexed("lbl_width", 1), TwipRect(720, 960, 855, 255));
  load_button_ = MakeButton(image_frame, QStringLiteral("Command1"), QStringLiteral("Load image and Matrix"),
                            TwipRect(1680, 960, 2175, 255));

  // Code Generation
  QGroupBox* code_frame = MakeFrame(area, QStringLiteral("Frame2"), QStringLiteral("Code Generation"),
                                    TwipRect(0, 1320, 3975, 5775));
  MakeLabel(code_frame, QStringLiteral("Label4"), QStringLiteral("File:"), TwipRect(120, 240, 495, 255));
  out_file_label_ =
      MakeBorderedLabel(code_frame, QStringLiteral("lbl_outfile"), TwipRect(720, 240, 2655, 255));
  browse_out_file_button_ = MakeButton(code_frame, QStringLiteral("cmd_browseoutfile"), QStringLiteral("..."),
                                       TwipRect(3480, 240, 375, 255));
  MakeHeading(code_frame, QStringLiteral("Label5"), QStringLiteral("Part Bounds"),
              TwipRect(480, 600, 975, 255), 720, 480, 1440);
  MakeHeading(code_frame, QStringLiteral("Label7"), QStringLiteral("Cut Styling"),
              TwipRect(480, 2640, 855, 255), 2760, 480, 1320);

  // The index ties together the place, the field table's entry, the caption and the edit, so
  // field_captions_[i] and field_edits_[i] describe the same value.
  for (int i = 0; i < kFieldCount; ++i) {
    const FieldPlace& place = kFieldPlaces[i];
    const FieldEntry& entry = FieldEntryOf(FieldGroup::kBound, i);
    field_captions_[i] = MakeLabel(code_frame, Indexed("Label6", i), Text(entry.caption),
                                   TwipRect(place.label_left, place.label_top, place.label_width, 255),
                                   Qt::AlignRight | Qt::AlignVCenter);
    auto* field = new QLineEdit(Text(entry.default_text), code_frame);
    field->setObjectName(Text(entry.object_name));
    field->setMaxLength(kMaxFieldLength);
    // textEdited comes from the user's typing, not from setText. Where the limit has been raised
    // to hold a longer text, it goes back to normal once an edit brings the text within
    // kMaxFieldLength. Lowering it sooner would make QLineEdit cut the text.
    QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString& text) {
      if (text.size() <= kMaxFieldLength) field->setMaxLength(kMaxFieldLength);
    });
    field->setGeometry(TwipRect(place.field_left, place.field_top, 855, 285));
    field_captions_[i]->setToolTip(Text(entry.tooltip));
    field->setToolTip(Text(entry.tooltip));
    field_edits_[i] = field;
  }

  normalize_width_button_ = MakeButton(code_frame, QStringLiteral("cmd_normW"),
                                       QStringLiteral("Normalize Width"), TwipRect(2400, 1560, 1455, 255));
  normalize_height_button_ = MakeButton(code_frame, QStringLiteral("cmd_normh"),
                                        QStringLiteral("Normalize Height"), TwipRect(2400, 1920, 1455, 255));
  for (int i = 0; i < kFilterBoxCount; ++i)
    filter_boxes_[i] = MakeCheckBox(code_frame, FieldEntryOf(FieldGroup::kFilter, i),
                                    TwipRect(2160, kFilterTops[i], 1575, 255));
  for (int i = 0; i < kDirBoxCount; ++i)
    direction_boxes_[i] =
        MakeCheckBox(code_frame, FieldEntryOf(FieldGroup::kDir, i), TwipRect(2160, kDirTops[i], 1695, 255));
  show_picture_button_ = MakeButton(code_frame, QStringLiteral("Command4"),
                                    QStringLiteral("Show image window"), TwipRect(2160, 4920, 1695, 255));
  cutter_comp_box_ =
      MakeCheckBox(code_frame, FieldEntryOf(FieldGroup::kCutterComp, 0), TwipRect(120, 5040, 1935, 255));
  preview_button_ = MakeButton(code_frame, QStringLiteral("Command3"), QStringLiteral("Preview Hmap"),
                               TwipRect(2160, 5160, 1695, 255));
  post_out_button_ = MakeButton(code_frame, QStringLiteral("Command2"), QStringLiteral("Post Out"),
                                TwipRect(2160, 5400, 1695, 255));
  auto* strip = new QStatusBar(code_frame);
  strip->setObjectName(QStringLiteral("StatusBar1"));
  strip->setSizeGripEnabled(false);
  strip->setGeometry(TwipRect(0, 5760, 3975, 30));

  // Color Sampling Options
  QGroupBox* color_frame = MakeFrame(area, QStringLiteral("Frame4"), QStringLiteral("Color Sampling Options"),
                                     TwipRect(4080, 0, 3015, 7095));
  for (int i = 0; i < kColorBoxCount; ++i) {
    const BoxPlace& place = kColorPlaces[i];
    color_boxes_[i] = MakeCheckBox(color_frame, FieldEntryOf(FieldGroup::kColor, i),
                                   TwipRect(place.left, place.top, place.width, 255));
  }

  // Docked along the bottom over the full width, one pane of plain text.
  status_bar_ = new ElidingStatusBar(area);
  status_bar_->setObjectName(QStringLiteral("sbar"));
  status_bar_->setSizeGripEnabled(false);
  // The same converted height is used for the top and the size, so rounding cannot leave a gap
  // between the bar and the bottom edge.
  status_bar_->setGeometry(0, area->height() - TwipsToPixelsY(270), area->width(), TwipsToPixelsY(270));

  // Only set up here, not started. While it runs, RefreshStatusBar is called about ten times a
  // second.
  status_timer_ = new QTimer(this);
  status_timer_->setObjectName(QStringLiteral("Timer1"));
  status_timer_->setInterval(100);

  // Set on the window so that it passes down to child widgets that have no font of their own.
  setFont(CaptionFont(*this));

  // What each command does, with its key where it has one.
  const std::pair<QPushButton*, const char*> tips[] = {
      {browse_picture_button_, "Choose the picture (File > Open Picture, Ctrl+O, also loads it)"},
      {browse_out_file_button_, "Choose the toolpath file; its line file goes beside it with .cdl added"},
      {load_button_, "Load the chosen picture and read its colours"},
      {normalize_width_button_, "Set Width from Height so the part has the picture's proportions"},
      {normalize_height_button_, "Set Height from Width so the part has the picture's proportions"},
      {preview_button_, "Build the heightmap and show it (F6)"},
      {post_out_button_, "Build the heightmap and write the toolpath and its line file (F5)"},
      {show_picture_button_, "Show the Picture Window again (Ctrl+1)"}};
  // The table copies the button pointers when it is built, so it has to stand after the last
  // MakeButton call. The text goes through UTF-8 so that a tip may hold characters outside ASCII.
  for (auto [button, tip] : tips) button->setToolTip(QString::fromUtf8(tip));

  // The File and View menus call several of these same handlers, so a button and its menu entry do
  // the same work.
  connect(browse_picture_button_, &QPushButton::clicked, this, &MainWindow::OnBrowsePictureClicked);
  connect(browse_out_file_button_, &QPushButton::clicked, this, &MainWindow::OnBrowseOutFileClicked);
  connect(normalize_height_button_, &QPushButton::clicked, this, &MainWindow::OnNormalizeHeightClicked);
  connect(normalize_width_button_, &QPushButton::clicked, this, &MainWindow::OnNormalizeWidthClicked);
  connect(load_button_, &QPushButton::clicked, this, &MainWindow::OnLoadClicked);
  connect(post_out_button_, &QPushButton::clicked, this, &MainWindow::OnPostOutClicked);
  connect(preview_button_, &QPushButton::clicked, this, &MainWindow::OnPreviewClicked);
  connect(show_picture_button_, &QPushButton::clicked, this, &MainWindow::OnShowPictureClicked);
  connect(status_timer_, &QTimer::timeout, this, &MainWindow::RefreshStatusBar);
}

}  // namespace tessary
