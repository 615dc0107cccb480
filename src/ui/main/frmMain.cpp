#include "frmMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QUndoCommand>
#include <QUndoStack>
#include <QUrl>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "ControlNames.h"
#include "FileSystem.h"
#include "GeneralInfoTab.h"
#include "IntegerEntry.h"
#include "ListBatch.h"
#include "MadEdit.h"
#include "MadReader.h"
#include "MadWriter.h"
#include "NumberText.h"
#include "SafeFileWriter.h"
#include "ScreenText.h"
#include "SessionSettings.h"
#include "SystemAccess.h"
#include "TextList.h"
#include "WindowFit.h"
#include "curves/CurveGraphBinding.h"
#include "curves/CurvesTab.h"
#include "frmAbout.h"
#include "markers/MarkerTimelineBinding.h"
#include "markers/MarkersTab.h"

namespace orbel::ui {

namespace {

// Paths are kept as the file system's bytes; messages of the document module
// name them in UTF-8 and escape anything else. On Windows the bytes are UTF-8,
// which the document module turns into the wide paths of the file calls (Qt's
// encodeName would give the ANSI code page there, which lacks most characters).
std::string PathBytes(const QString& path) {
#ifdef _WIN32
  return path.toUtf8().toStdString();
#else
  return QFile::encodeName(path).toStdString();
#endif
}

// The text of the path of file-system bytes `path`, for the window and messages.
QString PathText(const std::string& path) {
#ifdef _WIN32
  return QString::fromStdString(path);
#else
  return QFile::decodeName(QByteArray::fromStdString(path));
#endif
}

// The path of the file-system bytes `path` (UTF-8 on Windows).
std::filesystem::path FileSystemPath(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

// Why start-up cannot open the file named on its command line, or nothing
// when it is a regular file with something in it.
std::optional<QString> StartupRefusal(const std::string& path) {
  std::error_code code;
  const std::filesystem::file_status status = std::filesystem::status(FileSystemPath(path), code);
  if (code || !std::filesystem::exists(status)) return QStringLiteral("does not exist");
  if (!std::filesystem::is_regular_file(status)) return QStringLiteral("is not a regular file");
  const std::uintmax_t size = std::filesystem::file_size(FileSystemPath(path), code);
  if (code) return QStringLiteral("does not exist");
  if (size == 0) return QStringLiteral("is a zero length file");
  return std::nullopt;
}

// Keys that are the document's undo and redo, also where a text box has the focus.
bool IsUndoOrRedoKey(const QKeyEvent& key) {
  const QKeyCombination combination = key.keyCombination();
  const QKeySequence pressed(combination);
  for (const QKeySequence& sequence : {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y),
                                       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}) {
    if (pressed == sequence) return true;
  }
  return key.matches(QKeySequence::Undo) || key.matches(QKeySequence::Redo);
}

// The window's first size, without its frame: large enough for a usable curve graph.
constexpr QSize kOpeningSize(1000, 760);

// A text box, or a list that takes typed text (its text box passes its keys
// on to the list, which has the focus).
bool TakesText(QObject* control) {
  if (qobject_cast<QLineEdit*>(control) != nullptr) return true;
  const auto* list = qobject_cast<QComboBox*>(control);
  return list != nullptr && list->isEditable();
}

// One step of the document's history: what one user action (a keystroke or a
// run of them in one box, a click, a rename, a whole drag) changed, and where
// the user was before and after it.
class DocumentStep final : public QUndoCommand {
 public:
  DocumentStep(frmMain& window, const QString& text, MadChangeSet changes, const ViewPlace& before,
               const ViewPlace& after, const TextBox* typedBox, int typingRun)
      : window_(window),
        changes_(std::move(changes)),
        before_(before),
        after_(after),
        typedBox_(typedBox),
        typingRun_(typingRun) {
    setText(text);
  }

  void undo() override { window_.ApplyStep(changes_, true, before_); }
  void redo() override {
    // Pushed once the action has made its changes: the first redo is theirs.
    if (std::exchange(fresh_, false)) return;
    window_.ApplyStep(changes_, false, after_);
  }
  // Keystrokes in one box merge while the run lasts and the user stays where
  // the last one left them.
  int id() const override { return typedBox_ != nullptr ? 1 : -1; }
  bool mergeWith(const QUndoCommand* other) override {
    auto* later = const_cast<DocumentStep*>(static_cast<const DocumentStep*>(other));
    if (later->typedBox_ != typedBox_ || later->typingRun_ != typingRun_ || !(later->before_ == after_)) return false;
    changes_.Absorb(std::move(later->changes_));
    changes_.Finish();
    after_ = later->after_;
    // Typed back to where the run began: the step goes, and a document
    // typed back to its saved state counts as unchanged.
    if (changes_.Empty()) setObsolete(true);
    return true;
  }

 private:
  frmMain& window_;
  MadChangeSet changes_;
  ViewPlace before_;
  ViewPlace after_;
  const TextBox* typedBox_;
  int typingRun_;
  bool fresh_ = true;
};

// The step names share their text: a history of many steps holds each name once.
QString SharedText(const QString& text) {
  static QHash<QString, QString> texts;
  auto it = texts.find(text);
  if (it == texts.end()) it = texts.insert(text, text);
  return it.value();
}

// A splitter that starts where the user last left its like in any window of
// this run, and keeps every move of the user's for the windows opened later.
void KeepInSession(QSplitter& splitter, QByteArray& state) {
  if (!state.isEmpty()) splitter.restoreState(state);
  QObject::connect(&splitter, &QSplitter::splitterMoved, &splitter,
                   [&splitter, &state] { state = splitter.saveState(); });
}

// Where the file dialogs start: the folder of the open document's file, or the
// platform's choice when the document has none.
QString StartFolder(const std::string& fileName) {
  if (fileName.empty()) return QString();
  return QFileInfo(PathText(fileName)).absolutePath();
}

}  // namespace

frmMain::frmMain(MadDocument& document, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent),
      doc_(document),
      dialogs_(dialogs),
      platformSystem_(MakePlatformSystemAccess()),
      system_(platformSystem_.get()),
      undoStack_(new QUndoStack(this)) {
  Name(this, "frmMain");

  sstMain = new QTabWidget;
  Name(sstMain, "sstMain");
  generalTab = new GeneralInfoTab;
  markersTab = new MarkersTab;
  curvesTab = new CurvesTab;
  sstMain->addTab(generalTab, QStringLiteral("General Info"));
  sstMain->addTab(markersTab, QStringLiteral("Animation Markers"));
  sstMain->addTab(curvesTab, QStringLiteral("Animation Curves"));
  // A bar above the tabs tells when the open file changed on disk.
  fraFileChanged = new QFrame;
  Name(fraFileChanged, "fraFileChanged");
  fraFileChanged->setFrameShape(QFrame::StyledPanel);
  fraFileChanged->setAutoFillBackground(true);
  fraFileChanged->setBackgroundRole(QPalette::ToolTipBase);
  lblFileChanged = new QLabel;
  Name(lblFileChanged, "lblFileChanged");
  lblFileChanged->setTextFormat(Qt::PlainText);
  cmdFileReload = new QPushButton(QStringLiteral("&Reload"));
  Name(cmdFileReload, "cmdFileReload");
  cmdFileIgnore = new QPushButton(QStringLiteral("&Ignore"));
  Name(cmdFileIgnore, "cmdFileIgnore");
  auto* barLayout = new QHBoxLayout(fraFileChanged);
  barLayout->setContentsMargins(8, 4, 8, 4);
  barLayout->addWidget(lblFileChanged, 1);
  barLayout->addWidget(cmdFileReload);
  barLayout->addWidget(cmdFileIgnore);
  fraFileChanged->hide();
  auto* central = new QWidget;
  auto* centralLayout = new QVBoxLayout(central);
  centralLayout->setContentsMargins(0, 0, 0, 0);
  centralLayout->setSpacing(0);
  centralLayout->addWidget(fraFileChanged);
  centralLayout->addWidget(sstMain, 1);
  setCentralWidget(central);

  BindControls();
  CreateMenu();
  KeepInSession(*curvesTab->splCURVGraph, Session().curvesSplitter);
  KeepInSession(*markersTab->splMARKTimeline, Session().markersSplitter);
  connect(cmdFileReload, &QPushButton::clicked, this, Dispatch([this] { cmdFileReload_Click(); }));
  connect(cmdFileIgnore, &QPushButton::clicked, this, Dispatch([this] { cmdFileIgnore_Click(); }));
  connect(undoStack_, &QUndoStack::cleanChanged, this, [this](bool clean) { setWindowModified(!clean); });
  UpdateTitle();
  // A file dropped anywhere on the window opens; no child takes it as text.
  setAcceptDrops(true);
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  // Large enough for a usable curve graph and as large as the layout needs,
  // but with its frame on the free area of the screen. The frame is only
  // estimated here; once the window is shown and framed it fits by its own.
  const QScreen* shownOn = screen();
  openingSize_ = shownOn != nullptr
                     ? OpeningSize(kOpeningSize, minimumSizeHint(), shownOn->availableGeometry(), kFrameEstimate)
                     : kOpeningSize;
  resize(openingSize_);
}

bool frmMain::event(QEvent* event) {
  const bool taken = QMainWindow::event(event);
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowActivate:
      if (!framed_ && isVisible()) FitFrameOnScreen();
      break;
    default:
      break;
  }
  return taken;
}

void frmMain::FitFrameOnScreen() {
  // The frame is known once the window manager has drawn it; on X11 that is
  // some time after the window was shown.
  const QRect inner = geometry();
  const QRect outer = frameGeometry();
  const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                       outer.bottom() - inner.bottom());
  if (frame.isNull()) return;
  framed_ = true;
  // A window given another size or state before it was shown keeps it.
  const QScreen* shownOn = screen();
  const Qt::WindowStates sized = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
  if (shownOn == nullptr || size() != openingSize_ || windowState().testAnyFlags(sized)) return;
  // The opening size again, with the frame as it is: smaller where the
  // estimate was short, larger where it was more than the frame.
  const QRect available = shownOn->availableGeometry();
  const QSize fitted = OpeningSize(kOpeningSize, minimumSizeHint(), available, frame);
  if (fitted != size()) resize(fitted);
  const QPoint place = PlaceWithin(QRect(outer.topLeft(), fitted.grownBy(frame)), available);
  if (place != outer.topLeft()) move(place);
}

frmMain::~frmMain() {
  // The history goes first: clearing it signals its state, and the window
  // must still be whole for the handlers of those signals.
  undoStack_->disconnect(this);
  delete undoStack_;
}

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
  mnuFileRevert = item(file, "mnuFileRevert", "&Revert", QKeySequence(), &frmMain::mnuFileRevert_Click);
  mnuFileSeperator = file->addSeparator();
  Name(mnuFileSeperator, "mnuFileSeperator");
  mnuFileExit = item(file, "mnuFileExit", "E&xit", QKeySequence(), &frmMain::mnuFileExit_Click);
  mnuFileSave->setEnabled(false);

  mnuEdit = menuBar()->addMenu(QStringLiteral("&Edit"));
  Name(mnuEdit->menuAction(), "mnuEdit");
  mnuEditUndo = item(mnuEdit, "mnuEditUndo", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), &frmMain::mnuEditUndo_Click);
  mnuEditRedo = item(mnuEdit, "mnuEditRedo", "&Redo", QKeySequence(), &frmMain::mnuEditRedo_Click);
  mnuEditRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
  // Each names the step it takes back or makes again.
  const auto named = [](QAction* action, const QString& verb, const QString& step, bool enabled) {
    action->setText(step.isEmpty() ? verb : verb + QLatin1Char(' ') + step);
    action->setEnabled(enabled);
  };
  const auto update = [this, named] {
    named(mnuEditUndo, QStringLiteral("&Undo"), undoStack_->undoText(), undoStack_->canUndo());
    named(mnuEditRedo, QStringLiteral("&Redo"), undoStack_->redoText(), undoStack_->canRedo());
  };
  connect(undoStack_, &QUndoStack::indexChanged, this, update);
  connect(undoStack_, &QUndoStack::cleanChanged, this, update);
  update();

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  Name(help->menuAction(), "mnuHElp");
  mnuHelpAbout = item(help, "mnuHelpAbout", "A&bout", QKeySequence(), &frmMain::mnuHelpAbout_Click);

  connect(sstMain, &QTabWidget::currentChanged, this, Dispatch([this, previous = 0](int current) mutable {
            sstMain_Click(previous);
            previous = current;
          }));
}

void frmMain::BindControls() {
  const char* const headNames[] = {"Typing in MAD Name", "Typing in MAD Version"};
  for (int i = 0; i < 2; ++i) {
    txtMADHEAD[i] = std::make_unique<TextBox>(generalTab->txtMADHEAD[i]);
    txtMADHEAD[i]->onChange = Dispatch(Typing(headNames[i], *txtMADHEAD[i]), [this, i] { txtMADHEAD_Change(i); });
  }
  txtMADINFO[0] = std::make_unique<TextBox>(generalTab->txtMADINFO[0]);
  txtMADINFO[0]->onChange =
      Dispatch(Typing("Typing in Frames per second", *txtMADINFO[0]), [this] { txtMADINFO_Change(0); });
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

  // The lists of names are found by typing letters of a name; the channel
  // numbers, 1 to n, are not.
  for (ComboBox* names :
       {cboMARKName.get(), cboMARKJointName.get(), cboMARKJointChannelUsed.get(), cboCURVName.get()}) {
    names->FindByTyping();
  }
}

void frmMain::Tell(std::string_view message, MessageIcon icon) {
  dialogs_.ShowMessage(QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())), icon);
}

bool frmMain::Form_Load(const QString& commandLine) {
  return Form_Load(QByteArray::fromStdString(PathBytes(commandLine)));
}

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
  if (const std::optional<QString> refusal = StartupRefusal(path)) {
    dialogs_.ShowMessage(QStringLiteral("Error! File '") + PathText(path) + QStringLiteral("' ") + *refusal +
                             QStringLiteral(" (!)\r\nExiting..."),
                         MessageIcon::None);
    return false;
  }
  MadDocument loaded;
  if (LoadInto(loaded, path)) {
    doc_ = std::move(loaded);
    mnuFileSave->setEnabled(true);  // the document has a file to be saved to
    ForgetHistory();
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
  OfferRestore(path);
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
  if (!MayDropChanges()) return;
  mnuFileSave->setEnabled(false);
  ResetDocument(doc_);
  doc_.FileName.clear();
  ForgetHistory();
  PopulateControls();
}

void frmMain::mnuFileOpen_Click() {
  const QString path = dialogs_.ChooseFile(FileDialogForm::Open, StartFolder(doc_.FileName));
  if (path.isEmpty()) return;
  OpenFile(path);
}

void frmMain::OpenFile(const QString& path) {
  // Choosing the file of the current document reads it again.
  if (!doc_.FileName.empty() && PathBytes(path) == doc_.FileName) {
    RevertFile();
    return;
  }
  if (!MayDropChanges()) return;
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
  ForgetHistory();
}

void frmMain::mnuFileRevert_Click() {
  if (!doc_.FileName.empty()) RevertFile();
}

void frmMain::RevertFile() {
  if (HasUnsavedChanges() && !dialogs_.AskToRevert(DocumentTitleName())) return;
  ReadAgain();
}

void frmMain::ReadAgain() {
  MadDocument loaded;
  if (!LoadInto(loaded, doc_.FileName)) return;  // the document stays, with its changes and history
  std::swap(doc_, loaded);
  if (!TryPopulateControls()) {
    doc_ = std::move(loaded);
    loaded = MadDocument{};
    if (!TryPopulateControls()) StartAfresh();
    Tell("Cannot open " + QuotePath(doc_.FileName) + ": " + kNotEnoughMemory + ".", MessageIcon::Critical);
    return;
  }
  mnuFileSave->setEnabled(true);
  ForgetHistory();
}

bool frmMain::HasUnsavedChanges() const { return !undoStack_->isClean(); }

bool frmMain::MayDropChanges() {
  if (!HasUnsavedChanges()) return true;
  switch (dialogs_.AskToSaveChanges(DocumentTitleName())) {
    case SaveChoice::Save:
      // A document without a file is saved as one the user names.
      return doc_.FileName.empty() ? SaveAs() : Save();
    case SaveChoice::Discard:
      return true;
    case SaveChoice::Cancel:
      break;
  }
  return false;
}

void frmMain::ForgetHistory() {
  if (gesture_) gesture_.reset();
  undoStack_->clear();  // also clean: nothing is unsaved
  undoStack_->setClean();
  ++typingRun_;
  RememberDisk();
  UpdateTitle();
}

void frmMain::RememberDisk() {
  diskPath_ = doc_.FileName;
  diskIdentity_ = diskPath_.empty() ? FileIdentity{} : IdentityOf(diskPath_);
  ignoredIdentity_.reset();
  fraFileChanged->hide();
}

void frmMain::OfferRestore(const std::string& path) {
  const std::string backup = UnfinishedSaveBackup(path);
  if (backup.empty()) return;
  const QString name = QFileInfo(PathText(path)).fileName();
  if (!dialogs_.AskToRestoreBackup(name, PathText(backup))) return;
  std::string error;
  if (!RestoreUnfinishedSave(path, backup, error)) {
    Tell("Could not restore " + QuotePath(path) + " from " + QuotePath(backup) + ": " + error + ".",
         MessageIcon::Critical);
  }
}

void frmMain::CheckDisk() {
  if (diskPath_.empty() || diskPath_ != doc_.FileName) return;
  const FileIdentity now = IdentityOf(diskPath_);
  if (now == diskIdentity_) {
    fraFileChanged->hide();
    return;
  }
  if (now == ignoredIdentity_) return;
  const QString name = DocumentTitleName();
  lblFileChanged->setText(now.exists ? QStringLiteral("%1 has been changed on disk.").arg(name)
                                     : QStringLiteral("%1 has been deleted from the disk.").arg(name));
  cmdFileReload->setVisible(now.exists);
  fraFileChanged->show();
}

void frmMain::cmdFileReload_Click() {
  // Unsaved changes are saved or dropped as the user answers, then the file is read again.
  if (!MayDropChanges()) return;
  ReadAgain();
}

void frmMain::cmdFileIgnore_Click() {
  ignoredIdentity_ = IdentityOf(diskPath_);
  fraFileChanged->hide();
}

void frmMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) CheckDisk();
}

QString frmMain::DocumentTitleName() const {
  if (doc_.FileName.empty()) return QStringLiteral("Untitled");
  return QFileInfo(PathText(doc_.FileName)).fileName();
}

void frmMain::UpdateTitle() {
  setWindowFilePath(doc_.FileName.empty() ? QString() : PathText(doc_.FileName));
  setWindowTitle(DocumentTitleName() + QStringLiteral("[*] \u2014 ") + QString::fromLatin1(kProgramTitle));
  setWindowModified(HasUnsavedChanges());
  if (mnuFileRevert != nullptr) mnuFileRevert->setEnabled(!doc_.FileName.empty());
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
  ForgetHistory();
  PopulateControls();
}

bool frmMain::Save() {
  // Another program may have written or removed the file since it was
  // opened or saved here: it is overwritten only when the user says so.
  if (!diskPath_.empty() && diskPath_ == doc_.FileName) {
    const FileIdentity now = IdentityOf(diskPath_);
    if (now != diskIdentity_ && !dialogs_.AskToOverwriteChangedFile(DocumentTitleName(), !now.exists)) return false;
  }
  std::vector<std::string> notices;
  MadStatus status = SaveMadFile(doc_, [&notices](const std::string& notice) { notices.push_back(notice); });
  for (const std::string& notice : notices) Tell(notice, MessageIcon::Exclamation);
  if (!status) {
    Tell(status.message, MessageIcon::Critical);
    return false;
  }
  // The history stays; this point of it is the saved document.
  undoStack_->setClean();
  RememberDisk();
  return true;
}

void frmMain::mnuFileSave_Click() { Save(); }

void frmMain::mnuFileSaveAs_Click() { SaveAs(); }

bool frmMain::SaveAs() {
  const QString path = dialogs_.ChooseFile(FileDialogForm::Save, StartFolder(doc_.FileName));
  if (path.isEmpty()) return false;
  const std::string chosen = PathBytes(path);
  if (chosen == doc_.FileName) {
    if (!Save()) return false;
    mnuFileSave->setEnabled(true);
    return true;
  }
  std::string previous = std::move(doc_.FileName);
  doc_.FileName = chosen;
  // A save that failed did not make the document the chosen file's, and
  // leaves File > Save as it was; one that worked gives Save its file.
  if (!Save()) {
    doc_.FileName = std::move(previous);
    return false;
  }
  mnuFileSave->setEnabled(true);
  UpdateTitle();
  return true;
}

void frmMain::mnuFileExit_Click() { close(); }

void frmMain::closeEvent(QCloseEvent* event) {
  // Unsaved changes are saved or dropped as the user answers; Cancel keeps the window.
  bool mayClose = false;
  Dispatch([this, &mayClose] {
    EndGesture();  // a drag still held is kept as it stands
    mayClose = MayDropChanges();
  })();
  if (!mayClose) {
    event->ignore();
    return;
  }
  // Form_Unload: every other window of the program closes with the main window.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window != this && window->isVisible()) window->close();
  }
  event->accept();
}

void frmMain::mnuEditUndo_Click() {
  // Never in the middle of a drag: the drag is one step once it ends.
  if (gesture_ == nullptr && undoStack_->canUndo()) undoStack_->undo();
}

void frmMain::mnuEditRedo_Click() {
  if (gesture_ == nullptr && undoStack_->canRedo()) undoStack_->redo();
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
  if (type == QEvent::ShortcutOverride && TakesText(watched) && IsUndoOrRedoKey(*static_cast<QKeyEvent*>(event))) {
    // The box would take the key for its own text undo, which would bring
    // back its text but not what the edit changed: left unclaimed, the key
    // reaches the document's Undo and Redo. So too in a list that finds by
    // typing, where the text is only a search.
    return true;
  }
  if (type == QEvent::FocusOut && qobject_cast<QLineEdit*>(watched) != nullptr) {
    ++typingRun_;  // the next keystroke starts a step of its own
  }
  return QMainWindow::eventFilter(watched, event);
}

void frmMain::dragEnterEvent(QDragEnterEvent* event) { TakeFileDrag(event); }

void frmMain::dropEvent(QDropEvent* event) { TakeFileDrag(event); }

void frmMain::sstMain_Click(int /*previousTab*/) { PopulateControlsOnTabChange(); }

void frmMain::RefreshViews() {
  ++viewRefreshes_;
  RefreshCurveViews(*this);
  RefreshMarkerViews(*this);
}

void frmMain::RunUserAction(const std::function<void()>& body) {
  static const ActionName unnamed;
  const ActionScope action(*this, unnamed);
  body();
}

frmMain::ActionScope::ActionScope(frmMain& window, const ActionName& name) : window_(window) {
  window_.BeginAction(name);
}

frmMain::ActionScope::~ActionScope() { window_.EndAction(); }

void frmMain::BeginAction(const ActionName& name) {
  if (handlerDepth_++ > 0) return;
  linkWarned_ = false;
  ++actionsRun_;
  action_ = &name;
  placeBefore_ = CurrentPlace();
}

void frmMain::EndAction() {
  if (handlerDepth_ == 1) ShowLinkWarning();  // still inside the action: it can run no handler of another
  if (--handlerDepth_ > 0) return;
  PushStep();
  action_ = nullptr;
  RefreshViews();
}

MadChangeSet* frmMain::Recording() {
  if (!recording_ || handlerDepth_ == 0) return nullptr;
  return gesture_ ? &gesture_->changes : &recorded_;
}

void frmMain::PushStep() {
  if (gesture_ || recorded_.Empty()) return;  // a gesture's step comes when it ends
  MadChangeSet changes = std::exchange(recorded_, MadChangeSet{});
  changes.Finish();
  if (changes.Empty()) return;
  NoteChanges(changes);
  const TextBox* typed = action_ != nullptr ? action_->typedBox : nullptr;
  // Any other step ends a run of keystrokes.
  if (typed == nullptr) ++typingRun_;
  const QString text = action_ != nullptr && !action_->text.isEmpty() ? action_->text : QStringLiteral("Edit");
  undoStack_->push(new DocumentStep(*this, SharedText(text), std::move(changes), placeBefore_, CurrentPlace(), typed,
                                    typingRun_));
}

void frmMain::BeginGesture(const QString& text) {
  if (gesture_) return;
  gesture_ = std::make_unique<Gesture>();
  gesture_->text = text;
  gesture_->before = handlerDepth_ > 0 ? placeBefore_ : CurrentPlace();
  // What the action that starts the gesture changed so far belongs to it.
  gesture_->changes = std::exchange(recorded_, MadChangeSet{});
}

void frmMain::EndGesture() {
  if (!gesture_) return;
  const std::unique_ptr<Gesture> gesture = std::move(gesture_);
  gesture->changes.Finish();
  if (gesture->changes.Empty()) return;
  NoteChanges(gesture->changes);
  ++typingRun_;
  undoStack_->push(new DocumentStep(*this, gesture->text, std::move(gesture->changes), gesture->before, CurrentPlace(),
                                    nullptr, typingRun_));
}

void frmMain::SetCurrentTime(double seconds) {
  if (!std::isfinite(seconds) || seconds == currentTime_) return;
  currentTime_ = seconds;
  // Outside an action nothing else brings the views up to date.
  if (handlerDepth_ == 0) RefreshViews();
}

void frmMain::ResetGesture() {
  if (!gesture_) return;
  gesture_->changes.Undo(doc_);
  NoteChanges(gesture_->changes);
  gesture_->changes = MadChangeSet{};
}

void frmMain::Refuse(std::string_view message) { Tell(message, MessageIcon::Exclamation); }

void frmMain::CancelGesture() {
  if (!gesture_) return;
  const std::unique_ptr<Gesture> gesture = std::move(gesture_);
  gesture->changes.Undo(doc_);
  NoteChanges(gesture->changes);
  ShowCurrentKeyframe();
}

ViewPlace frmMain::CurrentPlace() const {
  ViewPlace place;
  place.tab = sstMain->currentIndex();
  place.curve = cboCURVName->ListIndex();
  place.keyframe = sldCURVKeyframes->Value();
  place.marker = cboMARKName->ListIndex();
  place.jointMap = cboMARKJointName->ListIndex();
  place.channel = cboMARKJointChannelNo->ListIndex();
  return place;
}

void frmMain::ApplyStep(const MadChangeSet& changes, bool undo, const ViewPlace& place) {
  // One action of its own, which records nothing: the step is the record.
  static const ActionName unnamed;
  const ActionScope action(*this, unnamed);
  const bool wasRecording = std::exchange(recording_, false);
  if (undo) {
    changes.Undo(doc_);
  } else {
    changes.Redo(doc_);
  }
  NoteChanges(changes);
  ShowPlace(place, changes.ChangesListsOrNames());
  recording_ = wasRecording;
  ++typingRun_;
}

void frmMain::ShowPlace(const ViewPlace& place, bool refill) {
  // The tab of the step; a change of tab fills the lists again.
  if (sstMain->currentIndex() != place.tab) {
    sstMain->setCurrentIndex(place.tab);
  } else if (refill) {
    PopulateControls();
  } else if (place.tab == 0) {
    ShowHeader();
  }
  if (place.tab == 1 && place.marker >= 0 && place.marker < cboMARKName->ListCount()) {
    // The marker with its joint map and channel number, shown as when picked.
    cboMARKName->SetListIndex(place.marker);
    if (place.jointMap > 0 && place.jointMap < cboMARKJointName->ListCount())
      cboMARKJointName->SetListIndex(place.jointMap);
    if (place.channel > 0 && place.channel < cboMARKJointChannelNo->ListCount())
      cboMARKJointChannelNo->SetListIndex(place.channel);
  } else if (place.tab == 2 && place.curve >= 0 && place.curve < cboCURVName->ListCount()) {
    // The curve, then its keyframe as a move of the slider shows it.
    cboCURVName->SetListIndex(place.curve);
    if (sldCURVKeyframes->Value() != place.keyframe) sldCURVKeyframes->MoveTo(place.keyframe);
  }
}

void frmMain::ShowHeader() {
  isPopulating_ = true;
  txtMADHEAD[0]->SetText(doc_.DocumentName);
  txtMADHEAD[1]->SetText(DecimalText(doc_.Version));
  txtMADINFO[0]->SetText(DecimalText(doc_.FramesPerSecond));
  lblMADINFO[1]->setText(QString::fromStdString(DecimalText(doc_.MarkerCount)));
  lblMADINFO[2]->setText(QString::fromStdString(DecimalText(doc_.CurveCount)));
  lblMADINFO[3]->setText(QString::fromStdString(DecimalText(doc_.JointMapCount)));
  lblMADINFO[4]->setText(QString::fromStdString(DecimalText(doc_.IndexCount)));
  isPopulating_ = false;
}

void frmMain::mnuHelpAbout_Click() {
  // Made anew for every opening; the main window waits until it is closed.
  frmAbout about(*system_, dialogs_, this);
  about.exec();
}

namespace {
// How long after a fill the hidden curve graph is readied: after the first
// paint of a window that opens on a large document, and well before a person
// can reach for a tab (a third of a second at the quickest).
constexpr std::chrono::milliseconds kPrepareAfter{100};

// Lays out a page of the tabs that is behind another, as its first show
// would, in the place `where` it will have: its widgets take their sizes
// from the resize events a show would send them, parents first.
void LayOutHiddenPage(QWidget* page, const QRect& where) {
  page->setGeometry(where);
  std::vector<QWidget*> widgets{page};
  for (std::size_t i = 0; i < widgets.size(); ++i) {
    QWidget* widget = widgets[i];
    if (widget->testAttribute(Qt::WA_PendingResizeEvent)) {
      widget->setAttribute(Qt::WA_PendingResizeEvent, false);
      QResizeEvent resized(widget->size(), QSize());
      QCoreApplication::sendEvent(widget, &resized);
    }
    if (widget->layout() != nullptr) widget->layout()->activate();
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) widgets.push_back(child);
  }
}
}  // namespace

void frmMain::NoteChanges(const MadChangeSet& changes) {
  if (changes.ChangesListsOrNames()) ++namesRevision_;
}

frmMain::ListsFill frmMain::CurrentListsFill() const {
  return ListsFill{namesRevision_,
                   doc_.Curves.Size(),
                   doc_.Markers.Size(),
                   {lstJoints->EntryEdits(), lstChannels->EntryEdits(), cboMARKJointChannelUsed->EntryEdits(),
                    cboMARKName->EntryEdits(), cboCURVName->EntryEdits()}};
}

void frmMain::PopulateControlsOnTabChange() {
  // What the running action changed so far is not counted yet.
  const bool changing = recorded_.ChangesListsOrNames() || (gesture_ && gesture_->changes.ChangesListsOrNames());
  if (changing || listsFill_ != CurrentListsFill()) {
    PopulateControls();
    return;
  }
  ShowHeader();
  isPopulating_ = true;
  {
    const ListBatch batch;
    cboMARKJointChannelNo->Clear();
    cboMARKJointName->Clear();
    cboCURVName->Unselect();
    cboMARKJointChannelUsed->Unselect();
    cboMARKName->Unselect();
  }
  listsFill_ = CurrentListsFill();
  isPopulating_ = false;
}

void frmMain::PopulateControls() {
  ShowHeader();
  isPopulating_ = true;
  listsFill_.reset();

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
  listsFill_ = CurrentListsFill();
  isPopulating_ = false;
  // A document filled in anew (opened, new, or a step that changed its
  // lists): the hidden curve graph gets its first picture ready once the
  // window has shown it and is idle, before the user can turn to it.
  QTimer::singleShot(kPrepareAfter, this, [this] {
    const QWidget* shown = sstMain->currentWidget();
    if (shown == nullptr) return;
    for (int tab = 0; tab < sstMain->count(); ++tab) {
      if (sstMain->widget(tab) != shown) LayOutHiddenPage(sstMain->widget(tab), shown->geometry());
    }
    PrepareCurveViews(*this);
  });
}

void frmMain::txtMADHEAD_Change(int index) {
  if (isPopulating_) return;
  // The name box holds a name: its whole text is stored, whatever number it starts with.
  if (index == 0) {
    SetDocumentName(doc_, txtMADHEAD[0]->Text(), Recording());
    return;
  }
  const IntegerEntry entry = ReadIntegerEntry(txtMADHEAD[index]->Text());
  if (!entry) {
    Tell(entry.message, MessageIcon::None);
    return;
  }
  SetVersion(doc_, entry.value, Recording());
}

void frmMain::txtMADINFO_Change(int index) {
  if (isPopulating_) return;
  const IntegerEntry entry = ReadIntegerEntry(txtMADINFO[index]->Text());
  if (!entry) {
    Tell(entry.message, MessageIcon::None);
    return;
  }
  if (index == 0) SetFramesPerSecond(doc_, entry.value, Recording());
}

}  // namespace orbel::ui
