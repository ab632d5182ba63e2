#include "ui/main_window.h"

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "heightmap/build_heightmap.h"
#include "image/load_image.h"
#include "model/job_file.h"
#include "model/message_catalogue.h"
#include "model/normalize.h"
#include "model/pipeline.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "posting/post_out.h"
#include "preview/render_preview.h"
#include "simulation/job_extras.h"
#include "simulation/stock_report.h"
#include "ui/picture_window.h"
#include "ui/preview_window.h"
#include "ui/status_progress.h"
#include "ui/stock_view_of.h"
#include "ui/stock_view_window.h"

namespace tessary {
namespace {

constexpr const char* kOutFileFilter = "NC files (*.nc)|*.nc|All Files (*.*)|*.*";
// Pixels between this window and the picture window beside it, and the
// least room beside it worth fitting a large picture into.
constexpr int kBesideGap = 8;
constexpr int kLeastRoomBeside = 240;
// The most points of the toolpath the 3D view draws (12 bytes each).
constexpr std::size_t kOutlinePoints = std::size_t{1} << 18;

QString Text(const std::string& text) { return QString::fromStdString(text); }
QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
// A name in the file system's bytes, as the window shows it.
QString PathText(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

std::string LowerExtension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot + 1);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension;
}

// The same file: the same name, or the same file system entry.
bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  if (a == b) return true;
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// 44710 as "44,710".
QString Grouped(long long value) {
  QString digits = QString::number(value);
  for (qsizetype at = digits.size() - 3; at > (value < 0 ? 1 : 0); at -= 3)
    digits.insert(at, QLatin1Char(','));
  return digits;
}

QString BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return PathText(slash == std::string::npos ? path : path.substr(slash + 1));
}

// The lines of a regular file, or -1 when it cannot be read as one.
long long CountLines(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return -1;
  long long lines = 0;
  char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    lines += std::count(buffer, buffer + got, '\n');
  std::fclose(file);
  return lines;
}

// The size of a regular file, or -1.
long long RegularFileBytes(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : -1;
}

// 75 s as "1:15".
QString Duration(qint64 seconds) {
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// A stop asked for after the heightmap was built ends the job before its
// last stage, as the stages themselves do, with the same message.
bool StoppedBetweenStages(const Progress& progress, MessageSink& messages) {
  if (!progress.StopRequested()) return false;
  messages.Show(kStoppedMessage);
  return true;
}

// Passes the messages on (when given a sink) and notes the last one and
// whether one was a warning: compensation skipped is a warning.
class NotingMessages final : public MessageSink {
 public:
  NotingMessages() = default;
  explicit NotingMessages(MessageSink& sink) : sink_(&sink) {}
  void Show(const Message& message) override {
    warned |= message.severity == Severity::kWarning;
    last = message.text;
    if (sink_) sink_->Show(message);
  }
  bool warned = false;
  std::string last;

 private:
  MessageSink* sink_ = nullptr;
};

// The fields as they stood when a command on the window thread began. The
// load lets window events run, and nothing typed meanwhile may change what
// it reads; what the command writes goes to the window as well.
class HeldFields final : public JobFields {
 public:
  HeldFields(JobFields& window, FieldValues held) : window_(window), held_(std::move(held)) {}

  std::string BoundText(int index) const override { return held_.BoundText(index); }
  void SetBoundText(int index, const std::string& text) override {
    held_.SetBoundText(index, text);
    window_.SetBoundText(index, text);
  }
  bool ColorChecked(int index) const override { return held_.ColorChecked(index); }
  bool FilterChecked(int index) const override { return held_.FilterChecked(index); }
  bool DirChecked(int index) const override { return held_.DirChecked(index); }
  bool CutterCompChecked() const override { return held_.CutterCompChecked(); }
  std::string PicName() const override { return held_.PicName(); }
  std::string OutFile() const override { return held_.OutFile(); }
  void SetSizeLabels(const std::string& width, const std::string& height) override {
    window_.SetSizeLabels(width, height);
  }

 private:
  JobFields& window_;
  FieldValues held_;
};

}  // namespace

void MainWindow::NoteFileSize(const std::string& path) {
  posted_lines_ = CountLines(path);
  posted_bytes_ = RegularFileBytes(path);
}

// Every format that loads first, matched in any case, then the older two.
const char* const kPictureFilter =
    "Pictures (*.jpg *.jpeg *.bmp *.png *.gif *.tif *.tiff *.webp)"
    "|*.jpg *.jpeg *.bmp *.png *.gif *.tif *.tiff *.webp"
    "|Jpeg Files (*.jpg)|*.jpg|Bitmaps (*.bmp)|*.bmp|All Files (*.*)|*.*";

namespace {
bool HasExtensionOf(const std::string& path, std::initializer_list<const char*> known) {
  const std::string extension = LowerExtension(path);
  return std::any_of(known.begin(), known.end(), [&](const char* one) { return extension == one; });
}
}  // namespace

bool IsPictureName(const std::string& path) {
  return HasExtensionOf(path, {"jpg", "jpeg", "bmp", "png", "gif", "tif", "tiff", "webp"});
}

const char* const kGcodeFilter =
    "G-code files (*.nc *.ngc *.gcode *.gc *.tap *.cnc)|*.nc *.ngc *.gcode *.gc *.tap *.cnc|"
    "All Files (*.*)|*.*";

bool IsGcodeName(const std::string& path) {
  return HasExtensionOf(path, {"nc", "ngc", "gcode", "gc", "tap", "cnc"});
}

bool IsHeifName(const std::string& path) { return HasExtensionOf(path, {"heic", "heif", "avif"}); }

bool IsJobName(const std::string& path) { return LowerExtension(path) == kJobFileExtension; }

void MainWindow::RememberingMessages::Show(const Message& message) {
  if (before_show) before_show(message);
  last = message.text;
  last_detail = message.detail;
  sink_.Show(message);
}

MainWindow::MainWindow(const Platform& platform)
    : platform_(platform), messages_(platform.messages), jobs_(messages_) {
  BuildControls();
  BuildStatusWidgets();
  BuildMenus();
  picture_window_ = std::make_unique<PictureWindow>([this](const std::string& text) { SetStatusText(text); });
  picture_window_->zoom_area().SetRoomLimit([this] { return RoomBeside(); });
  picture_window_->SetDropHandler([this](const std::string& path) { OpenDroppedFile(path); });
  connect(&jobs_, &JobRunner::Progressed, this,
          [this](const QString& text) { SetStatusText(text.toStdString()); });
  connect(&jobs_, &JobRunner::Staged, this, [this](const QString& name) { SetSummary(name); });
  // Once "posting complete" is up the files are written and nothing is left
  // to stop: the status bar says so, not the post's progress and Stop.
  messages_.before_show = [this](const Message& message) {
    if (!jobs_.Running() || message.text != kPostingCompleteMessage.text) return;
    progress_bar_->hide();
    stop_button_->hide();
    stop_key_->setEnabled(false);
    SetSummary(Text(message.text));
  };
  connect(&jobs_, &JobRunner::Fraction, this, &MainWindow::OnJobFraction);
  connect(&jobs_, &JobRunner::Finished, this, &MainWindow::OnCommandEnded);
  for (int i = 0; i < kFieldCount; ++i) {
    QLineEdit* field = field_edits_[i];
    connect(field, &QLineEdit::textChanged, this, [this, i] { MarkField(i); });
    connect(field, &QLineEdit::textEdited, this, [this, i] {
      dropped_[i] = false;
      MarkField(i);
    });
    connect(field, &QLineEdit::inputRejected, this, [this, i] {
      if (field_edits_[i]->text().size() < field_edits_[i]->maxLength()) return;
      dropped_[i] = true;
      MarkField(i);
    });
  }
  for (QPushButton* button : client_->findChildren<QPushButton*>()) button->installEventFilter(this);
  menu_bar_->installEventFilter(this);
  setAcceptDrops(true);
  machine_ = LoadMachineSetup();
  connect(field_edits_[kFeedRate], &QLineEdit::textChanged, this, &MainWindow::RefreshSettingsLabel);
  RefreshSettingsLabel();
}

MainWindow::~MainWindow() {
  jobs_.Abandon();
  Unload();
}

void MainWindow::Start() {
  picture_window_->show();
  show();
  raise();
  activateWindow();
  platform_.events.Run();
  started_.start();
  PlacePictureWindow();
  state_.Surface = &picture_window_->picture_box();
  status_timer_->start();
}

PreviewWindow* MainWindow::preview_window() const { return preview_.data(); }
QWidget* MainWindow::stock_view_window() const { return stock_view_.data(); }

void MainWindow::SetStatusText(const std::string& text) {
  status_text_ = text;
  summary_.clear();
}

std::optional<MainWindow::FileStamp> MainWindow::StampOf(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileStamp{static_cast<long long>(info.st_size), static_cast<long long>(info.st_mtim.tv_sec),
                   static_cast<long long>(info.st_mtim.tv_nsec), static_cast<unsigned long long>(info.st_ino),
                   static_cast<unsigned long long>(info.st_dev)};
}

// A command's summary, after a word that the picture file has changed
// since it was loaded: the command took the picture as loaded.
QString MainWindow::NotingPictureChange(const QString& summary) const {
  if (!picture_stamp_) return summary;
  const std::optional<FileStamp> now = StampOf(stamped_path_);
  if (!now || now == picture_stamp_) return summary;  // gone: nothing newer to take
  return QStringLiteral("%1 has changed since it was loaded: Load image and Matrix takes the new one. %2")
      .arg(BaseName(stamped_path_), summary);
}

void MainWindow::SetSummary(const QString& text) {
  summary_ = text;
  RefreshStatusBar();
}

void MainWindow::RequestStop() {
  if (!jobs_.Running()) return;
  stop_requested_ = true;
  jobs_.RequestStop();
  stop_button_->setEnabled(false);
}

// A mark, never a change of the reading: the text is read by the one rule
// whatever the mark says.
void MainWindow::MarkField(int index) {
  QLineEdit* field = field_edits_[index];
  const std::string text = field->text().toStdString();
  const bool misread = !ReadsWhole(text) || dropped_[index];
  const QString tip = Text(FieldEntryOf(FieldGroup::kBound, index).tooltip);
  field->setProperty("misread", misread);
  if (!misread) {
    field->setPalette(QPalette());
    field->setToolTip(tip);
    return;
  }
  QPalette warning = field->palette();
  warning.setColor(QPalette::Base, QColor(0xff, 0xe0, 0x8a));
  field->setPalette(warning);
  // The value itself, in the fewest digits that read back as it.
  QString note = QStringLiteral("read as ") + QString::fromStdString(ReadingOf(text));
  if (dropped_[index]) note = QStringLiteral("a character beyond the eighth was dropped: ") + note;
  field->setToolTip(note + QStringLiteral("\n") + tip);
}

std::string MainWindow::BoundText(int index) const { return field_edits_[index]->text().toStdString(); }
// The user types at most eight characters, but a written coordinate such as
// "-1234.567" can be longer; a field holds it whole rather than cut to a
// different number. The limit comes back once an edit brings the text within it.
void MainWindow::SetBoundText(int index, const std::string& text) {
  QLineEdit* field = field_edits_[index];
  const QString value = Text(text);
  field->setMaxLength(std::max<int>(kMaxFieldLength, static_cast<int>(value.size())));
  field->setText(value);
}
bool MainWindow::ColorChecked(int index) const { return color_boxes_[index]->isChecked(); }
bool MainWindow::FilterChecked(int index) const { return filter_boxes_[index]->isChecked(); }
bool MainWindow::DirChecked(int index) const { return direction_boxes_[index]->isChecked(); }
bool MainWindow::CutterCompChecked() const { return cutter_comp_box_->isChecked(); }
std::string MainWindow::PicName() const { return picture_path_; }
std::string MainWindow::OutFile() const { return out_path_; }
void MainWindow::SetSizeLabels(const std::string& width, const std::string& height) {
  size_labels_[0]->setText(Text(width));
  size_labels_[1]->setText(Text(height));
}

void MainWindow::SetPicturePath(const std::string& path) {
  picture_path_ = path;
  picture_label_->setText(PathText(path));
  // Chosen, not yet loaded: the sizes shown would be the old picture's.
  SetSizeLabels({}, {});
  QFont font = picture_label_->font();
  font.setItalic(true);
  picture_label_->setFont(font);
  picture_label_->setToolTip(QStringLiteral("Not loaded yet: \"Load image and Matrix\" loads it"));
}

void MainWindow::SetOutPath(const std::string& path) {
  out_path_ = path;
  out_file_label_->setText(PathText(path));
  out_file_label_->setToolTip(PathText(path));
}

void MainWindow::FillFields(const FieldValues& fields) {
  for (int i = 0; i < kFieldCount; ++i) {
    dropped_[i] = false;
    SetBoundText(i, fields.bound[i]);
  }
  for (int i = 0; i < kColorBoxCount; ++i) color_boxes_[i]->setChecked(fields.color[i]);
  for (int i = 0; i < kFilterBoxCount; ++i) filter_boxes_[i]->setChecked(fields.filter[i]);
  for (int i = 0; i < kDirBoxCount; ++i) direction_boxes_[i]->setChecked(fields.dir[i]);
  cutter_comp_box_->setChecked(fields.cutter_comp);
  SetOutPath(fields.out_file);
}

FieldValues MainWindow::CopyFields() const {
  FieldValues fields;
  for (int i = 0; i < kFieldCount; ++i) fields.bound[i] = BoundText(i);
  for (int i = 0; i < kColorBoxCount; ++i) fields.color[i] = ColorChecked(i);
  for (int i = 0; i < kFilterBoxCount; ++i) fields.filter[i] = FilterChecked(i);
  for (int i = 0; i < kDirBoxCount; ++i) fields.dir[i] = DirChecked(i);
  fields.cutter_comp = CutterCompChecked();
  fields.pic_name = PicName();
  fields.out_file = OutFile();
  return fields;
}

template <typename Command>
void MainWindow::RunCommand(Command&& command) {
  if (CommandRunning()) return;
  command_running_ = true;
  HeldFields fields(*this, CopyFields());
  RunReportingErrors(messages_, [&] {
    command(fields);
    return true;
  });
  command_running_ = false;
  OnCommandEnded();
}

void MainWindow::StartJob(Job job, std::function<void()> then) {
  if (CommandRunning()) return;
  stop_requested_ = false;
  messages_.last.clear();
  SetBusy(true, true);
  jobs_.Start([job = std::move(job), fields = CopyFields()](
                  MessageSink& messages, Progress& progress) { return job(fields, messages, progress); },
              [this, then = std::move(then)](bool completed) {
                SetBusy(false, true);
                if (stop_requested_)
                  SetSummary(QStringLiteral("Stopped: every file is as it was"));
                else if (!completed && !messages_.last.empty())
                  SetSummary(Text(messages_.last));
                if (completed && then) then();
              });
}

void MainWindow::SetBusy(bool busy, bool job) {
  if (busy) focus_before_ = QApplication::focusWidget();
  for (QWidget* frame : client_->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
    frame->setEnabled(!busy);
  for (QAction* action : command_actions_) action->setEnabled(!busy);
  if (job) {
    progress_bar_->setRange(0, 0);  // busy until the first report
    progress_bar_->setFormat(QString());
    progress_bar_->setVisible(busy);
    stop_button_->setEnabled(busy);
    stop_button_->setVisible(busy);
    stop_key_->setEnabled(busy);
    last_begun_ = -1;
  }
  if (!busy && focus_before_) {
    focus_before_->setFocus();
    focus_before_.clear();
  }
}

void MainWindow::OnJobFraction(qint64 begun, qint64 total) {
  if (!jobs_.Running() || total <= 0) return;
  // A stage starts again from nought: its clock starts anew.
  if (last_begun_ < 0 || begun < last_begun_) stage_clock_.start();
  last_begun_ = begun;
  if (begun >= total) {
    progress_bar_->setRange(0, 0);  // what follows reports nothing
    progress_bar_->setFormat(QString());
    return;
  }
  progress_bar_->setRange(0, 1000);
  progress_bar_->setValue(static_cast<int>(begun * 1000 / total));
  const qint64 elapsed = stage_clock_.elapsed();
  QString format = QStringLiteral("%p%");
  if (begun > 0 && elapsed > 500) {
    const qint64 left = (elapsed * (total - begun) / begun + 999) / 1000;
    format += QStringLiteral(", %1 left").arg(Duration(left));
  }
  progress_bar_->setFormat(format);
}

void MainWindow::OnCommandEnded() {
  if (close_when_ended_) {
    close_when_ended_ = view_when_ended_ = false;
    close();
    return;
  }
  // The recent lists open again (an empty one stays shut) once no command
  // runs: a job's SetBusy(false) comes while it still winds down.
  RefreshRecentMenus();
  // Not after a stop: the user wants the work to end, not a simulation of
  // the job stopped to start.
  if (view_when_ended_) {
    view_when_ended_ = false;
    if (!stop_requested_) ShowStockView();
  }
}

void MainWindow::OnBrowsePictureClicked() {
  RunCommand([this](JobFields&) {
    platform_.dialog.SetFilter(kPictureFilter);
    if (platform_.dialog.ShowOpen()) SetPicturePath(platform_.dialog.FileName());
  });
}

void MainWindow::OpenPictureChosen() {
  if (CommandRunning()) return;
  bool chosen = false;
  RunCommand([&](JobFields&) {
    platform_.dialog.SetFilter(kPictureFilter);
    chosen = platform_.dialog.ShowOpen();
    if (chosen) SetPicturePath(platform_.dialog.FileName());
  });
  if (chosen) OnLoadClicked();
}

bool MainWindow::TakeOutFile(std::string path) {
  // A name typed without an extension is a toolpath's.
  if (LowerExtension(path).empty()) path += ".nc";
  if (SameFile(path, picture_path_) || SameFile(path + ".cdl", picture_path_)) {
    messages_.Show(ToolpathOverPictureMessage(picture_path_));
    return false;
  }
  SetOutPath(path);
  return true;
}

void MainWindow::OnBrowseOutFileClicked() {
  RunCommand([this](JobFields&) {
    platform_.dialog.SetFilter(kOutFileFilter);
    // Starting at a picture's name, the dialog offers the toolpath's name
    // beside it: the picture's with .nc in its place.
    const std::string kept = platform_.dialog.FileName();
    if (IsPictureName(kept) || SameFile(kept, picture_path_)) {
      const std::size_t dot = kept.rfind('.');
      platform_.dialog.SetFileName(kept.substr(0, dot) + ".nc");
    }
    if (platform_.dialog.ShowSave() && TakeOutFile(platform_.dialog.FileName()))
      platform_.dialog.SetFileName(out_path_);
  });
}

void MainWindow::OpenPicture(const std::string& path) {
  if (CommandRunning()) return;
  RunCommand([this, &path](JobFields&) {
    platform_.dialog.SetFileName(path);
    SetPicturePath(path);
  });
  OnLoadClicked();
}

void MainWindow::OnNormalizeHeightClicked() {
  RunCommand([this](JobFields& fields) { NormalizeHeight(state_, fields, messages_); });
}

void MainWindow::OnNormalizeWidthClicked() {
  RunCommand([this](JobFields& fields) { NormalizeWidth(state_, fields, messages_); });
}

// The load draws on the picture box, so it stays on this thread.
void MainWindow::OnLoadClicked() {
  if (CommandRunning()) return;
  previewed_ = false;  // a new picture: no heights to simulate yet
  SetBusy(true, false);
  // Before the load: a file changed while it loads counts as changed since.
  const std::optional<FileStamp> stamp = StampOf(picture_path_);
  picture_stamp_.reset();
  messages_.last.clear();
  RunCommand([this](JobFields& fields) {
    // The sizes shown are the loaded picture's or none.
    SetSizeLabels({}, {});
    if (state_.Surface) LoadImage(state_, fields, *state_.Surface, messages_, platform_.events);
  });
  SetBusy(false, false);
  if (state_.ImageLoaded && !picture_path_.empty()) {
    picture_stamp_ = stamp;
    stamped_path_ = picture_path_;
    picture_label_->setFont(QFont());
    picture_label_->setToolTip(PathText(picture_path_));
    RememberRecent("recent/pictures", picture_path_);
    QString summary = QStringLiteral("Loaded %1, %2 x %3 pixels")
                          .arg(BaseName(picture_path_))
                          .arg(state_.ImageWidth)
                          .arg(state_.ImageHeight);
    // Taken at their stored colour, transparent pixels are most often
    // black, cut to the full depth: say where the other choice is.
    if (state_.Surface && state_.Surface->HasTransparentPixels() &&
        state_.TransparentAs == Transparency::kStored)
      summary += QStringLiteral(", transparent pixels at their stored colour (Machine > Cutter…)");
    // And a picture of 16 bits a channel gives 256 heights unless asked.
    if (state_.Surface && state_.Surface->HasDeepColors() && !state_.PreciseHeights)
      summary += QStringLiteral(", its 16 bits a channel taken as 8 (Machine > Cutter…: Precise heights)");
    SetSummary(summary);
  } else {
    SetSizeLabels({}, {});
    // With the cause, when the load could tell it.
    if (!messages_.last.empty())
      SetSummary(messages_.last_detail.empty()
                     ? Text(messages_.last)
                     : Text(messages_.last) + QLatin1Char(' ') + Text(messages_.last_detail));
  }
}

void MainWindow::OnPostOutClicked() {
  if (CommandRunning()) return;
  // What can be refused without the heights is refused now, not after the
  // long work: a picture loaded, then the posting's own checks, in their
  // order, and the toolpath kept off the picture.
  if (state_.ImageLoaded) {
    const FieldValues fields = CopyFields();
    messages_.last.clear();
    bool refused = !CheckPostFields(fields, messages_, machine_.output);
    const std::string rough = cutter_.roughing.rough ? RoughPathFor(out_path_) : std::string();
    if (!refused &&
        (SameFile(out_path_, picture_path_) || SameFile(out_path_ + ".cdl", picture_path_) ||
         (!rough.empty() && (SameFile(rough, picture_path_) || SameFile(rough + ".cdl", picture_path_))))) {
      messages_.Show(ToolpathOverPictureMessage(picture_path_));
      refused = true;
    }
    if (refused) {
      SetSummary(Text(messages_.last));
      FocusFieldOf(messages_.last);
      return;
    }
  }
  posted_lines_ = posted_bytes_ = -1;
  posted_rough_ = false;
  checked_file_ = false;
  ClearSimulation();
  StartJob(
      [this, machine = machine_, tool = cutter_.tool, roughing = cutter_.roughing](
          const JobFields& fields, MessageSink& messages, Progress& progress) {
        // The simulation needs the relief the filters left.
        std::vector<float> filtered;
        NotingMessages noted(messages);
        if (BuildHeightmap(state_, fields, noted, progress, &filtered) != BuildResult::kBuilt)
          return false;
        const bool compensated = fields.CutterCompChecked() && !noted.warned;
        JobExtras extras;
        if (!MakeExtrasOnWorker(fields, filtered, machine, tool, roughing, messages, progress, extras))
          return false;
        // Before the post, as the batch front end does it, so that a stop
        // leaves every file as it was.
        if (!SimulateOnWorker(fields, filtered, compensated, machine, tool, messages, progress,
                              extras.extras))
          return false;
        // Named, so that the simulation's name does not stay up while the
        // files are written and "posting complete" waits.
        if (auto* status = dynamic_cast<StatusProgress*>(&progress))
          status->BeginStage("Writing the toolpath…");
        if (!PostOut(state_, fields, messages, platform_.output, progress, {}, std::nullopt, machine.output,
                     extras.extras))
          return false;
        NoteFileSize(fields.OutFile());
        posted_rough_ = extras.extras.roughing != nullptr;
        return true;
      },
      [this] {
        QString summary = QStringLiteral("Posted ");
        if (posted_lines_ >= 0)
          summary += Grouped(posted_lines_) + QStringLiteral(" lines to ");
        else
          summary += QStringLiteral("to ");
        summary += BaseName(out_path_) + QStringLiteral(" and ") + BaseName(out_path_ + ".cdl");
        if (posted_rough_) {
          const std::string rough = RoughPathFor(out_path_);
          summary += QStringLiteral(", roughing to ") + BaseName(rough) + QStringLiteral(" and ") +
                     BaseName(rough + ".cdl");
        }
        SetSummary(NotingPictureChange(summary));
        PublishSimulation();
      });
}

void MainWindow::CheckGcodeChosen() {
  if (CommandRunning()) return;
  FileDialog& dialog = check_dialog_ ? *check_dialog_ : platform_.dialog;
  dialog.SetFilter(kGcodeFilter);
  if (dialog.ShowOpen()) CheckGcode(dialog.FileName());
}

bool MainWindow::CheckGcode(const std::string& path) {
  if (CommandRunning()) return false;
  // Nothing is posted: the 3D view's report names the file checked.
  posted_lines_ = posted_bytes_ = -1;
  checked_file_ = true;
  ClearSimulation();
  // The job's own roughing toolpath is checked with the roughing tool.
  const bool roughing =
      cutter_.roughing.rough && !out_path_.empty() && SameFile(path, RoughPathFor(out_path_));
  StartJob(
      [this, machine = machine_, tool = cutter_.tool,
       rough = roughing ? std::optional(cutter_.roughing) : std::nullopt,
       path](const JobFields& fields, MessageSink& messages, Progress& progress) {
        // A file that cannot be followed is refused before the long work.
        if (const auto refusal = GcodeFileRefusal(path, std::string(UnitsName(machine.output.units)))) {
          messages.Show(*refusal);
          return false;
        }
        std::vector<float> filtered;
        NotingMessages noted(messages);
        if (BuildHeightmap(state_, fields, noted, progress, &filtered) != BuildResult::kBuilt) return false;
        const ToolSetting checked = rough ? RoughingTool(*rough, tool, fields) : tool;
        if (!SimulateOnWorker(fields, filtered, fields.CutterCompChecked() && !noted.warned, machine, checked,
                              messages, progress, {}, path))
          return false;
        // Its lines as the check read them (the file is not read again for
        // them), and its size when it is a regular file, not a pipe.
        if (next_simulation_) {
          posted_lines_ = next_simulation_->CheckedLines();
          posted_bytes_ = RegularFileBytes(path);
        }
        return true;
      },
      [this, path, roughing] {
        QString checked = QStringLiteral("Checked %1 against the relief").arg(BaseName(path));
        if (roughing) checked += QStringLiteral(", as the roughing toolpath with the roughing tool");
        SetSummary(NotingPictureChange(next_simulation_ ? checked : next_finding_));
        PublishSimulation();
      });
  return true;
}

// Runs on the worker: the zig-zag links and the roughing toolpath the
// job's settings ask for. Fields the post refuses build nothing (the post
// tells); false after the roughing's own refusal, which messages shows.
bool MainWindow::MakeExtrasOnWorker(const JobFields& fields, const std::vector<float>& filtered,
                                    const MachineSetup& machine, const ToolSetting& tool,
                                    const RoughingJob& roughing, MessageSink& messages, Progress& progress,
                                    JobExtras& extras) {
  if (!roughing.zigzag && !roughing.rough) return true;
  NotingMessages quiet;
  if (!CheckPostingFields(fields, quiet)) return true;
  if (roughing.zigzag) MakeZigzag(state_, filtered, fields, tool, extras);
  return !roughing.rough || MakeRoughing(state_, filtered, fields, tool, roughing, machine.output.units,
                                         messages, progress, extras);
}

// Runs on the worker: simulates the job's moves into next_simulation_ and
// the finding's texts. A refusal of the simulation is the status bar's to
// tell, and the command goes on; false only when the job was stopped.
bool MainWindow::SimulateOnWorker(const JobFields& fields, const std::vector<float>& filtered,
                                  bool compensated, const MachineSetup& machine, const ToolSetting& tool,
                                  MessageSink& messages, Progress& progress, const PostExtras& extras,
                                  const std::string& check_path) {
  // A check's refusal is the command's whole answer: shown, not kept for
  // the status bar alone.
  NotingMessages kept, shown(messages);
  NotingMessages& quiet = check_path.empty() ? kept : shown;
  if (!CheckPostingFields(fields, quiet)) {
    next_finding_ = QStringLiteral("Not simulated: ") + Text(quiet.last);
    next_brief_ = QStringLiteral("Not simulated");
    return true;
  }
  SimulationJob job;
  job.simulate = true;
  job.tolerance = machine.gouge_tolerance;
  job.resolution = machine.sim_resolution;
  job.units = std::string(UnitsName(machine.output.units));
  job.tool = tool;
  job.ball_radius = tool.shape == ToolSetting::Shape::kBall && tool.diameter > 0 ? tool.diameter / 2 : 0;
  job.machine = machine.machine;
  job.check_path = check_path;
  job.outline_points = kOutlinePoints;
  auto simulation = std::make_unique<JobSimulation>();
  // Its progress shows in the progress bar, and its name over the status
  // text, which keeps what compensation left there.
  auto* status = dynamic_cast<StatusProgress*>(&progress);
  if (status)
    status->BeginStage(check_path.empty() ? "Simulating the cut…"
                                          : "Checking " + BaseName(check_path).toStdString() + "…");
  const bool ran =
      simulation->Run(state_, filtered, fields, job, machine.output, compensated, quiet, &progress, extras);
  if (status) status->EndStage();
  if (ran) {
    next_finding_ = Text(SimulationFinding(simulation->Report()));
    next_brief_ = Text(SimulationBrief(simulation->Report()));
    next_report_ = Text(ReportText(simulation->Report())).trimmed();
    // The warnings, each before the last: the file's, the rapids', the gouges'.
    auto put_first = [this](const std::string& warning) {
      next_gouge_ = next_gouge_.isEmpty() ? Text(warning) : Text(warning) + QLatin1Char('\n') + next_gouge_;
    };
    if (const auto warning = simulation->GougeWarning()) put_first(*warning);
    if (const auto warning = simulation->RapidWarning()) put_first(*warning);
    // A checked file that cuts nothing or beyond the part: the finding
    // alone would not say why, so the warning is shown as well.
    if (const auto& warning = simulation->FileWarning()) {
      messages.Show(Message{Severity::kWarning, *warning});
      put_first(*warning);
    }
    next_simulation_ = std::move(simulation);
    return true;
  }
  if (progress.StopRequested()) {
    messages.Show(kStoppedMessage);
    return false;
  }
  next_finding_ = QStringLiteral("Not simulated: ") + Text(quiet.last);
  next_brief_ = QStringLiteral("Not simulated");
  return true;
}

// Before a command that simulates: the last finding and stock go.
void MainWindow::ClearSimulation() {
  if (last_simulation_) {
    last_simulation_.reset();
    emit SimulationCleared();
    // An open view keeps the stock it shows, saying it is of an earlier
    // job until a new one comes.
    if (stock_view_ && stock_view_->isVisible()) stock_view_->MarkOutOfDate();
  }
  next_simulation_.reset();
  next_finding_.clear();
  next_brief_.clear();
  next_report_.clear();
  next_gouge_.clear();
  ShowSimulation({}, {}, {}, {});
}

// After it, on the window thread: the finding shows, and a 3D view that is
// up shows the new stock.
void MainWindow::PublishSimulation() {
  ShowSimulation(next_finding_, next_brief_, next_report_, next_gouge_);
  last_simulation_ = std::move(next_simulation_);
  if (last_simulation_) emit SimulationReady();
  // An open 3D view shows the new stock once the command has ended, when
  // the stock is the window's to show (OnCommandEnded).
  if (last_simulation_ && stock_view_ && stock_view_->isVisible()) view_when_ended_ = true;
}

const JobSimulationResult* MainWindow::LastSimulation() const {
  return CommandRunning() ? nullptr : last_simulation_.get();
}

QString MainWindow::SimulationText() const { return simulation_text_; }
QString MainWindow::GougeText() const { return gouge_text_; }

void MainWindow::SetMachine(const MachineSetup& setup) {
  machine_ = setup;
  SaveMachineSetup(machine_);
  RefreshSettingsLabel();
}

void MainWindow::SetCutter(const JobCutter& cutter, bool load_later) {
  const bool reload =
      (cutter.precise_heights != cutter_.precise_heights || cutter.transparent != cutter_.transparent) &&
      state_.ImageLoaded;
  TakeCutter(cutter);
  // The picture's 16-bit colours, and how its transparent pixels are
  // taken, are the load's. Later for a dialog that is still closing: the
  // load lets events run, and they would delete it under its own signal.
  if (!reload) return;
  const auto load = [this] {
    if (!CommandRunning()) OnLoadClicked();
  };
  if (load_later)
    QMetaObject::invokeMethod(this, load, Qt::QueuedConnection);
  else
    load();
}

void MainWindow::TakeCutter(const JobCutter& cutter) {
  cutter_ = cutter;
  state_.Tool = cutter.tool;
  state_.PreciseHeights = cutter.precise_heights;
  state_.AreaSampling = cutter.area_sampling;
  state_.TransparentAs = cutter.transparent;
}

void MainWindow::RefreshSettingsLabel() {
  const QString summary = MachineSummary(machine_, field_edits_[kFeedRate]->text());
  settings_label_->setText(summary);
  QString tip = QStringLiteral(
      "The machine's output settings: the dialect, the units and the Feed Rate "
      "(Machine > Output Settings…)");
  // The default, which a new user's controller refuses.
  if (machine_.output.dialect == Dialect::kPlain)
    tip += QStringLiteral(
        ".\nPlain writes the G-code of old, with no units, feed rate, start or end, for programs\n"
        "that add their own: GRBL and LinuxCNC refuse it. Choose their dialect there to run it on them.");
  settings_label_->setToolTip(tip);
}

// The finding in brief beside the posted summary, in the warning colours
// when the toolpath gouges; the finding, the gouge warning and the whole
// report in its tooltip.
void MainWindow::ShowSimulation(const QString& finding, const QString& brief, const QString& report,
                                const QString& gouge) {
  simulation_text_ = finding;
  gouge_text_ = gouge;
  simulation_label_->setText(brief);
  QString tip = finding;
  if (!gouge.isEmpty()) tip += QStringLiteral("\n") + gouge;
  if (!report.isEmpty()) tip += QStringLiteral("\n\n") + report;
  simulation_label_->setToolTip(tip);
  simulation_label_->setProperty("gouged", !gouge.isEmpty());
  QPalette palette;
  if (!gouge.isEmpty()) {
    palette.setColor(QPalette::Window, QColor(0xff, 0xe0, 0x8a));
    palette.setColor(QPalette::WindowText, QColor(0x80, 0x10, 0x10));
  }
  simulation_label_->setAutoFillBackground(!gouge.isEmpty());
  simulation_label_->setPalette(palette);
  simulation_label_->setVisible(!brief.isEmpty());
}

// The field a refusal is about, focused with its text selected, so that
// the next keys typed replace it.
void MainWindow::FocusFieldOf(const std::string& refusal) {
  int index = -1;
  if (refusal == kBottomMessage.text)
    index = kZBottom;
  else if (refusal == kClearanceMessage.text)
    index = kZClearance;
  else if (refusal == kDipMessage.text)
    index = kMaxDip;
  else if (refusal == kRiseMessage.text)
    index = kMaxRise;
  for (int i = 0; i < kFieldCount && index < 0; ++i)
    if (refusal == NumberTooLargeMessage(FieldCaption(i)).text) index = i;
  if (index < 0) return;
  field_edits_[index]->setFocus();
  field_edits_[index]->selectAll();
}

void MainWindow::OnPreviewClicked() {
  posted_lines_ = posted_bytes_ = -1;  // the stock is of no file
  checked_file_ = false;
  ClearSimulation();
  StartJob(
      [this](const JobFields& fields, MessageSink& messages, Progress& progress) {
        if (BuildHeightmap(state_, fields, messages, progress) != BuildResult::kBuilt) return false;
        return !StoppedBetweenStages(progress, messages);
      },
      [this] {
        RenderPreview();
        previewed_ = true;
        SetSummary(NotingPictureChange(
            QStringLiteral("Previewed the heightmap of %1 x %2 cuts").arg(state_.GridNX).arg(state_.GridNY)));
      });
}

// The 3D view after a Preview Hmap: the job is simulated when the view is
// asked for, not with every preview, which stays as quick as it was.
void MainWindow::SimulateForView() {
  StartJob(
      [this, machine = machine_, tool = cutter_.tool, roughing = cutter_.roughing](
          const JobFields& fields, MessageSink& messages, Progress& progress) {
        std::vector<float> filtered;
        NotingMessages noted(messages);
        if (BuildHeightmap(state_, fields, noted, progress, &filtered) != BuildResult::kBuilt) return false;
        if (StoppedBetweenStages(progress, messages)) return false;
        // Fields the post would refuse leave it unsimulated, which the
        // status bar tells.
        JobExtras extras;
        if (!MakeExtrasOnWorker(fields, filtered, machine, tool, roughing, messages, progress, extras))
          return false;
        return SimulateOnWorker(fields, filtered, fields.CutterCompChecked() && !noted.warned, machine, tool,
                                messages, progress, extras.extras);
      },
      [this] {
        PublishSimulation();
        if (last_simulation_) {
          SetSummary(
              NotingPictureChange(QStringLiteral("Simulated the heightmap of %1 x %2 cuts for the 3D view")
                                      .arg(state_.GridNX)
                                      .arg(state_.GridNY)));
          // Once the command has ended, when the stock is the window's to
          // show (OnCommandEnded).
          view_when_ended_ = true;
        } else {
          SetSummary(simulation_text_);
        }
      });
}

void MainWindow::OnShowPictureClicked() {
  RunCommand([this](JobFields&) {
    if (!picture_window_) return;
    // Restored if it was minimised, and shown if it was closed.
    picture_window_->setWindowState(picture_window_->windowState() & ~Qt::WindowMinimized);
    picture_window_->showNormal();
    picture_window_->raise();
    picture_window_->activateWindow();
  });
}

void MainWindow::RenderPreview() {
  // A preview closed by the user is deleted once control is back in the
  // event loop; one closed just before the job ended may still be here.
  if (preview_ && !preview_->isVisible()) preview_.clear();
  if (!preview_) {
    preview_ = new PreviewWindow();
    // Files dropped on it are this window's to open.
    preview_->setAcceptDrops(true);
    preview_->installEventFilter(this);
    connect(preview_.data(), &PreviewWindow::StockViewRequested, this, &MainWindow::ShowStockView);
  }
  preview_->show();
  preview_->raise();
  preview_->activateWindow();
  // The grid plus three pixels each way; the box is not cleared, and only
  // the grid's own pixels are drawn.
  HeightmapBox& box = preview_->heightmap_box();
  box.SetOuterSize(state_.GridNX + 3, state_.GridNY + 3);
  ::tessary::RenderPreview(state_, box);
  box.Refresh();
  preview_->SetGridSteps(state_.StepX, state_.StepY);
  preview_->FitToHeightmap();
}

// Beside this window rather than under it: on its right where the screen
// has room, else on its left. A picture fitted to the whole screen before
// this window was shown is fitted again into the room on the wider side.
void MainWindow::PlacePictureWindow() {
  if (!picture_window_) return;
  const QRect frame = frameGeometry();
  const QSize outer = picture_window_->frameGeometry().size();
  const QSize decoration = outer - picture_window_->size();
  const QSize beside = RoomBeside();
  if (!beside.isEmpty() && picture_window_->zoom_area().Zoom() < 1 &&
      (outer.width() > beside.width() || outer.height() > beside.height()))
    picture_window_->FitToPicture();
  const int width = picture_window_->width() + decoration.width();
  int x = frame.right() + 1 + kBesideGap;
  if (QScreen* shown_on = screen()) {
    const QRect room = shown_on->availableGeometry();
    if (x + width > room.right() + 1 && frame.left() - kBesideGap - width >= room.left())
      x = frame.left() - kBesideGap - width;
  }
  picture_window_->move(x, frame.top());
  KeepOnScreen(*picture_window_);
}

// The most the picture window's frame may take on the wider side of this
// one, from this window's top down; nothing (the whole screen) where
// neither side leaves room for a useful view.
QSize MainWindow::RoomBeside() const {
  const QScreen* shown_on = screen();
  if (!shown_on || !isVisible()) return {};
  const QRect room = shown_on->availableGeometry(), frame = frameGeometry();
  const int right = room.right() - frame.right() - kBesideGap, left = frame.left() - kBesideGap - room.left();
  const int wide = std::max(right, left);
  const int high = room.bottom() + 1 - std::max(room.top(), frame.top());
  if (wide < kLeastRoomBeside || high < kLeastRoomBeside) return {};
  return {wide, high};
}

// A window manager places this window once it is shown; the picture window
// follows it there.
void MainWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (started_.isValid() && started_.elapsed() < 2000) PlacePictureWindow();
}

void MainWindow::RefreshStatusBar() {
  const QString text = summary_.isEmpty() ? Text(status_text_) : summary_;
  status_bar_->showMessage(text);
  // The window keeps its width, so a long summary (a post with roughing)
  // ends in "…" where it is cut: the pointer over it reads it whole.
  status_bar_->setToolTip(text);
}

// Enter or Return on a focused button clicks it, as a space does.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Files dropped on the preview or the 3D view are this window's to open.
  // Asked of the object itself: a window being destroyed is no longer one
  // of those, and the pointer to it must not be cast.
  const bool drops_here =
      qobject_cast<PreviewWindow*>(watched) != nullptr || qobject_cast<StockViewWindow*>(watched) != nullptr;
  if (drops_here && event->type() == QEvent::DragEnter) {
    dragEnterEvent(static_cast<QDragEnterEvent*>(event));
    return true;
  }
  if (drops_here && event->type() == QEvent::Drop) {
    dropEvent(static_cast<QDropEvent*>(event));
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // A menu bar left in keyboard mode (a menu closed with Escape) takes
    // the next Escape for itself; while a job runs that Escape stops it too.
    if (watched == menu_bar_ && key == Qt::Key_Escape && jobs_.Running()) RequestStop();
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      if (button->isEnabled()) button->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Asked first while a job runs too: the answer may be to keep the window.
  if (!close_when_ended_ && !MayLeaveJob("closing")) {
    event->ignore();
    return;
  }
  if (CommandRunning()) {
    // A running job is stopped; the window closes once the command has ended.
    close_when_ended_ = true;
    jobs_.RequestStop();
    event->ignore();
    return;
  }
  Unload();
  event->accept();
}

void MainWindow::Unload() {
  status_timer_->stop();
  state_.Surface = nullptr;
  picture_window_.reset();
  delete preview_.data();
  delete stock_view_.data();
}

// The 3D view of the last Post Out's simulated stock; before there is one,
// the status bar says how to make it.
void MainWindow::ShowStockView() {
  const JobSimulationResult* simulation = LastSimulation();
  if (!simulation) {
    if (CommandRunning()) {
      view_when_ended_ = true;
      SetSummary(QStringLiteral("The 3D view waits for the job to end"));
    } else if (previewed_ && state_.ImageLoaded) {
      SimulateForView();
    } else {
      SetSummary(QStringLiteral(
          "No simulated stock yet: Post Out, or Preview Hmap and then the 3D view, simulates the job"));
    }
    return;
  }
  std::vector<std::string> lines;
  const std::string report = ReportText(simulation->Report());
  for (std::size_t at = 0; at < report.size();) {
    const std::size_t end = report.find('\n', at);
    lines.push_back(report.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? report.size() : end + 1;
  }
  // The warnings name the cause of what shows red, and what to do.
  for (const QString& warning : gouge_text_.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    lines.push_back(warning.toStdString());
  // The file the stock was simulated for, after a Post Out or a check.
  if (posted_lines_ >= 0 && posted_bytes_ >= 0)
    lines.push_back((checked_file_ ? "File checked: " : "File: ") + Grouped(posted_lines_).toStdString() +
                    " lines, " + Grouped(posted_bytes_).toStdString() + " bytes");
  else if (posted_lines_ >= 0 && checked_file_)
    lines.push_back("File checked: " + Grouped(posted_lines_).toStdString() + " lines");
  else
    lines.push_back("File: none written (Preview Hmap simulates the toolpath Post Out would write)");
  if (!stock_view_) {
    stock_view_ = new StockViewWindow();
    stock_view_->setAcceptDrops(true);
    stock_view_->installEventFilter(this);
    stock_view_->SetFiles(platform_.output, messages_);
  }
  // Save Image… proposes a name beside the toolpath, or else the picture.
  std::string beside = !out_path_.empty() ? out_path_ : picture_path_;
  if (!LowerExtension(beside).empty()) beside.erase(beside.rfind('.'));
  stock_view_->SetSuggestedImageName(beside.empty() ? QString() : PathText(beside + "-stock.png"));
  stock_view_->Show(
      StockViewOf(simulation->Sim(), simulation->Relief(), simulation->Report().tolerance, std::move(lines)));
}

}  // namespace tessary
