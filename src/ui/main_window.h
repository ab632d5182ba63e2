#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>
#include <string>

#include "model/job_settings.h"
#include "model/working_state.h"
#include "platform/job_fields.h"

class QCheckBox;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTimer;

namespace tessary {

class EventPass;
class FileDialog;
class MessageSink;
class TextOutput;
class PictureWindow;
class PreviewWindow;

// What the main window needs from the outside world.
struct Platform {
  MessageSink& messages;
  EventPass& events;
  FileDialog& dialog;
  TextOutput& output;
};

// The main window: every job field, the eight command buttons, the status
// bar; it owns the working state and the picture window.
class MainWindow final : public QWidget, public JobFields {
  Q_OBJECT

 public:
  explicit MainWindow(const Platform& platform);
  ~MainWindow() override;

  // The load handler: shows the picture window, then this window, lets the
  // pending events run, keeps PicMain as the picture surface and starts the
  // status timer.
  void Load();

  // Stores a copy of inpstr as the status text; the timer shows it.
  void StatText(const std::string& inpstr);

  // The fields as the operations read them.
  std::string BoundText(int index) const override;
  void SetBoundText(int index, const std::string& text) override;
  bool ColorChecked(int index) const override;
  bool FilterChecked(int index) const override;
  bool DirChecked(int index) const override;
  bool CutterCompChecked() const override;
  std::string PicName() const override;
  std::string OutFile() const override;
  void SetSizeLabels(const std::string& width, const std::string& height) override;

  const WorkingState& State() const { return state_; }
  // True while a command runs; clicks on the command buttons are ignored then.
  bool CommandRunning() const { return running_; }
  PictureWindow* picture_window() const { return picwin_.get(); }
  PreviewWindow* preview_window() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();  // main_window_layout.cpp

  // The click handlers.
  void cmd_browseimage_Click();
  void cmd_browseoutfile_Click();
  void cmd_normh_Click();
  void cmd_normW_Click();
  void Command1_Click();
  void Command2_Click();
  void Command3_Click();
  void Command4_Click();
  void Timer1_Timer();

  // Runs one command with the fields as they stand at its start; does
  // nothing while another command runs.
  template <typename Command>
  void RunCommand(Command&& command);
  void RenderPreview();
  void Unload();

  Platform platform_;
  WorkingState state_;
  bool running_ = false;
  bool close_pending_ = false;

  std::unique_ptr<PictureWindow> picwin_;
  QPointer<PreviewWindow> preview_;

  std::array<QLineEdit*, kFieldCount> txt_bound_{};
  std::array<QLabel*, kFieldCount> Label6_{};
  std::array<QCheckBox*, kColorBoxCount> chk_color_{};
  std::array<QCheckBox*, kFilterBoxCount> chk_filter_{};
  std::array<QCheckBox*, kDirBoxCount> chk_dir_{};
  std::array<QLabel*, 2> lbl_width_{};
  QCheckBox* chk_cuttercomp_ = nullptr;
  QLabel* lbl_picname_ = nullptr;
  QLabel* lbl_outfile_ = nullptr;
  QPushButton* cmd_browseimage_ = nullptr;
  QPushButton* cmd_browseoutfile_ = nullptr;
  QPushButton* cmd_normW_ = nullptr;
  QPushButton* cmd_normh_ = nullptr;
  QPushButton* Command1_ = nullptr;
  QPushButton* Command2_ = nullptr;
  QPushButton* Command3_ = nullptr;
  QPushButton* Command4_ = nullptr;
  QStatusBar* sbar_ = nullptr;
  QTimer* Timer1_ = nullptr;
};

}  // namespace tessary
