/*
 * Fills two settings dialogs from a value, reads their fields back as text, and keeps the
 * machine's values in an INI file between runs. Both dialogs take one path: the constructor copies
 * its argument into accepted_ and fills the fields, OK reaches accept(), and AcceptRead() runs
 * Read() on a copy that replaces accepted_ once the checks pass. A failed check puts its message
 * in the label above the buttons and the dialog stays open. Neither dialog touches the INI file,
 * so an accepted setup outlasts the run once it is passed to SaveMachineSetup(). Floating-point
 * machine values go out through Number() and come back through ReadNumber(), so fields and file
 * share one form.
 */
#include "ui/settings_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSettings>
#include <QStringList>
#include <QVBoxLayout>
#include <cmath>

namespace tessary {
namespace {

// Opens the store anew at each call, so loading and saving name the same file. QSettings can be
// neither copied nor moved: the object has to be built in the return statement itself, since
// returning a named one would not compile.
QSettings UserSettings() {
  return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tessary"),
                   QStringLiteral("Tessary"));
}

// Writes the fewest digits that read back as the same double, so a value survives any number of
// saves and loads: 25.4 gives "25.4", not a long tail of digits. Very small or large values take
// an exponent, as in 1e-05, which ReadNumber() accepts.
QString Number(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

// "." is the point whatever the locale, as for tessary-batch's options.
bool ReadNumber(const QString& text, double& value) {
  // A failed conversion still overwrites value, with 0, so a caller must look at the result before
  // it uses the number.
  bool ok = false;
  value = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(value);
}

// The inverse of ReadPerAxis(): three equal values shrink to one number, so 500, 500, 500 gives
// "500", while 500, 500, 200 gives "500,500,200".
QString PerAxisText(const double (&values)[3]) {
  if (values[0] == values[1] && values[1] == values[2]) return Number(values[0]);
  return Number(values[0]) + QLatin1Char(',') + Number(values[1]) + QLatin1Char(',') + Number(values[2]);
}

// One number for every axis, or three (X,Y,Z), each above 0.
bool ReadPerAxis(const QString& text, double (&values)[3]) {
  // Empty text splits into one empty part, which ReadNumber() refuses below. Two parts are refused
  // by the count, and "1,2," has three parts of which the last is empty.
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != 1 && parts.size() != 3) return false;
  // The numbers are gathered here first, so values stays whole when a later axis fails.
  // LoadMachineSetup() counts on this to keep its defaults.
  double read[3];
  // A single part serves all three axes through index 0. The finite check in ReadNumber() and the
  // test against 0 apply to each axis.
  for (int axis = 0; axis < 3; ++axis)
    if (!ReadNumber(parts[parts.size() == 1 ? 0 : axis], read[axis]) || !(read[axis] > 0)) return false;
  // Reached once all three axes have passed, so the caller sees either a full set or no change.
  for (int axis = 0; axis < 3; ++axis) values[axis] = read[axis];
  return true;
}

// Shows the text just as typed, spaces included, so that the message matches what stands in the
// field.
QString Quoted(const QLineEdit* field) { return QStringLiteral("'") + field->text() + QStringLiteral("'"); }

// Adds one row and returns its edit field. Neither widget is given a parent here: the form hands
// both to the widget it is installed on, which then deletes them. A caller that wants to change
// the caption later passes label to get hold of it.
QLineEdit* AddField(QFormLayout* form, const char* name, const QString& caption, const QString& text,
                    const QString& tip, QLabel** label = nullptr) {
  auto* field = new QLineEdit(text);
  field->setObjectName(QLatin1String(name));
  field->setToolTip(tip);
  auto* shown = new QLabel(caption);
  // addRow() with a ready-made label does not tie it to the field, as the overload taking a string
  // does. Without the buddy, the letter after "&" in the caption would not move the focus to the
  // field.
  shown->setBuddy(field);
  shown->setToolTip(tip);
  form->addRow(shown, field);
  if (label) *label = shown;
  return field;
}

// Makes the label that carries a failed check's message. It starts hidden, and that state has a
// meaning: Problem() reports no message for as long as the label is hidden.
QLabel* AddProblemLabel(QVBoxLayout* layout) {
  auto* problem = new QLabel;
  problem->setObjectName(QStringLiteral("lbl_problem"));
  problem->setWordWrap(true);
  // palette() returns the label's colours to be changed as a copy, so the red takes effect only
  // when it is set back.
  QPalette warning = problem->palette();
  warning.setColor(QPalette::WindowText, QColor(0xb0, 0x20, 0x20));
  problem->setPalette(warning);
  problem->hide();
  layout->addWidget(problem);
  return problem;
}

// Joins OK and Cancel to the dialog. accept() is virtual, so connecting the base class's slot
// still runs the override, and OK passes through the dialog's own check before anything closes.
QDialogButtonBox* AddButtons(QDialog* dialog, QVBoxLayout* layout) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->setObjectName(QStringLiteral("buttons"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addWidget(buttons);
  return buttons;
}

// Text and visibility change together: empty text hides the label and so means that there is no
// problem.
void ShowProblem(QLabel* label, const QString& text) {
  label->setText(text);
  label->setVisible(!text.isEmpty());
}

// OK of a settings dialog: what read(value) makes of the fields becomes
// accepted, or the problem it finds shows under them and nothing changes.
template <class Value, class Read>
bool AcceptRead(QLabel* problem, Value& accepted, Read read) {
  // Starting from the accepted value keeps whatever read() does not set, and working on a copy
  // means a failure halfway leaves accepted as it was.
  Value value = accepted;
  // The optional is the error, not the result: a value here means refusal, and nullopt means that
  // the fields were taken.
  if (const std::optional<QString> found = read(value)) {
    ShowProblem(problem, *found);
    return false;
  }
  // Clears the message of an earlier failed try, which would otherwise still be reported by
  // Problem() after success.
  ShowProblem(problem, QString());
  accepted = value;
  return true;
}

}  // namespace

// Begins with a default setup and replaces one member at a time, each only after its text has been
// read and found in range. One bad entry therefore costs just its own value and not the rest.
MachineSetup LoadMachineSetup() {
  const QSettings settings = UserSettings();
  MachineSetup setup;
  // A missing key gives empty text, which the number readers below refuse in the same way as text
  // that is no number.
  auto text = [&](const char* key) { return settings.value(QLatin1String(key)).toString(); };
  double value = 0;
  // An unknown name gives no value, and the default dialect stays.
  if (auto dialect = DialectFromName(text("machine/dialect").toStdString())) setup.output.dialect = *dialect;
  if (auto units = UnitsFromName(text("machine/units").toStdString())) setup.output.units = *units;
  // ReadNumber() has to come first in the condition, since value still holds an earlier entry's
  // number or a failed read's 0 until it succeeds. The ranges here match those in
  // OutputSettingsDialog::Read(), so a setting the dialog accepts is also accepted at the next
  // start; change them together.
  if (ReadNumber(text("machine/plunge_feed"), value) && value > 0 && value <= kMostFeed)
    setup.output.plunge_feed = value;
  bool ok = false;
  const int rpm = text("machine/spindle_rpm").toInt(&ok);
  if (ok && rpm >= 1 && rpm <= kMostSpindleRpm) setup.output.spindle_rpm = rpm;
  if (ReadNumber(text("machine/dwell"), value) && value >= 0 && value <= kMostDwellSeconds)
    setup.output.dwell_seconds = value;
  if (ReadNumber(text("machine/tolerance"), value) && value >= 0 && value <= kMostTolerance)
    setup.output.tolerance = value;
  // The lower bound is the only one here, as in the dialog. 0 is allowed.
  if (ReadNumber(text("machine/gouge_tolerance"), value) && value >= 0) setup.gouge_tolerance = value;
  // toInt() sets ok afresh on each call, so the spindle's outcome does not carry over.
  const int resolution = text("machine/sim_resolution").toInt(&ok);
  if (ok && resolution >= kMinResolution && resolution <= kMaxResolution) setup.sim_resolution = resolution;
  // The result can be dropped, because a refused text leaves the three defaults untouched.
  // QSettings quotes text with commas when it writes it; a bare 500,500,200 typed into the file
  // comes back as a list, whose toString() is empty, and so counts as unreadable.
  ReadPerAxis(text("machine/accel"), setup.machine.accel);
  ReadPerAxis(text("machine/max_rate"), setup.machine.max_rate);
  if (ReadNumber(text("machine/junction_deviation"), value) && value > 0)
    setup.machine.junction_deviation = value;
  if (ReadNumber(text("machine/rapid_rate"), value) && value > 0) setup.machine.rapid_rate = value;
  return setup;
}

// Writes each entry under the key that LoadMachineSetup() reads, so a key added or renamed here
// needs the same change there. The values reach the file at the latest when settings is destroyed
// at the end of the function.
void SaveMachineSetup(const MachineSetup& setup) {
  QSettings settings = UserSettings();
  auto put = [&](const char* key, const QString& value) { settings.setValue(QLatin1String(key), value); };
  // fromUtf8() is given a bare pointer and reads up to the terminating zero, so the names have to
  // be zero-terminated strings.
  put("machine/dialect", QString::fromUtf8(DialectName(setup.output.dialect).data()));
  put("machine/units", QString::fromUtf8(UnitsName(setup.output.units).data()));
  // An unset feed is written as empty text instead of being skipped. That replaces a number saved
  // earlier, which would otherwise come back at the next load.
  put("machine/plunge_feed", setup.output.plunge_feed ? Number(*setup.output.plunge_feed) : QString());
  put("machine/spindle_rpm",
      setup.output.spindle_rpm ? QString::number(*setup.output.spindle_rpm) : QString());
  put("machine/dwell", Number(setup.output.dwell_seconds));
  put("machine/tolerance", Number(setup.output.tolerance));
  put("machine/gouge_tolerance", Number(setup.gouge_tolerance));
  put("machine/sim_resolution", QString::number(setup.sim_resolution));
  put("machine/accel", PerAxisText(setup.machine.accel));
  put("machine/max_rate", PerAxisText(setup.machine.max_rate));
  put("machine/junction_deviation", Number(setup.machine.junction_deviation));
  put("machine/rapid_rate", Number(setup.machine.rapid_rate));
}

// Builds the text from the setup's dialect and unit and the feed as typed: the feed is trimmed but
// not parsed, so the summary shows even text that is no number.
QString MachineSummary(const MachineSetup& setup, const QString& feed_text) {
  QString dialect;
  // With no default case, a dialect added to the enum but not here would leave the name blank, and
  // compilers can warn of the unhandled value.
  switch (setup.output.dialect) {
    case Dialect::kPlain:
      dialect = QStringLiteral("Plain");
      break;
    case Dialect::kLinuxCnc:
      dialect = QStringLiteral("LinuxCNC");
      break;
    case Dialect::kGrbl:
      dialect = QStringLiteral("GRBL");
      break;
  }
  return dialect + QStringLiteral(" · ") + QString::fromUtf8(UnitsName(setup.output.units).data()) +
         QStringLiteral(" · F") + feed_text.trimmed();
}

// Fills every field from setup and keeps a copy in accepted_, so Accepted() returns the starting
// values until an OK succeeds. Stored values are shown as they are, without a check; that is left
// to Read().
OutputSettingsDialog::OutputSettingsDialog(const MachineSetup& setup, QWidget* parent)
    : QDialog(parent), accepted_(setup) {
  setObjectName(QStringLiteral("output_settings_dialog"));
  setWindowTitle(QStringLiteral("Output Settings"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);

  dialect_ = new QComboBox;
  dialect_->setObjectName(QStringLiteral("cmb_dialect"));
  dialect_->addItem(QStringLiteral("plain: the G-code of old (no units, feed, start or end)"),
                    QStringLiteral("plain"));
  dialect_->addItem(QStringLiteral("linuxcnc"), QStringLiteral("linuxcnc"));
  dialect_->addItem(QStringLiteral("grbl: GRBL 1.1, grblHAL, FluidNC"), QStringLiteral("grbl"));
  // The choice goes by the item's data, not its caption, so the data strings above must equal what
  // DialectName() returns. Without a match the index is -1 and nothing is selected.
  dialect_->setCurrentIndex(dialect_->findData(QString::fromUtf8(DialectName(setup.output.dialect).data())));
  dialect_->setToolTip(QStringLiteral(
      "The controller the toolpath is for. plain writes exactly the files of old; linuxcnc and "
      "grbl add the units, the feed (the Feed Rate field, which must then be above 0), the "
      "spindle and a start and an end the controller expects."));
  form->addRow(QStringLiteral("&Dialect:"), dialect_);

  units_ = new QComboBox;
  units_->setObjectName(QStringLiteral("cmb_units"));
  units_->addItem(QStringLiteral("inch"), QStringLiteral("inch"));
  units_->addItem(QStringLiteral("mm"), QStringLiteral("mm"));
  units_->setCurrentIndex(units_->findData(QString::fromUtf8(UnitsName(setup.output.units).data())));
  units_->setToolTip(QStringLiteral(
      "The unit the job's lengths are in, written as G20 (inch) or G21 (mm) by a dialect other "
      "than plain; the numbers themselves are written as they are. The simulation's time and "
      "the machine's values below are converted by it."));
  form->addRow(QStringLiteral("&Units:"), units_);

  const OutputSettings& out = setup.output;
  // Only the captions that name the job's unit are kept, for show_units to rewrite. The remaining
  // fields have fixed units or none.
  QLabel *plunge_label = nullptr, *tolerance_label = nullptr, *gouge_label = nullptr;
  plunge_feed_ =
      AddField(form, "txt_plunge_feed", QStringLiteral("&Plunge feed:"),
               out.plunge_feed ? Number(*out.plunge_feed) : QString(),
               QStringLiteral("The feed of each pass's first move down from the clearance, in units "
                              "per minute, more than 0 and at most 32767 (not plain). Empty: the "
                              "Feed Rate."),
               &plunge_label);
  spindle_ =
      AddField(form, "txt_spindle", QStringLiteral("&Spindle speed (rpm):"),
               out.spindle_rpm ? QString::number(*out.spindle_rpm) : QString(),
               QStringLiteral("Start the spindle at this many revolutions per minute (M3) before the "
                              "first move and stop it (M5) at the end, a whole number from 1 to 1000000 "
                              "(not plain). Empty: no spindle words, the spindle is left to you."));
  dwell_ = AddField(form, "txt_dwell", QStringLiteral("D&well (s):"), Number(out.dwell_seconds),
                    QStringLiteral("Seconds to wait once the spindle is started, 0 to 3600 (not plain)."));
  tolerance_ =
      AddField(form, "txt_tolerance", QStringLiteral("Simplification &tolerance:"), Number(out.tolerance),
               QStringLiteral("Leave out points along a pass where a straight move stays no lower "
                              "than them and at most this much above: smaller files, at most this "
                              "much more material left. A length from 0 to 1; 0 keeps every point."),
               &tolerance_label);
  gouge_tolerance_ = AddField(
      form, "txt_gouge_tolerance", QStringLiteral("&Gouge tolerance:"), Number(setup.gouge_tolerance),
      QStringLiteral("The simulation after Post Out calls stock below the relief by more than this a "
                     "gouge and warns of it in the status bar. A length of 0 or more."),
      &gouge_label);
  sim_resolution_ = AddField(
      form, "txt_sim_resolution", QStringLiteral("Simulation res&olution:"),
      QString::number(setup.sim_resolution),
      QStringLiteral("Stock cells per grid step on each axis, a whole number from 2 to 16: more finds "
                     "narrower gouges and costs time and memory. Fewer are taken when the stock would "
                     "need more than 256 MiB."));
  accel_ =
      AddField(form, "txt_accel", QStringLiteral("&Acceleration (mm/s²):"), PerAxisText(setup.machine.accel),
               QStringLiteral("The machine's acceleration in mm/s², one value for every axis or three "
                              "(X,Y,Z), each above 0. The simulation's time estimate uses it."));
  max_rate_ = AddField(
      form, "txt_max_rate", QStringLiteral("&Maximum rate (mm/min):"), PerAxisText(setup.machine.max_rate),
      QStringLiteral("The machine's highest rate in mm/min, one value for every axis or three "
                     "(X,Y,Z), each above 0: no move runs faster, a rapid runs at it."));
  junction_ = AddField(form, "txt_junction", QStringLiteral("&Junction deviation (mm):"),
                       Number(setup.machine.junction_deviation),
                       QStringLiteral("The junction deviation in mm, above 0, that sets how fast the machine "
                                      "takes a corner between two moves; larger is faster."));
  rapid_rate_ = AddField(
      form, "txt_rapid_rate", QStringLiteral("&Rapid rate (mm/min):"), Number(setup.machine.rapid_rate),
      QStringLiteral("The rate of rapids in mm/min, above 0, for the time from length and feed "
                     "alone (the time with acceleration runs them at the maximum rate)."));
  // The lengths above are in the job's unit, which the captions follow.
  const auto show_units = [this, plunge_label, tolerance_label, gouge_label] {
    // The label pointers are captured by value because this runs again on later unit changes, when
    // the constructor's locals are gone. With "mm" chosen, the first caption becomes "Plunge feed
    // (mm/min):" with its P still the shortcut.
    const QString unit = units_->currentData().toString();
    plunge_label->setText(QStringLiteral("&Plunge feed (%1/min):").arg(unit));
    tolerance_label->setText(QStringLiteral("Simplification &tolerance (%1):").arg(unit));
    gouge_label->setText(QStringLiteral("&Gouge tolerance (%1):").arg(unit));
  };
  // Called once by hand: the unit was selected before the connection below existed, so no signal
  // sets the first captions.
  show_units();
  connect(units_, &QComboBox::currentIndexChanged, this, show_units);
  problem_ = AddProblemLabel(layout);
  AddButtons(this, layout);
}

// Reads the fields from top to bottom into a copy and returns at the first one refused, so one
// message shows at a time. The comparisons are the same as those in LoadMachineSetup().
std::optional<QString> OutputSettingsDialog::Read(MachineSetup& setup) const {
  MachineSetup read = setup;
  // The dereference relies on the combo box's data being names that DialectFromName() knows. An
  // item added to the box must be known there too; the same holds for the units.
  read.output.dialect = *DialectFromName(dialect_->currentData().toString().toStdString());
  read.output.units = *UnitsFromName(units_->currentData().toString().toStdString());
  double value = 0;
  // The copy still carries the feed accepted before, so it is cleared first: an emptied field has
  // to mean no plunge feed, not the old one.
  read.output.plunge_feed.reset();
  if (!plunge_feed_->text().trimmed().isEmpty()) {
    if (!ReadNumber(plunge_feed_->text(), value) || !(value > 0 && value <= kMostFeed))
      return QStringLiteral("The plunge feed needs a feed more than 0 and at most 32767, not ") +
             Quoted(plunge_feed_);
    read.output.plunge_feed = value;
  }
  read.output.spindle_rpm.reset();
  if (!spindle_->text().trimmed().isEmpty()) {
    bool ok = false;
    // Whole numbers only: "12000" is taken, while "1200.5" and "1e3" make toInt() fail.
    const int rpm = spindle_->text().trimmed().toInt(&ok);
    if (!ok || rpm < 1 || rpm > kMostSpindleRpm)
      return QStringLiteral(
                 "The spindle speed needs a whole number of revolutions per minute, 1 to 1000000, not ") +
             Quoted(spindle_);
    read.output.spindle_rpm = rpm;
  }
  // Unlike the two fields before it, this one may not be empty, as ReadNumber() refuses empty
  // text. No waiting is written as 0.
  if (!ReadNumber(dwell_->text(), value) || !(value >= 0 && value <= kMostDwellSeconds))
    return QStringLiteral("The dwell needs 0 to 3600 seconds, not ") + Quoted(dwell_);
  read.output.dwell_seconds = value;
  if (!ReadNumber(tolerance_->text(), value) || !(value >= 0 && value <= kMostTolerance))
    return QStringLiteral("The simplification tolerance needs a length of 0 to 1, not ") + Quoted(tolerance_);
  read.output.tolerance = value;
  if (!ReadNumber(gouge_tolerance_->text(), value) || !(value >= 0))
    return QStringLiteral("The gouge tolerance needs a length of 0 or more, not ") + Quoted(gouge_tolerance_);
  read.gouge_tolerance = value;
  bool whole = false;
  const int resolution = sim_resolution_->text().trimmed().toInt(&whole);
  if (!whole || resolution < kMinResolution || resolution > kMaxResolution)
    return QStringLiteral("The simulation resolution needs a whole number from 2 to 16, not ") +
           Quoted(sim_resolution_);
  read.sim_resolution = resolution;
  // This may write straight into read, which is still a private copy. One number sets all three
  // axes, so "500" over an earlier 500,500,200 also changes Z to 500.
  if (!ReadPerAxis(accel_->text(), read.machine.accel))
    return QStringLiteral("The acceleration needs one number or three (X,Y,Z), each above 0, not ") +
           Quoted(accel_);
  if (!ReadPerAxis(max_rate_->text(), read.machine.max_rate))
    return QStringLiteral("The maximum rate needs one number or three (X,Y,Z), each above 0, not ") +
           Quoted(max_rate_);
  if (!ReadNumber(junction_->text(), value) || !(value > 0))
    return QStringLiteral("The junction deviation needs a number above 0, not ") + Quoted(junction_);
  read.machine.junction_deviation = value;
  if (!ReadNumber(rapid_rate_->text(), value) || !(value > 0))
    return QStringLiteral("The rapid rate needs a number above 0, not ") + Quoted(rapid_rate_);
  read.machine.rapid_rate = value;
  // The one place where the caller's setup changes, after the last check.
  setup = read;
  return std::nullopt;
}

// Asks isHidden() and not isVisible(), because a label in a dialog that is not on screen is never
// visible, even with a message set. The answer is thus right before the dialog is shown as well.
QString OutputSettingsDialog::Problem() const { return problem_->isHidden() ? QString() : problem_->text(); }

// Closes the dialog with the Accepted result only if all fields were taken. Otherwise the base
// class is not called, and the user can correct the field.
void OutputSettingsDialog::accept() {
  if (AcceptRead(problem_, accepted_, [this](MachineSetup& setup) { return Read(setup); })) QDialog::accept();
}

namespace {

// The shapes as the combo box lists them, with --tool's names.
struct ShapeItem {
  ToolSetting::Shape shape;
  // Stored as the combo item's data, and the first part of the text that CutterDialog::Read()
  // hands to ParseToolSetting().
  const char* name;
  const char* caption;
};
// The combo box is filled in this order and its index is used to look up this table, so items may
// not be sorted or inserted in the box alone.
constexpr ShapeItem kShapes[] = {
    {ToolSetting::Shape::kBall, "ball", "Ball"},
    {ToolSetting::Shape::kFlat, "flat", "Flat end mill"},
    {ToolSetting::Shape::kBullNose, "bull", "Bull-nose"},
    {ToolSetting::Shape::kVBit, "vbit", "V-bit"},
    {ToolSetting::Shape::kTaperedBall, "taper", "Tapered ball-nose"},
};

// A size of 0 stands for one not given and shows as an empty field, which lets the placeholder
// appear.
QString SizeText(double value) { return value > 0 ? Number(value) : QString(); }

}  // namespace

// Fills the fields from cutter and keeps a copy in accepted_. units converts nothing: it only
// picks the wording of the empty stock allowance's placeholder.
CutterDialog::CutterDialog(const JobCutter& cutter, Units units, QWidget* parent)
    : QDialog(parent), accepted_(cutter) {
  setObjectName(QStringLiteral("cutter_dialog"));
  setWindowTitle(QStringLiteral("Cutter"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);

  shape_ = new QComboBox;
  shape_->setObjectName(QStringLiteral("cmb_shape"));
  for (const ShapeItem& item : kShapes)
    shape_->addItem(QLatin1String(item.caption), QLatin1String(item.name));
  // Finds the row of the current shape. Without a match the box would stay on its first item, the
  // ball.
  for (int k = 0; k < shape_->count(); ++k)
    if (kShapes[k].shape == cutter.tool.shape) shape_->setCurrentIndex(k);
  shape_->setToolTip(QStringLiteral(
      "The cutter's shape, as compensation and the simulation see it."));
  form->addRow(QStringLiteral("&Shape:"), shape_);

  const ToolSetting& tool = cutter.tool;
  diameter_ =
      AddField(form, "txt_tool_diameter", QStringLiteral("&Diameter (DIA):"), SizeText(tool.diameter),
               QStringLiteral("The cutting diameter, the widest the tool cuts, in the job's units. For "
                              "a ball it may be left empty: then the number in \"Cutter Dia.\" is the "
                              "ball's RADIUS, as jobs have always had it."));
  corner_ = AddField(
      form, "txt_tool_corner", QStringLiteral("&Corner radius (CORNER):"), SizeText(tool.corner_radius),
      QStringLiteral("Bull-nose: the radius of the rounded corner, more than 0 and at most half "
                     "the diameter."));
  angle_ =
      AddField(form, "txt_tool_angle", QStringLiteral("&Angle (ANGLE):"), SizeText(tool.angle),
               QStringLiteral("V-bit: the included angle between the two flanks, between 0 and 180 "
                              "degrees. Tapered ball-nose: the taper of each flank from the axis, between "
                              "0 and 90 degrees."),
               &angle_label_);
  tip_ = AddField(form, "txt_tool_tip", QStringLiteral("&Tip (TIP):"), SizeText(tool.tip),
                  QStringLiteral("V-bit: the diameter of the flat tip, empty or 0 for a pointed one. Tapered "
                                 "ball-nose: the radius of the ball at its tip."),
                  &tip_label_);
  precise_ = new QCheckBox(QStringLiteral("&Precise heights from 16-bit pictures"));
  precise_->setObjectName(QStringLiteral("chk_precise_heights"));
  precise_->setChecked(cutter.precise_heights);
  precise_->setToolTip(
      QStringLiteral("A picture with 16 bits a channel (PNG, TIFF) gives heights from all 65,536 levels "
                     "instead of 256. The picture is loaded again when this changes."));
  form->addRow(precise_);
  area_ = new QCheckBox(QStringLiteral("A&rea sampling"));
  area_->setObjectName(QStringLiteral("chk_area_sampling"));
  area_->setChecked(cutter.area_sampling);
  area_->setToolTip(
      QStringLiteral("Each grid point takes the mean colour of the pixels its cell covers instead of the one "
                     "pixel at its position: fewer cuts keep fine detail that point sampling loses in "
                     "speckle."));
  form->addRow(area_);
  transparent_ = new QComboBox;
  transparent_->setObjectName(QStringLiteral("cmb_transparent"));
  transparent_->addItem(QStringLiteral("as stored (most often black)"), QStringLiteral("stored"));
  transparent_->addItem(QStringLiteral("white"), QStringLiteral("white"));
  transparent_->addItem(QStringLiteral("black"), QStringLiteral("black"));
  transparent_->setCurrentIndex(
      transparent_->findData(QString::fromUtf8(TransparencyName(cutter.transparent).data())));
  transparent_->setToolTip(QStringLiteral(
      "How a picture with an alpha channel is taken where it is not fully opaque: at the colour stored "
      "under it, or laid over white or black paper, its edges blended. A logo on a transparent "
      "background laid over white leaves the background at the stock's top. The picture is loaded "
      "again when this changes."));
  // The label is made by hand so that it can carry the combo box's tool tip too, which a row added
  // with a plain string would not do.
  auto* transparent_label = new QLabel(QStringLiteral("Tra&nsparent pixels:"));
  transparent_label->setBuddy(transparent_);
  transparent_label->setToolTip(transparent_->toolTip());
  form->addRow(transparent_label, transparent_);
  zigzag_ = new QCheckBox(QStringLiteral("&Zig-zag finishing"));
  zigzag_->setObjectName(QStringLiteral("chk_zigzag"));
  zigzag_->setChecked(cutter.roughing.zigzag);
  zigzag_->setToolTip(QStringLiteral(
      "Each finishing pass runs the other way from the one before, and the cutter goes over to "
      "the next pass along the edge of the part as low as clears the relief, not up to the "
      "clearance."));
  form->addRow(zigzag_);

  // Roughing: a toolpath of its own, NAME-rough.nc beside NAME.nc.
  const RoughingJob& rough = cutter.roughing;
  roughing_ = new QGroupBox(QStringLiteral("Rou&ghing"));
  roughing_->setObjectName(QStringLiteral("grp_roughing"));
  // Unchecking a checkable group box disables the fields inside it but leaves their text, so the
  // roughing values come back when it is checked again.
  roughing_->setCheckable(true);
  roughing_->setChecked(rough.rough);
  roughing_->setToolTip(
      QStringLiteral("Also write a roughing toolpath, NAME-rough.nc beside NAME.nc (NAME-rough.ngc beside "
                     "NAME.ngc, and so on), with its line file: layers no deeper than the step-down clear "
                     "the stock down to the relief plus the stock allowance."));
  auto* rough_form = new QFormLayout(roughing_);
  rough_tool_ =
      AddField(rough_form, "txt_rough_tool", QStringLiteral("Roughing too&l:"),
               rough.tool ? QString::fromStdString(ToolSettingText(*rough.tool)) : QString(),
               QStringLiteral("The roughing cutter as ball:DIA, flat:DIA, bull:DIA:CORNER, "
                              "vbit:DIA:ANGLE[:TIP] or taper:TIP_RADIUS:ANGLE:DIA. Empty: a flat end "
                              "mill of the finishing cutter's diameter."));
  step_down_ =
      AddField(rough_form, "txt_step_down", QStringLiteral("Step-do&wn:"),
               rough.step_down ? Number(*rough.step_down) : QString(),
               QStringLiteral("The deepest a roughing layer cuts below the one before. Empty: half the "
                              "roughing tool's diameter."));
  stepover_ = AddField(rough_form, "txt_stepover", QStringLiteral("Step&over:"), Number(rough.stepover),
                       QStringLiteral("The distance between roughing lines as a share of the roughing tool's "
                                      "diameter, more than 0 and at most 1."));
  allowance_ = AddField(rough_form, "txt_stock_allowance", QStringLiteral("Stoc&k allowance:"),
                        rough.allowance ? Number(*rough.allowance) : QString(),
                        QStringLiteral("The material roughing leaves above the relief for the finishing cut. "
                                       "Empty: 0.01 inch (0.254 mm)."));
  // What an empty field stands for, shown in it.
  rough_tool_->setPlaceholderText(QStringLiteral("flat, same diameter"));
  step_down_->setPlaceholderText(QStringLiteral("half the tool's diameter"));
  // Both texts name the same length, 0.01 × 25.4 = 0.254, in the job's own unit.
  allowance_->setPlaceholderText(units == Units::kMm ? QStringLiteral("0.254 mm")
                                                     : QStringLiteral("0.01 inch"));
  layout->addWidget(roughing_);
  problem_ = AddProblemLabel(layout);
  AddButtons(this, layout);
  // Connected only now because adding the first item to an empty combo box already signals a
  // change of index, at a time when the fields that ShapeChanged() touches were still null. The
  // direct call after it sets the first state.
  connect(shape_, &QComboBox::currentIndexChanged, this, &CutterDialog::ShapeChanged);
  ShapeChanged();
}

// Fits the size fields to the chosen shape without clearing any. Text in a disabled field stays
// for a switch back to its shape, and Read() leaves out the sizes a shape does not use.
void CutterDialog::ShapeChanged() {
  const ToolSetting::Shape shape = kShapes[shape_->currentIndex()].shape;
  diameter_->setPlaceholderText(shape == ToolSetting::Shape::kBall ? QStringLiteral("from Cutter Dia.")
                                                                   : QString());
  corner_->setEnabled(shape == ToolSetting::Shape::kBullNose);
  angle_->setEnabled(shape == ToolSetting::Shape::kVBit || shape == ToolSetting::Shape::kTaperedBall);
  tip_->setEnabled(shape == ToolSetting::Shape::kVBit || shape == ToolSetting::Shape::kTaperedBall);
  tip_label_->setText(shape == ToolSetting::Shape::kTaperedBall ? QStringLiteral("&Tip radius (TIP_RADIUS):")
                                                                : QStringLiteral("&Tip (TIP):"));
  // An empty tip is a V-bit's point; a tapered ball-nose needs its radius.
  tip_->setPlaceholderText(shape == ToolSetting::Shape::kVBit ? QStringLiteral("0, pointed") : QString());
}

// Checks the tool first, then the roughing values, and returns the first problem. cutter is not
// written until everything has been taken.
std::optional<QString> CutterDialog::Read(JobCutter& cutter) const {
  // The fields make --tool's text, which is read by its own rules: the
  // window and the batch front end take and refuse the same tools.
  const ShapeItem& item = kShapes[shape_->currentIndex()];
  // An empty size becomes "0" so that the sizes after it keep their places: a bull-nose of 0.5
  // without a corner gives "bull:0.5:0", and the parser judges the 0.
  auto size = [](const QLineEdit* field) {
    const QString text = field->text().trimmed();
    return text.isEmpty() ? QStringLiteral("0") : text;
  };
  QString text = QLatin1String(item.name);
  switch (item.shape) {
    case ToolSetting::Shape::kBall:
      // With no diameter the text is just "ball", without a colon, so the parser can tell a size
      // left out from a size of 0.
      if (!diameter_->text().trimmed().isEmpty()) text += QLatin1Char(':') + size(diameter_);
      break;
    case ToolSetting::Shape::kFlat:
      text += QLatin1Char(':') + size(diameter_);
      break;
    case ToolSetting::Shape::kBullNose:
      text += QLatin1Char(':') + size(diameter_) + QLatin1Char(':') + size(corner_);
      break;
    case ToolSetting::Shape::kVBit:
      text += QLatin1Char(':') + size(diameter_) + QLatin1Char(':') + size(angle_);
      // The tip is an optional last part: 0.5 and 60 give "vbit:0.5:60", and a tip of 0.02 makes
      // that "vbit:0.5:60:0.02".
      if (!tip_->text().trimmed().isEmpty()) text += QLatin1Char(':') + size(tip_);
      break;
    case ToolSetting::Shape::kTaperedBall:
      // The order differs from the other shapes, with the tip radius first and the diameter last:
      // tip 0.03, angle 5 and diameter 0.25 give "taper:0.03:5:0.25".
      text += QLatin1Char(':') + size(tip_) + QLatin1Char(':') + size(angle_) + QLatin1Char(':') +
              size(diameter_);
      break;
  }
  std::string error;
  const std::optional<ToolSetting> tool = ParseToolSetting(text.toStdString(), error);
  if (!tool)
    return QStringLiteral("The %1 cannot be taken: %2")
        .arg(QString::fromLatin1(item.caption).toLower(), QString::fromStdString(error));
  // The roughing values by the readings tessary-batch's options use.
  RoughingJob rough = cutter.roughing;
  rough.zigzag = zigzag_->isChecked();
  // The group's check box sets this flag and nothing more. The fields below are read either way,
  // so their values are kept with roughing off, and a value that cannot be taken still holds the
  // dialog open.
  rough.rough = roughing_->isChecked();
  const QString rough_tool = rough_tool_->text().trimmed();
  if (rough_tool.isEmpty()) {
    // No tool of its own is stored as unset, not as a copy of the finishing cutter's size, so a
    // later change of that cutter is not tied to an old diameter.
    rough.tool.reset();
  } else {
    ToolSetting setting;
    // The text has to pass both parsers, and setting is filled by the second. Since || stops at
    // the first failure, error holds the message of the parser that refused.
    if (!ParseToolSetting(rough_tool.toStdString(), error) ||
        !ParseRoughTool(rough_tool.toStdString(), setting, error))
      return QStringLiteral("The roughing tool cannot be taken: %1").arg(QString::fromStdString(error));
    rough.tool = setting;
  }
  // Reads one optional number: empty text clears value and is no problem, while other text goes to
  // parse, whose message becomes part of the answer. On a refusal value keeps what it had.
  auto number = [&](const QLineEdit* field, const QString& caption, auto parse,
                    std::optional<double>& value) -> std::optional<QString> {
    const QString text = field->text().trimmed();
    if (text.isEmpty()) {
      value.reset();
      return std::nullopt;
    }
    double read = 0;
    if (!parse(text.toStdString(), read, error))
      return QStringLiteral("%1 needs %2, not '%3'").arg(caption, QString::fromStdString(error), text);
    value = read;
    return std::nullopt;
  };
  if (auto problem = number(step_down_, QStringLiteral("Step-down"), ParseStepDown, rough.step_down))
    return problem;
  // The stepover has no unset state in RoughingJob, but number() reports an empty field as unset.
  // It is read into this local first, so that empty text can be refused below before the plain
  // double is set.
  std::optional<double> stepover;
  if (auto problem = number(stepover_, QStringLiteral("Stepover"), ParseStepover, stepover)) return problem;
  if (!stepover) return QStringLiteral("Stepover needs a share more than 0 and at most 1, not ''");
  rough.stepover = *stepover;
  if (auto problem = number(allowance_, QStringLiteral("Stock allowance"), ParseAllowance, rough.allowance))
    return problem;
  // From here nothing can fail, so the caller's cutter changes as a whole or not at all.
  cutter.tool = *tool;
  cutter.precise_heights = precise_->isChecked();
  cutter.area_sampling = area_->isChecked();
  // A name that is not known, such as the empty one when no item is selected, falls back to the
  // colours as stored.
  cutter.transparent = TransparencyFromName(transparent_->currentData().toString().toStdString())
                           .value_or(Transparency::kStored);
  cutter.roughing = rough;
  return std::nullopt;
}

QString CutterDialog::Problem() const { return problem_->isHidden() ? QString() : problem_->text(); }

// Runs Read() on a copy of accepted_, so after a refusal Accepted() still returns the last cutter
// that was taken whole.
void CutterDialog::accept() {
  if (AcceptRead(problem_, accepted_, [this](JobCutter& cutter) { return Read(cutter); })) QDialog::accept();
}

}  // namespace tessary
