#include "frmMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QUrl>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "ControlNames.h"
#include "FileSystem.h"
#include "GeneralInfoTab.h"
#include "IntegerEntry.h"
#include "ListBatch.h"
#include "MadReader.h"
#include "MadWriter.h"
#include "NumberText.h"
#include "ScreenText.h"
#include "SystemAccess.h"
#include "TextList.h"
#include "curves/CurveGraphBinding.h"
#include "curves/CurvesTab.h"
#include "frmAbout.h"
#include "markers/MarkerTimelineBinding.h"
#include "markers/MarkersTab.h"

namespace orbel::ui {

namespace {

// Paths are kept as the file system's bytes; messages of the document module
// name them in UTF-8 and escape anything else.
std::string PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The path of the file-system bytes `path` (UTF-8 on Windows).
std::filesystem::path FileSystemPath(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

// What start-up takes for a missing or empty file: anything but a folder
// whose length the file system gives as 0 (a FIFO, a device) counts as empty.
bool IsMissingOrEmpty(const std::string& path) {
  std::error_code code;
  const std::filesystem::file_status status = std::filesystem::status(FileSystemPath(path), code);
  if (code || !std::filesystem::exists(status)) return true;
  if (std::filesystem::is_directory(status)) return false;  // the reader says what it is
  if (!std::filesystem::is_regular_file(status)) return true;
  const std::uintmax_t size = std::filesystem::file_size(FileSystemPath(path), code);
  return code || size == 0;
}

// Where the file dialogs start: the folder of the open document's file, or the
// platform's choice when the document has none.
QString StartFolder(const std::string& fileName) {
  if (fileName.empty()) return QString();
  return QFileInfo(QFile::decodeName(QByteArray::fromStdString(fileName))).absolutePath();
}

}  // namespace

frmMain::frmMain(MadDocument& document, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent),
      doc_(document),
      dialogs_(dialogs),
      platformSystem_(MakePlatformSystemAccess()),
      system_(platformSystem_.get()) {
  Name(this, "frmMain");
  setWindowTitle(QString::fromLatin1(kProgramTitle));

  sstMain = new QTabWidget;
  Name(sstMain, "sstMain");
  generalTab = new GeneralInfoTab;
  markersTab = new MarkersTab;
  curvesTab = new CurvesTab;
  sstMain->addTab(generalTab, QStringLiteral("General Info"));
  sstMain->addTab(markersTab, QStringLiteral("Animation Markers"));
  sstMain->addTab(curvesTab, QStringLiteral("Animation Curves"));
  setCentralWidget(sstMain);

  BindControls();
  CreateMenu();
  // A file dropped anywhere on the window opens; no child takes it as text.
  setAcceptDrops(true);
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  // Large enough for a usable curve graph, but never larger than the free area of the screen.
  QSize size(1000, 760);
  if (const QScreen* shownOn = screen()) size = size.boundedTo(shownOn->availableGeometry().size());
  resize(size);
}

frmMain::~frmMain() = default;

void frmMain::CreateMenu() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  Name(file->menuAction(), "mnuFile");
  auto item = [&](QMenu* menu, const char* name, const char* caption, QKeySequence shortcut,
                  void (frmMain::*handler)()) {
    QAction* action = menu->addAction(QString::fromLatin1(caption));
    Name(action, name);
    action->setShortcut(shortcut);
    if (handler != nullptr) {
      connect(action, &QAction::triggered, this, Dispatch([this, handler] { (this->*handler)(); }));
    }
    return action;
  };
  mnuFileNew = item(file, "mnuFileNew", "&New", QKeySequence(Qt::CTRL | Qt::Key_N), &frmMain::mnuFileNew_Click);
  mnuFileOpen = item(file, "mnuFileOpen", "&Open", QKeySequence(Qt::CTRL | Qt::Key_O), &frmMain::mnuFileOpen_Click);
  mnuFileSave = item(file, "mnuFileSave", "&Save", QKeySequence(Qt::CTRL | Qt::Key_S), &frmMain::mnuFileSave_Click);
  mnuFileSaveAs =
      item(file, "mnuFileSaveAs", "Save &As", QKeySequence(Qt::CTRL | Qt::Key_A), &frmMain::mnuFileSaveAs_Click);
  mnuFileSeperator = file->addSeparator();
  Name(mnuFileSeperator, "mnuFileSeperator");
  mnuFileExit = item(file, "mnuFileExit", "E&xit", QKeySequence(), &frmMain::mnuFileExit_Click);
  mnuFileSave->setEnabled(false);

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  Name(help->menuAction(), "mnuHElp");
  mnuHelpAbout = item(help, "mnuHelpAbout", "A&bout", QKeySequence(), &frmMain::mnuHelpAbout_Click);

  connect(sstMain, &QTabWidget::currentChanged, this, Dispatch([this, previous = 0](int current) mutable {
            sstMain_Click(previous);
            previous = current;
          }));
}

void frmMain::BindControls() {
  for (int i = 0; i < 2; ++i) {
    txtMADHEAD[i] = std::make_unique<TextBox>(generalTab->txtMADHEAD[i]);
    txtMADHEAD[i]->onChange = Dispatch([this, i] { txtMADHEAD_Change(i); });
  }
  txtMADINFO[0] = std::make_unique<TextBox>(generalTab->txtMADINFO[0]);
  txtMADINFO[0]->onChange = Dispatch([this] { txtMADINFO_Change(0); });
  lblMADINFO = generalTab->lblMADINFO;
  lstJoints = std::make_unique<ListBox>(generalTab->lstJoints);
  lstChannels = std::make_unique<ListBox>(generalTab->lstChannels);

  cboMARKName = std::make_unique<ComboBox>(markersTab->cboMARKName);
  cboMARKJointName = std::make_unique<ComboBox>(markersTab->cboMARKJointName);
  cboMARKJointChannelNo = std::make_unique<ComboBox>(markersTab->cboMARKJointChannelNo);
  cboMARKJointChannelUsed = std::make_unique<ComboBox>(markersTab->cboMARKJointChannelUsed);
  for (int i = 0; i < 4; ++i) txtMARKTimes[i] = std::make_unique<TextBox>(markersTab->txtMARKTimes[i]);
  BindMarkerHandlers();

  cboCURVName = std::make_unique<ComboBox>(curvesTab->cboCURVName);
  for (int i = 0; i < 2; ++i) txtCURV_Data[i] = std::make_unique<TextBox>(curvesTab->txtCURV_Data[i]);
  for (int i = 0; i < 4; ++i) txtCURV_Tangents[i] = std::make_unique<TextBox>(curvesTab->txtCURV_Tangents[i]);
  for (int i = 0; i < 2; ++i) txtCURV_Infinity[i] = std::make_unique<TextBox>(curvesTab->txtCURV_Infinity[i]);
  sldCURVKeyframes = std::make_unique<Slider>(curvesTab->sldCURVKeyframes);
  BindCurveHandlers();
}

void frmMain::Tell(std::string_view message, MessageIcon icon) {
  dialogs_.ShowMessage(QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())), icon);
}

bool frmMain::Form_Load(const QString& commandLine) { return Form_Load(QFile::encodeName(commandLine)); }

bool frmMain::Form_Load(const QByteArray& commandLine) {
  if (commandLine.isEmpty()) {
    ResetDocument(doc_);
    PopulateControls();
    return true;
  }
  // The words of the command line name the file as they stand when that file
  // exists: a file manager passes a name such as Bob's walk.MAD unquoted. Only
  // otherwise are quotes and apostrophes taken off, as typed around a path.
  // The name stays in the file system's bytes throughout, so that a name that
  // is not UTF-8 is opened, and saved to, as it is.
  std::string path = commandLine.toStdString();
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(FileSystemPath(path), ignored)) {
    std::erase(path, '"');
    std::erase(path, '\'');
  }
  doc_.FileName = path;
  if (IsMissingOrEmpty(path)) {
    dialogs_.ShowMessage(QStringLiteral("Error! File '") + QFile::decodeName(QByteArray::fromStdString(path)) +
                             QStringLiteral("' is a zero length file (!)\r\nExiting..."),
                         MessageIcon::None);
    return false;
  }
  MadDocument loaded;
  if (LoadInto(loaded, path)) {
    doc_ = std::move(loaded);
    mnuFileSave->setEnabled(true);  // the document has a file to be saved to
    if (TryPopulateControls()) return true;
    Tell("Cannot open " + QuotePath(doc_.FileName) + ": " + kNotEnoughMemory + ".", MessageIcon::Critical);
  }
  // A refused file is not kept as the document's file, so nothing can be
  // saved over it by accident: the program starts with a new document.
  StartAfresh();
  return true;
}

// Reads `path` into `target` as ResetDocument followed by ReadMadFile would, but
// only when the whole file is read; otherwise shows why and leaves `target`.
bool frmMain::LoadInto(MadDocument& target, const std::string& path) {
  MadDocument loaded;
  loaded.FileName = path;
  MadStatus status = ReadMadFile(loaded, [this](const std::string& notice) {
    dialogs_.ShowMessage(ToScreenText(notice), MessageIcon::Critical);
  });
  if (!status) {
    Tell(status.message, MessageIcon::Critical);
    return false;
  }
  target = std::move(loaded);
  return true;
}

void frmMain::mnuFileNew_Click() {
  mnuFileSave->setEnabled(false);
  ResetDocument(doc_);
  doc_.FileName.clear();
  PopulateControls();
}

void frmMain::mnuFileOpen_Click() {
  const QString path = dialogs_.ChooseFile(FileDialogForm::Open, StartFolder(doc_.FileName));
  if (path.isEmpty()) return;
  OpenFile(path);
}

void frmMain::OpenFile(const QString& path) {
  // Choosing the file of the current document does not reload it.
  if (PathBytes(path) == doc_.FileName) return;
  MadDocument loaded;
  if (!LoadInto(loaded, PathBytes(path))) return;  // the previous document, its file and Save stay
  // Filling the lists from a large document can still run out of memory;
  // the previous document then comes back with its controls.
  std::swap(doc_, loaded);
  if (!TryPopulateControls()) {
    doc_ = std::move(loaded);
    loaded = MadDocument{};
    if (!TryPopulateControls()) StartAfresh();
    Tell("Cannot open " + QuotePath(PathBytes(path)) + ": " + kNotEnoughMemory + ".", MessageIcon::Critical);
    return;
  }
  mnuFileSave->setEnabled(true);
}

bool frmMain::TryPopulateControls() {
  try {
    PopulateControls();
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  isPopulating_ = false;
  return false;
}

void frmMain::StartAfresh() {
  ResetDocument(doc_);
  doc_.FileName.clear();
  mnuFileSave->setEnabled(false);
  PopulateControls();
}

bool frmMain::Save() {
  MadStatus status = SaveMadFile(doc_);  // RebuildStringTable, ComputeChunkSizes, WriteMadFile
  if (!status) Tell(status.message, MessageIcon::Critical);
  return status.ok;
}

void frmMain::mnuFileSave_Click() { Save(); }

void frmMain::mnuFileSaveAs_Click() {
  const QString path = dialogs_.ChooseFile(FileDialogForm::Save, StartFolder(doc_.FileName));
  if (path.isEmpty()) return;
  const std::string chosen = PathBytes(path);
  if (chosen == doc_.FileName) {
    if (Save()) mnuFileSave->setEnabled(true);
    return;
  }
  std::string previous = std::move(doc_.FileName);
  doc_.FileName = chosen;
  // A save that failed did not make the document the chosen file's, and
  // leaves File > Save as it was; one that worked gives Save its file.
  if (Save()) {
    mnuFileSave->setEnabled(true);
  } else {
    doc_.FileName = std::move(previous);
  }
}

void frmMain::mnuFileExit_Click() { close(); }

void frmMain::closeEvent(QCloseEvent* event) {
  // Form_Unload: every other window of the program closes with the main window.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window != this && window->isVisible()) window->close();
  }
  event->accept();
}

namespace {
// The one local file of a drag, or nothing.
QString DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return QString();
  const QUrl url = data->urls().first();
  return url.isLocalFile() ? url.toLocalFile() : QString();
}
}  // namespace

bool frmMain::TakeFileDrag(QEvent* event) {
  // Drags of files: a single local file is opened wherever it is dropped;
  // other files and links are refused, and none of them reaches a text box as
  // text. Drags of plain text are left to the controls.
  auto* drag = static_cast<QDropEvent*>(event);
  if (drag->mimeData() == nullptr || !drag->mimeData()->hasUrls()) return false;
  const QString path = DroppedFile(drag->mimeData());
  if (path.isEmpty()) {
    drag->ignore();
    return true;
  }
  drag->acceptProposedAction();
  if (event->type() == QEvent::Drop) Dispatch([this, &path] { OpenFile(path); })();
  return true;
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) && TakeFileDrag(event)) {
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void frmMain::dragEnterEvent(QDragEnterEvent* event) { TakeFileDrag(event); }

void frmMain::dropEvent(QDropEvent* event) { TakeFileDrag(event); }

void frmMain::sstMain_Click(int /*previousTab*/) { PopulateControls(); }

void frmMain::RefreshViews() {
  RefreshCurveViews(*this);
  RefreshMarkerViews(*this);
}

void frmMain::mnuHelpAbout_Click() {
  // Made anew for every opening; the main window waits until it is closed.
  frmAbout about(*system_, dialogs_, this);
  about.exec();
}

void frmMain::PopulateControls() {
  isPopulating_ = true;
  txtMADHEAD[0]->SetText(doc_.DocumentName);
  txtMADHEAD[1]->SetText(DecimalText(doc_.Version));
  txtMADINFO[0]->SetText(DecimalText(doc_.FramesPerSecond));
  lblMADINFO[1]->setText(QString::fromStdString(DecimalText(doc_.MarkerCount)));
  lblMADINFO[2]->setText(QString::fromStdString(DecimalText(doc_.CurveCount)));
  lblMADINFO[3]->setText(QString::fromStdString(DecimalText(doc_.JointMapCount)));
  lblMADINFO[4]->setText(QString::fromStdString(DecimalText(doc_.IndexCount)));

  {
    // The lists show their new entries together, once, when this batch ends.
    const ListBatch batch;
    lstChannels->Clear();
    lstJoints->Clear();
    cboCURVName->Clear();
    cboMARKJointChannelNo->Clear();
    cboMARKJointChannelUsed->Clear();
    cboMARKJointName->Clear();
    cboMARKName->Clear();

    // Each joint name once, in order of first use; letter case matters. The
    // lists are sized for names of average length, so they rarely grow.
    constexpr std::size_t kNameBytes = 24;
    const auto markerCount = static_cast<std::size_t>(doc_.Markers.Size());
    const auto curveCount = static_cast<std::size_t>(doc_.Curves.Size());
    DistinctTextList joints;
    TextList markers;
    markers.Reserve(markerCount, markerCount * kNameBytes);
    for (const MadMarker& marker : doc_.Markers) {
      for (const MadJointMap& jointMap : marker.JointMaps) joints.Add(jointMap.Name);
      markers.Append(marker.Name);
    }
    // One entry per curve, so that an entry's position is the curve's position - 1.
    TextList curves;
    curves.Reserve(curveCount, curveCount * kNameBytes);
    for (const MadCurve& curve : doc_.Curves) curves.Append(curve.Name);

    lstJoints->AddItems(joints.Texts());
    lstChannels->AddItems(curves);
    cboMARKJointChannelUsed->AddItems(curves);
    cboMARKName->AddItems(markers);
    cboCURVName->AddItems(curves);
  }
  isPopulating_ = false;
}

void frmMain::txtMADHEAD_Change(int index) {
  if (isPopulating_) return;
  // The name box is read as a number too, and refused like the others when it
  // starts with one that is too large.
  const IntegerEntry entry = ReadIntegerEntry(txtMADHEAD[index]->Text());
  if (!entry) {
    Tell(entry.message, MessageIcon::None);
    return;
  }
  if (index == 0) {
    doc_.DocumentName = txtMADHEAD[0]->Text();
  } else {
    doc_.Version = entry.value;
  }
}

void frmMain::txtMADINFO_Change(int index) {
  if (isPopulating_) return;
  const IntegerEntry entry = ReadIntegerEntry(txtMADINFO[index]->Text());
  if (!entry) {
    Tell(entry.message, MessageIcon::None);
    return;
  }
  if (index == 0) doc_.FramesPerSecond = entry.value;
}

}  // namespace orbel::ui
