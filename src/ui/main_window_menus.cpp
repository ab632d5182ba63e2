// The main window's menu bar, its status bar widgets, job files, the
// recent files and drag and drop.

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QUrl>

#include "model/job_file.h"
#include "model/message_catalogue.h"
#include "platform/file_dialog.h"
#include "ui/main_window.h"
#include "ui/qt_platform.h"

#ifndef TESSARY_VERSION
// Shown in the About box when the build passes no version of its own.
#define TESSARY_VERSION "0"
#endif

namespace tessary {

namespace {

// Caption and pattern alternate, parted by "|". SaveJobAs and OpenJobChosen share it.
constexpr const char* kJobFilter = "Tessary jobs (*.tessary)|*.tessary|All Files (*.*)|*.*";
// RefreshRecentMenus labels whatever follows the ninth entry with "10", so a larger number here
// needs new labels there.
constexpr int kMostRecent = 10;
constexpr const char* kRecentPictures = "recent/pictures";
constexpr const char* kRecentJobs = "recent/jobs";

// For display only. Paths are kept and opened as the file system's own bytes, since a name that
// does not decode cleanly could not be turned back into the same bytes.
QString PathText(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// Settings of the user, kept between runs.
QSettings UserSettings() {
  // Each call makes a fresh object, returned without a copy because QSettings cannot be copied.
  // What was set is written out at the latest when that object is destroyed, at the end of the
  // caller's statement.
  return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tessary"),
                   QStringLiteral("Tessary"));
}

// Each name as the file system's bytes.
std::vector<std::string> RecentList(const char* key) {
  std::vector<std::string> paths;
  // A key that was not stored yet yields an empty list. toList returns by value, so the list
  // outlives the temporary settings object it came from.
  for (const QVariant& value : UserSettings().value(QLatin1String(key)).toList())
    paths.push_back(value.toByteArray().toStdString());
  return paths;
}

QStringList Shown(const std::vector<std::string>& paths) {
  QStringList shown;
  for (const std::string& path : paths) shown << PathText(path);
  return shown;
}

// The dot must stand in the last part of the path and not at its start. "/a/x.job" has an
// extension; "/a.b/job" has none, as the dot comes before the slash, and neither has "/a/.job",
// where the dot directly follows it.
bool HasExtension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
}

}  // namespace

// Needs client_ from BuildControls. Once the menus are filled it moves the client area below the
// bar, fixes the window's size and loads the recent lists, which need both recent menus to exist.
void MainWindow::BuildMenus() {
  menu_bar_ = new QMenuBar(this);
  menu_bar_->setObjectName(QStringLiteral("menu_bar"));
  // The bar has to stay inside the window, even on platforms with a global menu bar, because its
  // height is part of the window's layout below.
  menu_bar_->setNativeMenuBar(false);
  // Asks for the application's menu bar font, as the caption font that BuildControls sets on the
  // window would otherwise pass down to the bar.
  menu_bar_->setFont(QApplication::font("QMenuBar"));

  // Makes one menu entry and connects it. With command left true the entry also joins
  // command_actions_; Quit, the window views and the Help entries pass false and stay out of that
  // list.
  auto add = [this](QMenu* menu, const char* name, const QString& text, QKeySequence keys, auto slot,
                    bool command = true) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    if (!keys.isEmpty()) action->setShortcut(keys);
    // Lets the key work while another window of the program is active, for instance F5 from the
    // picture window.
    action->setShortcutContext(Qt::ApplicationShortcut);
    connect(action, &QAction::triggered, this, slot);
    if (command) command_actions_ << action;
    return action;
  };

  QMenu* file = menu_bar_->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("menu_file"));
  add(file, "act_open_picture", QStringLiteral("&Open Picture…"), QKeySequence::Open,
      [this] { OpenPictureChosen(); });
  add(file, "act_open_job", QStringLiteral("Open &Job…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
      [this] { OpenJobChosen(); });
  add(file, "act_save_job", QStringLiteral("&Save Job"), QKeySequence::Save, [this] { SaveJobHere(); });
  // Not every platform has a key for Save As.
  const QKeySequence save_as = QKeySequence(QKeySequence::SaveAs).isEmpty()
                                   ? QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)
                                   : QKeySequence(QKeySequence::SaveAs);
  add(file, "act_save_job_as", QStringLiteral("Save Job &As…"), save_as, [this] { SaveJobAs(); });
  file->addSeparator();
  recent_pictures_menu_ = file->addMenu(QStringLiteral("Recent P&ictures"));
  recent_pictures_menu_->setObjectName(QStringLiteral("menu_recent_pictures"));
  recent_jobs_menu_ = file->addMenu(QStringLiteral("&Recent Jobs"));
  recent_jobs_menu_->setObjectName(QStringLiteral("menu_recent_jobs"));
  // A submenu is represented in its parent menu by its menuAction, so that is what joins the list
  // of commands.
  command_actions_ << recent_pictures_menu_->menuAction() << recent_jobs_menu_->menuAction();
  file->addSeparator();
  add(file, "act_post_out", QStringLiteral("&Post Out"), QKeySequence(Qt::Key_F5),
      [this] { OnPostOutClicked(); });
  add(file, "act_check_gcode", QStringLiteral("&Check G-code File…"), QKeySequence(),
      [this] { CheckGcodeChosen(); });
  file->addSeparator();
  add(
      file, "act_quit", QStringLiteral("&Quit"), QKeySequence::Quit, [this] { close(); }, false);

  QMenu* machine = menu_bar_->addMenu(QStringLiteral("&Machine"));
  machine->setObjectName(QStringLiteral("menu_machine"));
  add(machine, "act_output_settings", QStringLiteral("&Output Settings…"), QKeySequence(),
      [this] { OpenOutputSettings(); });
  add(machine, "act_cutter", QStringLiteral("&Cutter…"), QKeySequence(), [this] { OpenCutterDialog(); });

  QMenu* view = menu_bar_->addMenu(QStringLiteral("&View"));
  view->setObjectName(QStringLiteral("menu_view"));
  add(
      view, "act_picture_window", QStringLiteral("&Picture Window"), QKeySequence(Qt::CTRL | Qt::Key_1),
      [this] { OnShowPictureClicked(); }, false);
  add(view, "act_preview", QStringLiteral("&Heightmap Preview"), QKeySequence(Qt::Key_F6),
      [this] { OnPreviewClicked(); });
  // Ctrl+3 in every window, as the preview's own menu names it.
  add(
      view, "act_stock_view", QStringLiteral("&3D View"), QKeySequence(Qt::CTRL | Qt::Key_3),
      [this] { ShowStockView(); }, false);

  QMenu* help = menu_bar_->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("menu_help"));
  add(
      help, "act_shortcuts", QStringLiteral("&Keyboard Shortcuts"), QKeySequence::HelpContents,
      [this] {
        // ShortcutsTable returns HTML, so the format has to be given; as plain text the tags would
        // show.
        ShowInfo(QStringLiteral("shortcuts"), QStringLiteral("Keyboard Shortcuts"), ShortcutsTable(),
                 Qt::RichText);
      },
      false);
  add(
      help, "act_about", QStringLiteral("&About Tessary"), QKeySequence(),
      [this] { ShowInfo(QStringLiteral("about"), QStringLiteral("About Tessary"), AboutText()); }, false);

  // The menu bar above the client area, which keeps the layout's size.
  const int bar = menu_bar_->sizeHint().height();
  menu_bar_->setGeometry(0, 0, client_->width(), bar);
  client_->move(0, bar);
  setFixedSize(client_->width(), client_->height() + bar);
  RefreshRecentMenus();
}

// Needs status_bar_ from BuildControls. Permanent widgets stand from left to right in the order
// they are added: progress, Stop, simulation, settings.
void MainWindow::BuildStatusWidgets() {
  const int height = status_bar_->height() - 2;
  progress_bar_ = new QProgressBar(status_bar_);
  progress_bar_->setObjectName(QStringLiteral("sbar_progress"));
  progress_bar_->setFixedSize(150, height);
  progress_bar_->setTextVisible(true);
  // A hidden widget takes no room, and ElidingStatusBar skips it when it works out where the
  // message ends.
  progress_bar_->hide();
  stop_button_ = new QPushButton(QStringLiteral("Stop"), status_bar_);
  stop_button_->setObjectName(QStringLiteral("cmd_stop"));
  stop_button_->setToolTip(QStringLiteral("Stops the job; every file stays as it was (Esc)"));
  stop_button_->setFixedHeight(height);
  stop_button_->hide();
  settings_label_ = new QLabel(status_bar_);
  settings_label_->setObjectName(QStringLiteral("sbar_settings"));
  // The simulation's finding in brief; the whole of it is the tooltip.
  simulation_label_ = new QLabel(status_bar_);
  simulation_label_->setObjectName(QStringLiteral("sbar_simulation"));
  simulation_label_->hide();
  status_bar_->addPermanentWidget(progress_bar_);
  status_bar_->addPermanentWidget(stop_button_);
  status_bar_->addPermanentWidget(simulation_label_);
  status_bar_->addPermanentWidget(settings_label_);
  connect(stop_button_, &QPushButton::clicked, this, &MainWindow::RequestStop);
  stop_key_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  stop_key_->setObjectName(QStringLiteral("key_stop"));
  stop_key_->setContext(Qt::ApplicationShortcut);
  // Off at the start: an enabled application-wide Esc would compete with other windows that use
  // the key.
  stop_key_->setEnabled(false);
  connect(stop_key_, &QShortcut::activated, this, &MainWindow::RequestStop);
}

// Builds one line for each shortcut, the keys and the description parted by a tab, which
// ShortcutsTable relies on to split them. Actions are found through the menu bar's descendants, so
// a new menu entry with a key appears by itself; the keys of other windows are written out by hand
// and have to be kept in step.
QString MainWindow::ShortcutsText() const {
  QString text;
  for (QAction* action : menu_bar_->findChildren<QAction*>()) {
    if (action->shortcut().isEmpty()) continue;
    // The "&" that marks the underlined letter is taken out: "&Post Out" with F5 becomes "F5", a
    // tab and "Post Out".
    text += action->shortcut().toString(QKeySequence::NativeText) + QStringLiteral("\t") +
            action->text().remove(QLatin1Char('&')) + QLatin1Char('\n');
  }
  // The other windows' own keys.
  text += QStringLiteral("Ctrl++, Ctrl+-\tZoom in, zoom out (in the picture and the preview)\n");
  text += QStringLiteral("Ctrl+0\tFit to the screen (in the picture and the preview)\n");
  text += QStringLiteral("Ctrl+1\tOne to one (in the picture and the preview)\n");
  text += QKeySequence(QKeySequence::Close).toString(QKeySequence::NativeText) +
          QStringLiteral("\tClose the picture, the preview or the 3D view\n");
  text += QStringLiteral("Esc\tStop the running job\n");
  text += QStringLiteral("Enter\tClick the focused button\n");
  // The last line has no line break, so that splitting the text does not add an empty row to the
  // table.
  text += QStringLiteral("Alt+letter\tOpen a menu by its underlined letter");
  return text;
}

// The list as a table of two columns, the keys kept on one line.
QString MainWindow::ShortcutsTable() const {
  QString html = QStringLiteral("<table cellspacing='0' cellpadding='2'>");
  for (const QString& line : ShortcutsText().split(QLatin1Char('\n'))) {
    const qsizetype tab = line.indexOf(QLatin1Char('\t'));
    // Both values go into one arg call, so a "%" in the first is not taken for a place marker.
    // Escaping keeps characters such as "<" or "&" from being read as HTML.
    html += QStringLiteral("<tr><td style='white-space:nowrap; padding-right:12px'>%1</td><td>%2</td></tr>")
                .arg(line.left(tab).toHtmlEscaped(), line.mid(tab + 1).toHtmlEscaped());
  }
  return html + QStringLiteral("</table>");
}

QString MainWindow::AboutText() {
  // QT_VERSION_STR is the Qt the program was compiled with and qVersion() the library loaded at
  // run time; the two can differ.
  return QStringLiteral(
             "Tessary %1\nTurns a picture into a relief toolpath for a three-axis mill.\n\n"
             "Built with Qt %2, running on Qt %3.\n\n"
             "Licence: distributed under the terms of the licence that comes with its source; "
             "it comes with no warranty.")
      .arg(QLatin1String(TESSARY_VERSION), QLatin1String(QT_VERSION_STR), QLatin1String(qVersion()));
}

// A box that does not wait: the window stays live while it is up.
void MainWindow::ShowInfo(const QString& name, const QString& title, const QString& text,
                          Qt::TextFormat format) {
  // open() returns at once, so the box must outlive this function. It is made on the heap and
  // deletes itself when closed.
  auto* box = new QMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::Ok, this);
  box->setObjectName(name);
  box->setTextFormat(format);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

// Puts the path first, drops its earlier entry and cuts the list at kMostRecent. With A, B, C
// stored, remembering B gives B, A, C.
void MainWindow::RememberRecent(const char* key, const std::string& path) {
  QVariantList list;
  list << QByteArray::fromStdString(path);
  for (const std::string& earlier : RecentList(key))
    if (earlier != path && list.size() < kMostRecent) list << QByteArray::fromStdString(earlier);
  // Has to come before the refresh, which reads the list back from the settings.
  UserSettings().setValue(QLatin1String(key), list);
  RefreshRecentMenus();
}

QStringList MainWindow::RecentPictures() const { return Shown(RecentList(kRecentPictures)); }
QStringList MainWindow::RecentJobs() const { return Shown(RecentList(kRecentJobs)); }

void MainWindow::RefreshRecentMenus() {
  const std::pair<QMenu*, const char*> menus[] = {{recent_pictures_menu_, kRecentPictures},
                                                  {recent_jobs_menu_, kRecentJobs}};
  for (auto [menu, key] : menus) {
    // The menu is rebuilt from the stored list each time; clear() also deletes the old actions
    // that the menu owns.
    menu->clear();
    int number = 0;
    for (const std::string& path : RecentList(key)) {
      ++number;
      // The digit becomes the entry's access key: the third reads "&3 " and the tenth "1&0 ". An
      // "&" in the path is doubled so that it shows as itself and does not mark a letter.
      const QString label = (number < 10 ? QStringLiteral("&%1 ").arg(number) : QStringLiteral("1&0 ")) +
                            PathText(path).replace(QLatin1Char('&'), QStringLiteral("&&"));
      QAction* action = menu->addAction(label);
      // Compares pointers, not text. That holds because key comes from the table above, which
      // stores kRecentJobs itself.
      const bool job = key == kRecentJobs;
      // The path is captured by value, since the list it comes from is gone when the entry is
      // clicked.
      connect(action, &QAction::triggered, this, [this, path, job] {
        if (job)
          OpenJob(path);
        else
          OpenPicture(path);
      });
    }
    // Reflects the moment of the call: an empty list or a running command greys the submenu out.
    menu->setEnabled(number > 0 && !CommandRunning());
  }
}

// Compares the text the job would be saved as with the text last saved or opened, so a change that
// is undone by hand counts as no change. Without a job path there is nothing to compare and the
// answer is false.
bool MainWindow::JobChanged() const {
  return !job_path_.empty() && JobFileText(CopyFields(), cutter_) != saved_job_text_;
}

// True means the caller may go on. The argument completes the question's "before", as in "opening
// another job". Closing the box without choosing a button counts as Cancel.
bool MainWindow::MayLeaveJob(const char* before) {
  if (!JobChanged()) return true;
  const QString question = QStringLiteral("The job %1 has changes that are not saved. Save them before %2?")
                               .arg(QFileInfo(PathText(job_path_)).fileName(), QLatin1String(before));
  ChangedJobAnswer answer;
  // A handler set here answers in place of the message box.
  if (changed_job_question_) {
    answer = changed_job_question_(question);
  } else {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Tessary"), question,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("box_changed_job"));
    box.setDefaultButton(QMessageBox::Save);
    const int pressed = box.exec();
    answer = pressed == QMessageBox::Save      ? ChangedJobAnswer::kSave
             : pressed == QMessageBox::Discard ? ChangedJobAnswer::kDiscard
                                               : ChangedJobAnswer::kCancel;
  }
  // If the save fails, the answer is false and the changed job stays in the window.
  if (answer == ChangedJobAnswer::kSave) return SaveJob(job_path_);
  return answer == ChangedJobAnswer::kDiscard;
}

// The job path, the saved text and the recent list change only after the file is written, so after
// a failure the job still counts as changed. The same copy of the fields is written and
// remembered.
bool MainWindow::SaveJob(const std::string& path) {
  FieldValues fields = CopyFields();
  if (auto failure = WriteJobFile(platform_.output, path, fields, cutter_)) {
    messages_.Show(*failure);
    return false;
  }
  job_path_ = path;
  saved_job_text_ = JobFileText(fields, cutter_);
  RememberRecent(kRecentJobs, path);
  SetSummary(QStringLiteral("Saved the job to ") + QFileInfo(PathText(path)).fileName());
  return true;
}

void MainWindow::SaveJobHere() {
  if (CommandRunning()) return;
  if (job_path_.empty())
    SaveJobAs();
  else
    SaveJob(job_path_);
}

void MainWindow::SaveJobAs() {
  if (CommandRunning()) return;
  // job_dialog_ stands in for the platform's dialog when it is set; OpenJobChosen makes the same
  // choice.
  FileDialog& dialog = job_dialog_ ? *job_dialog_ : platform_.dialog;
  dialog.SetFilter(kJobFilter);
  // A first save suggests a name beside the picture: "/p/cat.png" gives "/p/cat.tessary".
  if (job_path_.empty() && !picture_path_.empty()) {
    const std::size_t dot = picture_path_.rfind('.');
    dialog.SetFileName(picture_path_.substr(0, dot) + ".tessary");
  }
  if (!dialog.ShowSave()) return;
  std::string path = dialog.FileName();
  // "/p/relief" becomes "/p/relief.tessary", while a name typed with another extension is kept.
  if (!HasExtension(path)) path += ".tessary";
  SaveJob(path);
}

void MainWindow::OpenJobChosen() {
  if (CommandRunning()) return;
  FileDialog& dialog = job_dialog_ ? *job_dialog_ : platform_.dialog;
  dialog.SetFilter(kJobFilter);
  if (dialog.ShowOpen()) OpenJob(dialog.FileName());
}

// Returns false if a command is running, the user keeps the current job or the file cannot be
// read; the window's fields are untouched then. Once the file is read the job counts as opened,
// even if its picture is missing.
bool MainWindow::OpenJob(const std::string& path) {
  if (CommandRunning()) return false;
  if (!MayLeaveJob("opening another job")) return false;
  FieldValues fields;  // the entries the file leaves out are the defaults
  JobCutter cutter;
  std::vector<MovedJobPath> moved;
  // Reads into local variables, so a file that fails halfway leaves the window's fields and cutter
  // alone.
  if (auto problem = ReadJobFile(path, fields, &cutter, &moved)) {
    messages_.Show(*problem);
    SetSummary(QString::fromStdString(problem->text));
    return false;
  }
  FillFields(fields);
  // The picture the job names is loaded with the job's cutter; a loaded
  // one is loaded again only when the job names none.
  if (fields.pic_name.empty()) {
    SetCutter(cutter);
  } else {
    TakeCutter(cutter);
  }
  // A job copied with its files to another folder: said once the fields
  // are filled, before its picture loads.
  if (!moved.empty()) {
    std::string notes;
    for (const MovedJobPath& taken : moved) {
      if (!notes.empty()) notes += ' ';
      notes += JobPathMovedNote(taken);
    }
    messages_.Show(Message(Severity::kInformation, notes));
  }
  job_path_ = path;
  RememberRecent(kRecentJobs, path);
  // The job as the window holds it once opened: a later change is one to it.
  auto opened = [this] {
    saved_job_text_ = JobFileText(CopyFields(), cutter_);
    return true;
  };
  if (fields.pic_name.empty()) {
    SetSummary(QStringLiteral("Opened the job ") + QFileInfo(PathText(path)).fileName());
    return opened();
  }
  struct stat info;
  // Tested before loading so that the message can name the job as well as the missing picture. The
  // path is still put in the window and so stays part of the job.
  if (::stat(fields.pic_name.c_str(), &info) != 0) {  // the name's own bytes
    SetPicturePath(fields.pic_name);
    const Message missing = JobPictureMissingMessage(path, fields.pic_name);
    messages_.Show(missing);
    SetSummary(QString::fromStdString(missing.text));
    return opened();
  }
  OpenPicture(fields.pic_name);
  return opened();
}

// Each dialog waits on its own, the window live behind it; OK takes its
// values once they pass its checks.
void MainWindow::OpenOutputSettings() {
  // The dialog does not block this function, so the command could come again while one is up; the
  // search among the window's children keeps it to one.
  if (CommandRunning() || findChild<OutputSettingsDialog*>()) return;
  auto* dialog = new OutputSettingsDialog(machine_, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The values are read when accepted is emitted, while the dialog still exists; WA_DeleteOnClose
  // removes it afterwards.
  connect(dialog, &QDialog::accepted, this, [this, dialog] { SetMachine(dialog->Accepted()); });
  dialog->open();
}

void MainWindow::OpenCutterDialog() {
  if (CommandRunning() || findChild<CutterDialog*>()) return;
  // The dialog gets the units that the output settings hold when it is opened.
  auto* dialog = new CutterDialog(cutter_, machine_.output.units, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this, dialog] { SetCutter(dialog->Accepted(), true); });
  dialog->open();
}

// Goes by the name alone: whatever is not a job is tried as a picture. OpenDroppedFile sorts more
// finely and answers unknown kinds with a message.
void MainWindow::OpenGiven(const std::string& path) {
  if (IsJobName(path))
    OpenJob(path);
  else
    OpenPicture(path);
}

void MainWindow::OpenDroppedFile(const std::string& path) {
  // Checked again although dragEnterEvent did so, because a command may have started between the
  // drag and this queued call.
  if (CommandRunning()) return;
  if (IsJobName(path))
    OpenJob(path);
  else if (IsPictureName(path))
    OpenPicture(path);
  else if (IsGcodeName(path))
    CheckGcode(path);  // as File > Check G-code File… does
  else if (IsHeifName(path))
    messages_.Show(DroppedHeifMessage(path));  // the picture loaded stays
  else
    messages_.Show(DroppedFileMessage(path));
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // A drag that is not accepted here brings no drop, so text without URLs and drags during a
  // command are turned away at the start.
  if (event->mimeData()->hasUrls() && !CommandRunning()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty()) return;
  event->acceptProposedAction();
  // Only the first of several dropped files is used. toLocalFile is empty for a URL that is not a
  // local file; its text is then passed on instead, to be sorted by name like a path.
  const QString local = urls.constFirst().toLocalFile();
  // After the drop has been answered: the file's own command may show boxes.
  const std::string path =
      local.isEmpty() ? urls.constFirst().toString().toStdString() : FileSystemBytes(local);
  // The queued call runs once control is back in the event loop, when the event is gone; hence the
  // copy of the path.
  QMetaObject::invokeMethod(
      this, [this, path] { OpenDroppedFile(path); }, Qt::QueuedConnection);
}

}  // namespace tessary
