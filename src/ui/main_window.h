#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/field_values.h"
#include "model/job_file.h"
#include "model/job_settings.h"
#include "model/working_state.h"
#include "platform/job_fields.h"
#include "simulation/job_extras.h"
#include "simulation/job_simulation.h"
#include "ui/job_runner.h"
#include "ui/settings_dialogs.h"

class QAction;
class QCheckBox;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QMoveEvent;
class QProgressBar;
class QShortcut;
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
class StockViewWindow;

// The picture dialog's filters.
extern const char* const kPictureFilter;
// True for a name with the extension of a picture format that loads, in
// any case.
bool IsPictureName(const std::string& path);
// The filters of the dialog that chooses a G-code file to check, and the
// names it lists.
extern const char* const kGcodeFilter;
bool IsGcodeName(const std::string& path);
// A HEIC or AVIF photo's name, which no image plugin here reads.
bool IsHeifName(const std::string& path);
// True for a job file's name (.tessary, in any case).
bool IsJobName(const std::string& path);

// What the main window needs from the outside world.
struct Platform {
  MessageSink& messages;
  EventPass& events;
  FileDialog& dialog;
  TextOutput& output;
};

// The main window: a menu bar over the client area that holds every job
// field, the eight command buttons and the status bar; it owns the working
// state and the picture window.
//
// "Post Out" and "Preview Hmap" run as jobs on a worker thread, which owns
// the working state until the job has ended; the other commands run on
// the window thread. One command at a time: while one runs the fields,
// boxes and command buttons are disabled, and a job shows a progress bar
// and a Stop button in the status bar.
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
  // The file named on the command line: a job file (.tessary) is opened,
  // anything else chosen and loaded as a picture.
  void OpenGiven(const std::string& path);

  // Stores a copy of text as the status text; the status timer shows it.
  void SetStatusText(const std::string& text);
  const std::string& StatusText() const { return status_text_; }

  // Asks the running job to stop; it leaves every existing file as it was
  // and says so. Nothing happens when no job runs.
  void RequestStop();

  // What the status bar shows once a command has ended, until the next
  // status text: what the command did, or why it did not.
  const QString& Summary() const { return summary_; }

  // File > Open Picture: chooses a picture with the dialog and loads it.
  void OpenPictureChosen();
  // A job file (.tessary): fills the window from it and loads its picture;
  // a file that cannot be read is a message, and the window is unchanged.
  bool OpenJob(const std::string& path);
  // Writes every field, box and both names to path; false after a message.
  bool SaveJob(const std::string& path);
  const std::string& JobPath() const { return job_path_; }
  // Whether the fields, boxes or cutter differ from the job file in use
  // (the one last opened or saved); false while there is none. Closing
  // the window or opening another job then asks first.
  bool JobChanged() const;
  // What the user answers to the question (the question's whole text).
  enum class ChangedJobAnswer { kSave, kDiscard, kCancel };
  using ChangedJobQuestion = std::function<ChangedJobAnswer(const QString& question)>;
  // Asks with a box by default.
  void SetChangedJobQuestion(ChangedJobQuestion question) { changed_job_question_ = std::move(question); }
  // The last ten pictures and job files, newest first.
  QStringList RecentPictures() const;
  QStringList RecentJobs() const;
  // A dropped file: a picture is chosen and loaded, a job file opened, a
  // G-code file checked against the relief, anything else refused with a
  // message. For every window of the program.
  void OpenDroppedFile(const std::string& path);
  // The texts of Help > Keyboard Shortcuts (a line a key, a tab before
  // what it does) and Help > About Tessary; the box shows the first as a
  // table.
  QString ShortcutsText() const;
  QString ShortcutsTable() const;
  static QString AboutText();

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
  // The 3D view of the last simulated stock, once it has been asked for.
  QWidget* stock_view_window() const;
  QMenuBar* menu_bar() const { return menu_bar_; }
  // The area below the menu bar that holds the controls.
  QWidget* client() const { return client_; }

  // The machine's output settings (Machine > Output Settings…), kept
  // across runs; setting them saves them and refreshes the status bar.
  const MachineSetup& Machine() const { return machine_; }
  void SetMachine(const MachineSetup& setup);
  // The job's cutter and heights options (Machine > Cutter…), kept in job
  // files. A change of precise heights or of how transparent pixels are
  // taken loads the picture again: at once, or once control is back in
  // the event loop (load_later, for a dialog's signal).
  const JobCutter& Cutter() const { return cutter_; }
  void SetCutter(const JobCutter& cutter, bool load_later = false);
  // The simulation of the last Post Out, when there was one (a ball cutter,
  // not stopped): its report, its stock and the relief. Null otherwise, and
  // while a command runs. SimulationReady() says when a new one is here,
  // SimulationCleared() when the old one has gone.
  const JobSimulationResult* LastSimulation() const;
  // The status bar's finding of the last simulation (or why there was
  // none) and its gouge warning, empty when there is none.
  QString SimulationText() const;
  QString GougeText() const;

  // The dialog that job files are chosen with (ScriptedDialog in tests);
  // the window's own dialog keeps the picture and toolpath names.
  void SetJobDialog(FileDialog* dialog) { job_dialog_ = dialog; }
  // The dialog that File > Check G-code File… chooses with.
  void SetCheckDialog(FileDialog* dialog) { check_dialog_ = dialog; }

  // File > Check G-code File…: simulates the G-code file at path against
  // the job's relief, with the job's cutter, instead of posting, and shows
  // the finding as Post Out's simulation does. A file the simulation
  // cannot follow is refused with a message naming its line. False when no
  // check started (a command was running).
  bool CheckGcode(const std::string& path);

 signals:
  // A Post Out's simulation has ended; LastSimulation() holds it.
  void SimulationReady();
  // The last simulation is gone (a Post Out has started): a pointer from
  // LastSimulation() is no longer valid.
  void SimulationCleared();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // A job's work on the worker thread, with the fields as they stood when
  // it started.
  using Job = std::function<bool(const JobFields& fields, MessageSink& messages, Progress& progress)>;

  void BuildControls();  // main_window_layout.cpp
  void BuildMenus();     // main_window_menus.cpp
  void BuildStatusWidgets();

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
  void OnJobFraction(qint64 begun, qint64 total);
  // Disables the controls while a command runs; a job shows its progress
  // bar and Stop button.
  void SetBusy(bool busy, bool job);
  void SetSummary(const QString& text);
  FieldValues CopyFields() const;
  void FillFields(const FieldValues& fields);
  void RenderPreview();
  void Unload();
  // The warning colour and tooltip of a field whose text is not read whole.
  void MarkField(int index);
  void FocusFieldOf(const std::string& refusal);
  void PlacePictureWindow();
  QSize RoomBeside() const;
  // The job's cutter and how heights are taken, for the next load and job.
  void TakeCutter(const JobCutter& cutter);
  // The toolpath's name chosen: refused when it or its line file is the
  // picture. True when taken.
  bool TakeOutFile(std::string path);
  void SetPicturePath(const std::string& path);
  void SetOutPath(const std::string& path);
  void RememberRecent(const char* key, const std::string& path);
  void RefreshRecentMenus();
  void ShowInfo(const QString& name, const QString& title, const QString& text,
                Qt::TextFormat format = Qt::PlainText);
  void SaveJobAs();
  void SaveJobHere();
  void OpenJobChosen();
  void OpenOutputSettings();
  void OpenCutterDialog();
  void RefreshSettingsLabel();
  void ShowStockView();
  void ShowSimulation(const QString& finding, const QString& brief, const QString& report,
                      const QString& gouge);

  // Forwards the messages to the platform's and keeps the last one shown,
  // for the status bar.
  class RememberingMessages final : public MessageSink {
   public:
    explicit RememberingMessages(MessageSink& sink) : sink_(sink) {}
    void Show(const Message& message) override;
    std::function<void(const Message&)> before_show;  // called first, when set
    std::string last;
    std::string last_detail;  // the last message's detail

   private:
    MessageSink& sink_;
  };

  Platform platform_;
  RememberingMessages messages_;
  WorkingState state_;
  std::string status_text_;
  QString summary_;
  bool stop_requested_ = false;
  // The toolpath lines and bytes of the last post or check, counted by the job.
  long long posted_lines_ = -1, posted_bytes_ = -1;
  // Counts the lines and bytes of the file at path into the two above.
  void NoteFileSize(const std::string& path);
  bool checked_file_ = false;  // the stock is of a file checked, not posted
  bool posted_rough_ = false;  // the last Post Out wrote the roughing toolpath too
  QElapsedTimer stage_clock_;
  QElapsedTimer started_;  // since Start
  qint64 last_begun_ = -1;
  bool command_running_ = false;
  // Closing waits for the running command: a job may still have a message
  // to show, which needs this thread's event loop.
  bool close_when_ended_ = false;
  // The 3D view to show once the command has ended: asked for while it
  // ran, or open when it brought a new stock.
  bool view_when_ended_ = false;
  JobRunner jobs_;

  std::unique_ptr<PictureWindow> picture_window_;
  QPointer<PreviewWindow> preview_;
  QPointer<StockViewWindow> stock_view_;

  std::array<QLineEdit*, kFieldCount> field_edits_{};
  std::array<QLabel*, kFieldCount> field_captions_{};
  std::array<QCheckBox*, kColorBoxCount> color_boxes_{};
  std::array<QCheckBox*, kFilterBoxCount> filter_boxes_{};
  std::array<QCheckBox*, kDirBoxCount> direction_boxes_{};
  std::array<QLabel*, 2> size_labels_{};     // width, height
  std::array<bool, kFieldCount> dropped_{};  // a character beyond the limit was refused
  QCheckBox* cutter_comp_box_ = nullptr;
  QLabel* picture_label_ = nullptr;
  QLabel* out_file_label_ = nullptr;
  // The two names as the file system's bytes: a name that is not UTF-8
  // cannot come back whole from the label that shows it.
  std::string picture_path_, out_path_;
  // The picture file as it was when last loaded: the commands take the
  // picture as loaded, so a summary says when the file has changed since.
  struct FileStamp {
    long long size = 0, seconds = 0, nanoseconds = 0;
    unsigned long long inode = 0, device = 0;
    bool operator==(const FileStamp&) const = default;
  };
  static std::optional<FileStamp> StampOf(const std::string& path);
  std::optional<FileStamp> picture_stamp_;
  std::string stamped_path_;  // the file picture_stamp_ is of
  QString NotingPictureChange(const QString& summary) const;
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

  QMenuBar* menu_bar_ = nullptr;
  QWidget* client_ = nullptr;
  QProgressBar* progress_bar_ = nullptr;
  QPushButton* stop_button_ = nullptr;
  QShortcut* stop_key_ = nullptr;       // Escape, while a job runs
  QLabel* settings_label_ = nullptr;    // the machine's output settings, in brief
  QLabel* simulation_label_ = nullptr;  // the last simulation's finding, in brief
  QString simulation_text_, gouge_text_;
  MachineSetup machine_;
  JobCutter cutter_;
  // The last Post Out's simulation; the job fills next_simulation_, which
  // becomes the last one when it has ended.
  std::unique_ptr<JobSimulation> last_simulation_, next_simulation_;
  bool SimulateOnWorker(const JobFields& fields, const std::vector<float>& filtered, bool compensated,
                        const MachineSetup& machine, const ToolSetting& tool, MessageSink& messages,
                        Progress& progress, const PostExtras& extras = {}, const std::string& check_path = {});
  void CheckGcodeChosen();
  bool MakeExtrasOnWorker(const JobFields& fields, const std::vector<float>& filtered,
                          const MachineSetup& machine, const ToolSetting& tool, const RoughingJob& roughing,
                          MessageSink& messages, Progress& progress, JobExtras& extras);
  void ClearSimulation();
  void SimulateForView();
  bool previewed_ = false;  // a Preview Hmap since the last load, for the 3D view to simulate
  void PublishSimulation();
  QString next_finding_, next_brief_, next_report_, next_gouge_;
  QMenu* recent_pictures_menu_ = nullptr;
  QMenu* recent_jobs_menu_ = nullptr;
  QList<QAction*> command_actions_;  // disabled while a command runs
  QPointer<QWidget> focus_before_;
  std::string job_path_;
  std::string saved_job_text_;  // the job file's text as last opened or saved
  ChangedJobQuestion changed_job_question_;
  // Whether what was asked for may go ahead: no changes to lose, or the
  // user saved them (and the save worked) or left them. `before` ends the
  // question: "closing", "opening another job".
  bool MayLeaveJob(const char* before);
  FileDialog* job_dialog_ = nullptr;
  FileDialog* check_dialog_ = nullptr;
};

}  // namespace tessary
