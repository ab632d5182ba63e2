#include "ui/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>

#include "heightmap/build_heightmap.h"
#include "image/load_image.h"
#include "model/message_catalogue.h"
#include "model/normalize.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "posting/post_out.h"
#include "preview/render_preview.h"
#include "ui/picture_window.h"
#include "ui/preview_window.h"

namespace tessary {
namespace {

constexpr const char* kImageFilter = "Jpeg Files (*.jpg)|*.jpg|Bitmaps (*.bmp)|*.bmp|All Files (*.*)|*.*";
constexpr const char* kOutFileFilter = "NC files (*.nc)|*.nc|All Files (*.*)|*.*";

QString Text(const std::string& text) { return QString::fromStdString(text); }
// A name in the file system's bytes, as the window shows it.
QString PathText(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// A stop asked for after the heightmap was built ends the job before its
// last stage, as the stages themselves do, with the same message.
bool StoppedBetweenStages(const Progress& progress, MessageSink& messages) {
  if (!progress.StopRequested()) return false;
  messages.Show(kStoppedMessage);
  return true;
}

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

MainWindow::MainWindow(const Platform& platform) : platform_(platform), jobs_(platform.messages) {
  BuildControls();
  picture_window_ = std::make_unique<PictureWindow>([this](const std::string& text) { SetStatusText(text); });
  connect(&jobs_, &JobRunner::Progressed, this,
          [this](const QString& text) { SetStatusText(text.toStdString()); });
  connect(&jobs_, &JobRunner::Finished, this, &MainWindow::OnCommandEnded);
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
  state_.Surface = &picture_window_->picture_box();
  status_timer_->start();
}

PreviewWindow* MainWindow::preview_window() const { return preview_.data(); }

void MainWindow::SetStatusText(const std::string& text) { status_text_ = text; }

void MainWindow::RequestStop() { jobs_.RequestStop(); }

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
  RunReportingErrors(platform_.messages, [&] {
    command(fields);
    return true;
  });
  command_running_ = false;
  OnCommandEnded();
}

void MainWindow::StartJob(Job job, std::function<void()> then) {
  if (CommandRunning()) return;
  jobs_.Start([job = std::move(job), fields = CopyFields()](
                  MessageSink& messages, Progress& progress) { return job(fields, messages, progress); },
              [then = std::move(then)](bool completed) {
                if (completed && then) then();
              });
}

void MainWindow::OnCommandEnded() {
  if (!close_when_ended_) return;
  close_when_ended_ = false;
  close();
}

void MainWindow::OnBrowsePictureClicked() {
  RunCommand([this](JobFields&) {
    platform_.dialog.SetFilter(kImageFilter);
    if (platform_.dialog.ShowOpen()) {
      picture_path_ = platform_.dialog.FileName();
      picture_label_->setText(PathText(picture_path_));
    }
  });
}

void MainWindow::OnBrowseOutFileClicked() {
  RunCommand([this](JobFields&) {
    platform_.dialog.SetFilter(kOutFileFilter);
    if (platform_.dialog.ShowSave()) {
      out_path_ = platform_.dialog.FileName();
      out_file_label_->setText(PathText(out_path_));
    }
  });
}

void MainWindow::OpenPicture(const std::string& path) {
  RunCommand([this, &path](JobFields&) {
    platform_.dialog.SetFileName(path);
    picture_path_ = path;
    picture_label_->setText(PathText(picture_path_));
  });
  OnLoadClicked();
}

void MainWindow::OnNormalizeHeightClicked() {
  RunCommand([this](JobFields& fields) { NormalizeHeight(state_, fields, platform_.messages); });
}

void MainWindow::OnNormalizeWidthClicked() {
  RunCommand([this](JobFields& fields) { NormalizeWidth(state_, fields, platform_.messages); });
}

// The load draws on the picture box, so it stays on this thread.
void MainWindow::OnLoadClicked() {
  RunCommand([this](JobFields& fields) {
    if (state_.Surface) LoadImage(state_, fields, *state_.Surface, platform_.messages, platform_.events);
  });
}

void MainWindow::OnPostOutClicked() {
  StartJob(
      [this](const JobFields& fields, MessageSink& messages, Progress& progress) {
        if (BuildHeightmap(state_, fields, messages, progress) != BuildResult::kBuilt) return false;
        return PostOut(state_, fields, messages, platform_.output, progress);
      },
      nullptr);
}

void MainWindow::OnPreviewClicked() {
  StartJob(
      [this](const JobFields& fields, MessageSink& messages, Progress& progress) {
        if (BuildHeightmap(state_, fields, messages, progress) != BuildResult::kBuilt) return false;
        return !StoppedBetweenStages(progress, messages);
      },
      [this] { RenderPreview(); });
}

void MainWindow::OnShowPictureClicked() {
  RunCommand([this](JobFields&) {
    if (!picture_window_) return;
    picture_window_->show();
    picture_window_->raise();
    picture_window_->activateWindow();
  });
}

void MainWindow::RenderPreview() {
  // A preview closed by the user is deleted once control is back in the
  // event loop; one closed just before the job ended may still be here.
  if (preview_ && !preview_->isVisible()) preview_.clear();
  if (!preview_) preview_ = new PreviewWindow();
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

void MainWindow::RefreshStatusBar() { status_bar_->showMessage(Text(status_text_)); }

void MainWindow::closeEvent(QCloseEvent* event) {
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
}

}  // namespace tessary
