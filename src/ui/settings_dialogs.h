#pragma once

// Machine > Output Settings… (the machine: kept across runs) and
// Machine > Cutter… (the job's tool and heights: kept in job files).

#include <QDialog>
#include <QString>
#include <optional>

#include "model/job_file.h"
#include "model/output_settings.h"
#include "simulation/motion_time.h"
#include "simulation/simulator.h"
#include "simulation/stock_report.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace tessary {

// What the window knows of the machine: how its toolpath is written, and
// what the simulation takes its time and gouges from.
struct MachineSetup {
  OutputSettings output;
  double gouge_tolerance = kDefaultGougeTolerance;
  int sim_resolution = kDefaultResolution;  // stock cells per grid step, asked for
  MachineSettings machine;
};

// The machine as kept in the user's settings (QSettings, "machine/...");
// an entry that is missing or cannot be read takes its default.
MachineSetup LoadMachineSetup();
void SaveMachineSetup(const MachineSetup& setup);

// The status bar's summary: "GRBL · inch · F15", the dialect, the units
// and the Feed Rate field's text.
QString MachineSummary(const MachineSetup& setup, const QString& feed_text);

// The output settings and the machine. Accepting checks every value as
// tessary-batch checks its options (the same ranges); a value out of range
// keeps the dialog open with a message naming it.
class OutputSettingsDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit OutputSettingsDialog(const MachineSetup& setup, QWidget* parent = nullptr);

  // The values as entered, or the message for the first one that cannot be
  // taken.
  std::optional<QString> Read(MachineSetup& setup) const;
  const MachineSetup& Accepted() const { return accepted_; }
  QString Problem() const;

  void accept() override;

 private:
  QComboBox* dialect_ = nullptr;
  QComboBox* units_ = nullptr;
  QLineEdit *plunge_feed_ = nullptr, *spindle_ = nullptr, *dwell_ = nullptr, *tolerance_ = nullptr;
  QLineEdit *gouge_tolerance_ = nullptr, *sim_resolution_ = nullptr, *accel_ = nullptr, *max_rate_ = nullptr;
  QLineEdit *junction_ = nullptr, *rapid_rate_ = nullptr;
  QLabel* problem_ = nullptr;
  MachineSetup accepted_;
};

// The cutter's shape and sizes, the two heights options, zig-zag
// finishing and the "Roughing" group. The sizes a shape does not use are
// disabled; accepting checks them as --tool does, and the roughing values
// as --rough-tool, --step-down, --stepover and --stock-allowance do.
class CutterDialog final : public QDialog {
  Q_OBJECT

 public:
  // units: the job's, which the empty stock allowance's default is in.
  explicit CutterDialog(const JobCutter& cutter, Units units = Units::kInch, QWidget* parent = nullptr);

  std::optional<QString> Read(JobCutter& cutter) const;
  const JobCutter& Accepted() const { return accepted_; }
  QString Problem() const;

  void accept() override;

 private:
  void ShapeChanged();

  QComboBox* shape_ = nullptr;
  QLineEdit *diameter_ = nullptr, *corner_ = nullptr, *angle_ = nullptr, *tip_ = nullptr;
  QLabel *angle_label_ = nullptr, *tip_label_ = nullptr;
  QCheckBox *precise_ = nullptr, *area_ = nullptr, *zigzag_ = nullptr;
  QComboBox* transparent_ = nullptr;
  QGroupBox* roughing_ = nullptr;  // checked: rough
  QLineEdit *rough_tool_ = nullptr, *step_down_ = nullptr, *stepover_ = nullptr, *allowance_ = nullptr;
  QLabel* problem_ = nullptr;
  JobCutter accepted_;
};

}  // namespace tessary
