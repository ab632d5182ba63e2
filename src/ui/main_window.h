#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "model/field_values.h"
#include "model/job_settings.h"
#include "model/working_state.h"
#include "platform/job_fields.h"
#include "ui/job_runner.h"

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
class Progress;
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
//
// "Post Out" and "Preview Hmap" run as jobs on a worker thread, which owns
// the working state until the job has ended; the other commands run on
// the window thread. One command at a time: clicks on the command buttons
// are ignored while one runs.
class MainWindow final : public QWidget, public JobFields {
  Q_OBJECT

 public:
  explicit MainWindow(const Platform& platform);
  ~MainWindow() override;

  // Start-up: shows the picture window, then this window, lets the pending
  // events run, keeps the picture box as the picture surface and starts the
  // status timer.
  void Start();

  // Chooses the picture at path (its bytes, a full path) and loads it, as
  // picking it with the picture's browse button and pressing the load button
  // would. Nothing happens while a command runs.
  void OpenPicture(const std::string& path);

  // Stores a copy of text as the status text; the status timer shows it.
  void SetStatusText(const std::string& text);
  const std::string& StatusText() const { return status_text_; }

  // Asks the running job to stop; it leaves every existing file as it was
  // and says so. Nothing happens when no job runs.
  void RequestStop();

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

  // Only while no command runs: a job owns it meanwhile.
  const WorkingState& State() const { return state_; }
  // True while a command runs, on this thread or as a job.
  bool CommandRunning() const { return command_running_ || jobs_.Running(); }
  PictureWindow* picture_window() const { return picture_window_.get(); }
  PreviewWindow* preview_window() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // A job's work on the worker thread, with the fields as they stood when
  // it started.
  using Job = std::function<bool(const JobFields& fields, MessageSink& messages, Progress& progress)>;

  void BuildControls();  // main_window_layout.cpp

  // The click handlers.
  void OnBrowsePictureClicked();
  void OnBrowseOutFileClicked();
  void OnNormalizeHeightClicked();
  void OnNormalizeWidthClicked();
  void OnLoadClicked();
  void OnPostOutClicked();
  void OnPreviewClicked();
  void OnShowPictureClicked();
  // The status timer's tick.
  void RefreshStatusBar();

  // Runs one command here with the fields as they stand at its start.
  template <typename Command>
  void RunCommand(Command&& command);
  // Starts job on the worker with a copy of the fields; then, back on this
  // thread, runs then when the job completed.
  void StartJob(Job job, std::function<void()> then);
  void OnCommandEnded();
  FieldValues CopyFields() const;
  void RenderPreview();
  void Unload();

  Platform platform_;
  WorkingState state_;
  std::string status_text_;
  bool command_running_ = false;
  // Closing waits for the running command: a job may still have a message
  // to show, which needs this thread's event loop.
  bool close_when_ended_ = false;
  JobRunner jobs_;

  std::unique_ptr<PictureWindow> picture_window_;
  QPointer<PreviewWindow> preview_;

  std::array<QLineEdit*, kFieldCount> field_edits_{};
  std::array<QLabel*, kFieldCount> field_captions_{};
  std::array<QCheckBox*, kColorBoxCount> color_boxes_{};
  std::array<QCheckBox*, kFilterBoxCount> filter_boxes_{};
  std::array<QCheckBox*, kDirBoxCount> direction_boxes_{};
  std::array<QLabel*, 2> size_labels_{};  // width, height
  QCheckBox* cutter_comp_box_ = nullptr;
  QLabel* picture_label_ = nullptr;
  QLabel* out_file_label_ = nullptr;
  // The two names as the file system's bytes: a name that is not UTF-8
  // cannot come back whole from the label that shows it.
  std::string picture_path_, out_path_;
  QPushButton* browse_picture_button_ = nullptr;
  QPushButton* browse_out_file_button_ = nullptr;
  QPushButton* normalize_width_button_ = nullptr;
  QPushButton* normalize_height_button_ = nullptr;
  QPushButton* load_button_ = nullptr;
  QPushButton* post_out_button_ = nullptr;
  QPushButton* preview_button_ = nullptr;
  QPushButton* show_picture_button_ = nullptr;
  QStatusBar* status_bar_ = nullptr;
  QTimer* status_timer_ = nullptr;
};

}  // namespace tessary
