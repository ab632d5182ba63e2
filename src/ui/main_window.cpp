#include "ui/main_window.h"

#include <algorithm>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <exception>
#include <new>

#include "heightmap/build_heightmap.h"
#include "ui/picture_window.h"
#include "image/load_image.h"
#include "model/field_values.h"
#include "model/normalize.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "posting/post_out.h"
#include "ui/preview_window.h"
#include "preview/render_preview.h"
#include "ui/status_progress.h"

namespace tessary {
namespace {

constexpr const char* kImageFilter = "Jpeg Files (*.jpg)|*.jpg|Bitmaps (*.bmp)|*.bmp|All Files (*.*)|*.*";
constexpr const char* kOutFileFilter = "NC files (*.nc)|*.nc|All Files (*.*)|*.*";
constexpr const char* kNoMemoryMessage = "There is not enough memory for this job.";

QString Text(const std::string& text) { return QString::fromStdString(text); }

// The fields as they stood when a command began. A command lets window
// events run (the load's pass, compensation's progress), and nothing typed
// meanwhile may change what it reads; what the command writes goes to the
// window as well.
class HeldFields final : public JobFields {
 public:
  explicit HeldFields(JobFields& window) : window_(window) {
    for (int i = 0; i < kFieldCount; ++i) held_.bound[i] = window.BoundText(i);
    for (int i = 0; i < kColorBoxCount; ++i) held_.color[i] = window.ColorChecked(i);
    for (int i = 0; i < kFilterBoxCount; ++i) held_.filter[i] = window.FilterChecked(i);
    for (int i = 0; i < kDirBoxCount; ++i) held_.dir[i] = window.DirChecked(i);
    held_.cutter_comp = window.CutterCompChecked();
    held_.pic_name = window.PicName();
    held_.out_file = window.OutFile();
  }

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

MainWindow::MainWindow(const Platform& platform) : platform_(platform) {
  BuildControls();
  picwin_ = std::make_unique<PictureWindow>([this](const std::string& text) { StatText(text); });
}

MainWindow::~MainWindow() { Unload(); }

void MainWindow::Load() {
  picwin_->show();
  show();
  raise();
  activateWindow();
  platform_.events.Run();
  state_.Surface = &picwin_->PicMain();
  Timer1_->start();
}

PreviewWindow* MainWindow::preview_window() const { return preview_.data(); }

void MainWindow::StatText(const std::string& inpstr) { state_.StatusText = inpstr; }

std::string MainWindow::BoundText(int index) const { return txt_bound_[index]->text().toStdString(); }
// The user types at most eight characters, but a written coordinate such as
// "-1234.567" can be longer; a field holds it whole rather than cut to a
// different number. The limit comes back once an edit brings the text within it.
void MainWindow::SetBoundText(int index, const std::string& text) {
  QLineEdit* field = txt_bound_[index];
  const QString value = Text(text);
  field->setMaxLength(std::max<int>(kMaxFieldLength, static_cast<int>(value.size())));
  field->setText(value);
}
bool MainWindow::ColorChecked(int index) const { return chk_color_[index]->isChecked(); }
bool MainWindow::FilterChecked(int index) const { return chk_filter_[index]->isChecked(); }
bool MainWindow::DirChecked(int index) const { return chk_dir_[index]->isChecked(); }
bool MainWindow::CutterCompChecked() const { return chk_cuttercomp_->isChecked(); }
std::string MainWindow::PicName() const { return lbl_picname_->text().toStdString(); }
std::string MainWindow::OutFile() const { return lbl_outfile_->text().toStdString(); }
void MainWindow::SetSizeLabels(const std::string& width, const std::string& height) {
  lbl_width_[0]->setText(Text(width));
  lbl_width_[1]->setText(Text(height));
}

template <typename Command>
void MainWindow::RunCommand(Command&& command) {
  if (running_) return;
  running_ = true;
  try {
    HeldFields fields(*this);
    command(fields);
  } catch (const std::bad_alloc&) {
    platform_.messages.Show(kNoMemoryMessage);
  } catch (const std::exception& error) {
    platform_.messages.Show(error.what());
  }
  running_ = false;
  // A close asked for while the command ran takes effect now.
  if (close_pending_) {
    close_pending_ = false;
    close();
  }
}

void MainWindow::cmd_browseimage_Click() {
  RunCommand([this](JobFields&) {
    platform_.dialog.SetFilter(kImageFilter);
    if (platform_.dialog.ShowOpen()) lbl_picname_->setText(Text(platform_.dialog.FileName()));
  });
}

void MainWindow::cmd_browseoutfile_Click() {
  RunCommand([this](JobFields&) {
    platform_.dialog.SetFilter(kOutFileFilter);
    if (platform_.dialog.ShowSave()) lbl_outfile_->setText(Text(platform_.dialog.FileName()));
  });
}

void MainWindow::cmd_normh_Click() {
  RunCommand([this](JobFields& fields) { NormalizeHeight(state_, fields, platform_.messages); });
}

void MainWindow::cmd_normW_Click() {
  RunCommand([this](JobFields& fields) { NormalizeWidth(state_, fields, platform_.messages); });
}

void MainWindow::Command1_Click() {
  RunCommand([this](JobFields& fields) {
    if (state_.Surface) LoadImage(state_, fields, *state_.Surface, platform_.messages, platform_.events);
  });
}

void MainWindow::Command2_Click() {
  RunCommand([this](JobFields& fields) {
    MessageSink& messages = platform_.messages;
    StatusProgress progress(state_.StatusText, platform_.events);
    if (BuildHeightmap(state_, fields, messages, progress) != BuildResult::kBuilt) return;
    PostOut(state_, fields, messages, platform_.output, progress);
  });
}

void MainWindow::Command3_Click() {
  RunCommand([this](JobFields& fields) {
    MessageSink& messages = platform_.messages;
    StatusProgress progress(state_.StatusText, platform_.events);
    if (BuildHeightmap(state_, fields, messages, progress) != BuildResult::kBuilt) return;
    RenderPreview();
  });
}

void MainWindow::Command4_Click() {
  RunCommand([this](JobFields&) {
    if (!picwin_) return;
    picwin_->show();
    picwin_->raise();
    picwin_->activateWindow();
  });
}

void MainWindow::RenderPreview() {
  // A preview closed while this command let events run is on its way out
  // (it deletes itself once control is back in the event loop): draw into
  // a new one.
  if (preview_ && !preview_->isVisible()) preview_.clear();
  if (!preview_) preview_ = new PreviewWindow();
  preview_->show();
  preview_->raise();
  preview_->activateWindow();
  // The grid plus three pixels each way; the box is not cleared, and only
  // the grid's own pixels are drawn.
  HeightmapBox& box = preview_->pic_hmap();
  box.SetOuterSize(state_.GridNX + 3, state_.GridNY + 3);
  ::tessary::RenderPreview(state_, box);
  box.Refresh();
  preview_->resizeme();
}

void MainWindow::Timer1_Timer() {
  sbar_->showMessage(Text(state_.StatusText));
  platform_.events.Run();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (running_) {
    close_pending_ = true;
    event->ignore();
    return;
  }
  Unload();
  event->accept();
}

void MainWindow::Unload() {
  Timer1_->stop();
  state_.Surface = nullptr;
  picwin_.reset();
  delete preview_.data();
}

}  // namespace tessary
