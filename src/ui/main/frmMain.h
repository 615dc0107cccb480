#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ComboBox.h"
#include "Dialogs.h"
#include "FileSystem.h"
#include "ListBox.h"
#include "MadChanges.h"
#include "MadDocument.h"
#include "Slider.h"
#include "TextBox.h"

namespace orbel {
class SystemAccess;
}

class QAction;
class QFrame;
class QLabel;
class QPushButton;
class QMenu;
class QTabWidget;
class QUndoStack;

namespace orbel::ui {

class CurvesTab;
class GeneralInfoTab;
class MarkersTab;

// Where the user was when a change was made: the tab, and on it the selected
// curve and the slider's keyframe, or the marker, joint map and channel
// number (list positions, -1 for none). Undo and redo show it.
struct ViewPlace {
  int32_t tab = 0;
  int32_t curve = -1;
  int32_t keyframe = 0;
  int32_t marker = -1;
  int32_t jointMap = -1;
  int32_t channel = -1;
  bool operator==(const ViewPlace&) const = default;
};

// How a control's events are named in the undo history.
struct ActionName {
  QString text;                       // "Typing in Value"; empty for events that change nothing
  const TextBox* typedBox = nullptr;  // keystrokes in this box merge into one step
};
inline ActionName Named(const char* text) { return {QString::fromLatin1(text), nullptr}; }
inline ActionName Typing(const char* text, const TextBox& box) { return {QString::fromLatin1(text), &box}; }

// The main window: the File and Help menus, the three tabs and the handlers
// that tie them to the one document.
class frmMain : public QMainWindow {
 public:
  frmMain(MadDocument& document, Dialogs& dialogs, QWidget* parent = nullptr);
  ~frmMain() override;

  // Start-up with the command line after the program's name: its words joined
  // by single blanks, as the file system's bytes, which need not be UTF-8.
  // False when the program is to end without showing the window.
  bool Form_Load(const QByteArray& commandLine);
  // The same for a command line given as text.
  bool Form_Load(const QString& commandLine);

  void mnuFileNew_Click();
  void mnuFileOpen_Click();
  void mnuFileSave_Click();
  void mnuFileSaveAs_Click();
  void mnuFileRevert_Click();
  void mnuFileExit_Click();
  void mnuEditUndo_Click();
  void mnuEditRedo_Click();
  // The bar that tells of a file changed on disk: read it again, or keep
  // the document as it is.
  void cmdFileReload_Click();
  void cmdFileIgnore_Click();
  void sstMain_Click(int previousTab);
  void mnuHelpAbout_Click();

  // The system the About box looks the system information tool up in; the
  // platform's unless a test gives another.
  void SetSystemAccess(SystemAccess& system) { system_ = &system; }

  void PopulateControls();
  void txtMADHEAD_Change(int index);
  void txtMADINFO_Change(int index);

  // Opens `path` as File > Open does once a path is chosen: the open file
  // itself is read again as File > Revert does; another is opened once the
  // unsaved changes are saved or dropped, as the user answers.
  void OpenFile(const QString& path);

  // Animation Curves tab (curves/).
  void cboCURVName_Click();
  void cboCURVName_KeyDown(int keyCode, Qt::KeyboardModifiers shift);
  void cmdCURVAdd_Click();
  void cmdCURVRemove_Click();
  void ShowCurrentKeyframe();
  void txtCURV_Data_Change(int index);
  void txtCURV_Tangents_Change(int index);
  void txtCURV_Infinity_Change(int index);
  void cmdCURVKEYFAdd_Click();
  void cmdCURVKEYFRemove_Click();
  // Keyframes `numbers` (ascending) of the selected curve removed as the
  // Remove button removes one, as one step named `name`; none when the curve
  // would keep fewer than it allows. The keyframe after the first removed one
  // is current.
  void RemoveKeyframes(const std::vector<int>& numbers, const QString& name = QStringLiteral("Remove Keyframes"));
  // Keyframes (times as they are to be) pasted into the selected curve as one
  // step named `name`, each at its place in time, replacing a keyframe of the
  // same time: the numbers they have in the curve. None, with the refusal
  // shown, when the document refused them. The first of them is current.
  std::vector<int> PasteKeyframes(const std::vector<MadKeyframe>& keys, const QString& name);
  // Shows `message` as the refusal of a command.
  void Refuse(std::string_view message);

  // Animation Markers tab (markers/).
  void cboMARKName_Click();
  void cboMARKName_KeyDown(int keyCode, Qt::KeyboardModifiers shift);
  void cmdMARKAdd_Click();
  void cmdMARKRemove_Click();
  void txtMARKTimes_Change(int index);
  void cboMARKJointName_Click();
  void cboMARKJointName_KeyDown(int keyCode, Qt::KeyboardModifiers shift);
  void cmdMARKKEYFAdd_Click();
  void cmdMARKKEYFRemove_Click();
  void cboMARKJointChannelNo_Click();
  void cboMARKJointChannelUsed_Click();
  void cboMARKJointChannelUsed_Change();
  void cmdMARKChannelAdd_Click();
  void cmdMARKChannelRemove_Click();

  // Brings the views that draw the document (the curve graph and its labels,
  // the marker timeline) up to date. Runs once every handler the controls run
  // has returned; code that changes the document outside a handler calls it.
  void RefreshViews();

  MadDocument& Document() { return doc_; }
  // The current time (the playhead), in seconds, shared by the curve graph
  // and the marker timeline: set on their rulers, and to the current
  // keyframe's time whenever that is shown. View state: never stored.
  double CurrentTime() const { return currentTime_; }
  void SetCurrentTime(double seconds);
  bool IsPopulating() const { return isPopulating_; }

  // Runs `body` as one user action, as the controls run their handlers (the
  // graph and the timeline run their mouse and key events so).
  void RunUserAction(const std::function<void()>& body);
  // What the document operations record the running action's changes into;
  // null outside an action and while undo or redo apply a step.
  MadChangeSet* Recording();
  // A gesture (a drag in the graph) that spans many actions, from the press
  // to the release, is one step of the history, named `text`; Escape takes
  // back what it changed and leaves no step.
  void BeginGesture(const QString& text);
  void EndGesture();
  void CancelGesture();
  // Takes back what the running gesture changed so far; it stays open (a
  // drag that sets every keyframe it moves anew from where it began).
  void ResetGesture();
  bool GestureOpen() const { return gesture_ != nullptr; }

  // The history of the document's changes since it was opened or made.
  QUndoStack& History() { return *undoStack_; }
  // Whether the document changed since it was opened, made or saved.
  bool HasUnsavedChanges() const;
  // Where the user is now.
  ViewPlace CurrentPlace() const;
  // A step of the history taken back (`undo`) or made again: the document's
  // changes applied, then `place` shown. For the history's steps only.
  void ApplyStep(const MadChangeSet& changes, bool undo, const ViewPlace& place);

  // User actions run so far, and how often the views were refreshed.
  int ActionsRun() const { return actionsRun_; }
  int ViewRefreshes() const { return viewRefreshes_; }

  // Menu items.
  QAction* mnuFileNew = nullptr;
  QAction* mnuFileOpen = nullptr;
  QAction* mnuFileSave = nullptr;
  QAction* mnuFileSaveAs = nullptr;
  QAction* mnuFileRevert = nullptr;
  QAction* mnuFileSeperator = nullptr;
  QAction* mnuFileExit = nullptr;
  QMenu* mnuEdit = nullptr;
  QAction* mnuEditUndo = nullptr;
  QAction* mnuEditRedo = nullptr;
  QAction* mnuHelpAbout = nullptr;

  QTabWidget* sstMain = nullptr;
  QFrame* fraFileChanged = nullptr;  // above the tabs while the open file changed on disk
  QLabel* lblFileChanged = nullptr;
  QPushButton* cmdFileReload = nullptr;
  QPushButton* cmdFileIgnore = nullptr;
  GeneralInfoTab* generalTab = nullptr;
  MarkersTab* markersTab = nullptr;
  CurvesTab* curvesTab = nullptr;

  // The controls as the handlers use them.
  std::array<std::unique_ptr<TextBox>, 2> txtMADHEAD;
  std::array<std::unique_ptr<TextBox>, 1> txtMADINFO;
  std::array<QLabel*, 5> lblMADINFO{};  // positions 1 to 4
  std::unique_ptr<ListBox> lstJoints;
  std::unique_ptr<ListBox> lstChannels;
  std::unique_ptr<ComboBox> cboMARKName;
  std::unique_ptr<ComboBox> cboMARKJointName;
  std::unique_ptr<ComboBox> cboMARKJointChannelNo;
  std::unique_ptr<ComboBox> cboMARKJointChannelUsed;
  std::unique_ptr<ComboBox> cboCURVName;
  std::array<std::unique_ptr<TextBox>, 4> txtMARKTimes;
  std::array<std::unique_ptr<TextBox>, 2> txtCURV_Data;
  std::array<std::unique_ptr<TextBox>, 4> txtCURV_Tangents;
  std::array<std::unique_ptr<TextBox>, 2> txtCURV_Infinity;
  std::unique_ptr<Slider> sldCURVKeyframes;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Activated again: the open file may have changed on disk meanwhile.
  void changeEvent(QEvent* event) override;
  // A MAD file dropped onto the window opens as File > Open would open it.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // Drops on the controls go to the window; see dropEvent.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A drag event (enter, move, drop) of files, taken here: true when it is one.
  bool TakeFileDrag(QEvent* event);
  // Shown, moved or resized: the window fits the screen with its frame once
  // the frame is known.
  bool event(QEvent* event) override;

 private:
  void CreateMenu();
  // Sizes and places the window once, when its frame is first known, so that
  // the whole of it, title bar to bottom edge, is on the free area of its
  // screen, at the opening size where the screen allows.
  void FitFrameOnScreen();
  void BindControls();
  // Connect the controls of a tab to its handlers (curves/, markers/).
  void BindCurveHandlers();
  void BindMarkerHandlers();
  bool LoadInto(MadDocument& target, const std::string& path);
  // PopulateControls, false when it ran out of memory on the way.
  bool TryPopulateControls();
  // A new document without a file, in the controls.
  void StartAfresh();
  // A handler as a control runs it. The outermost handler is one user action
  // (a pick, a click, a keystroke) with every handler it runs through the
  // controls: it starts with no warning shown yet; the document changes it
  // makes are recorded and become one step of the history, named `name`;
  // once it has returned the views are refreshed. Arguments of the event the
  // handler does not take are dropped.
  template <typename Handler>
  auto Dispatch(Handler handler) {
    return Dispatch(ActionName{}, std::move(handler));
  }
  template <typename Handler>
  auto Dispatch(ActionName name, Handler handler) {
    return [ this, name = std::move(name), handler ]<typename... Args>(Args && ... args) mutable
           -> void requires(std::is_invocable_v<Handler&, Args...> || std::is_invocable_v<Handler&>) {
      const ActionScope action(*this, name);
      CallHandler(handler, std::forward<Args>(args)...);
    };
  }
  template <typename Handler, typename... Args>
  static void CallHandler(Handler& handler, Args&&... args) {
    if constexpr (std::is_invocable_v<Handler&, Args...>) {
      handler(std::forward<Args>(args)...);
    } else {
      handler();
    }
  }
  // Opens an action on construction when none runs, and closes it at the end.
  class ActionScope {
   public:
    ActionScope(frmMain& window, const ActionName& name);
    ~ActionScope();
    ActionScope(const ActionScope&) = delete;
    ActionScope& operator=(const ActionScope&) = delete;

   private:
    frmMain& window_;
  };
  void BeginAction(const ActionName& name);
  void EndAction();
  // The running action's changes as a step of the history.
  void PushStep();
  // The document was replaced (opened, made, read again): no history, nothing unsaved.
  void ForgetHistory();
  void ShowPlace(const ViewPlace& place, bool refill);
  // The header boxes and counts of General Info from the document.
  void ShowHeader();
  void UpdateTitle();
  // The name the title and the questions give the document.
  QString DocumentTitleName() const;
  // True when the document's unsaved changes may go: there are none, or the
  // user saved them or chose to drop them.
  bool MayDropChanges();
  // Reads the open file again, asking first when there are unsaved changes.
  void RevertFile();
  // Reads the open file again.
  void ReadAgain();
  // The file the document was read from or saved to, as it is on disk now.
  void RememberDisk();
  // Offers to restore `path` from the backup a save that did not finish left.
  void OfferRestore(const std::string& path);
  // Shows the bar when the open file changed on disk since it was read or saved.
  void CheckDisk();
  bool SaveAs();
  bool Save();
  // A message of the program's own libraries (UTF-8) in a message box.
  void Tell(std::string_view message, MessageIcon icon);

  MadDocument& doc_;
  double currentTime_ = 0.0;
  CurrentScreenDialogs dialogs_;
  std::unique_ptr<SystemAccess> platformSystem_;
  SystemAccess* system_ = nullptr;
  bool isPopulating_ = false;
  // What the lists were last filled from: the revision of the document's
  // lists and names, and the lists' own entries then. A tab change that finds
  // the same only takes the selections away, which is all a refill with the
  // same entries would do.
  struct ListsFill {
    std::uint64_t names = 0;
    int curves = 0;
    int markers = 0;
    std::array<std::uint64_t, 5> entryEdits{};
    friend bool operator==(const ListsFill&, const ListsFill&) = default;
  };
  std::uint64_t namesRevision_ = 0;  // counts the changes of a list or a name
  std::optional<ListsFill> listsFill_;
  ListsFill CurrentListsFill() const;
  // Counts `changes` when they change a list or a name.
  void NoteChanges(const MadChangeSet& changes);
  // PopulateControls, or when the lists show the document already, the same
  // without filling them again.
  void PopulateControlsOnTabChange();
  bool linkWarned_ = false;  // a shown index of this action is a broken link
  // The broken-link warning, once the action that found a broken link is done.
  void ShowLinkWarning();
  int handlerDepth_ = 0;  // handlers running, one inside the other

  // The undo history and the action being recorded.
  QUndoStack* undoStack_ = nullptr;
  const ActionName* action_ = nullptr;  // the outermost action's name
  ViewPlace placeBefore_;               // where it started
  MadChangeSet recorded_;               // what it changed so far
  bool recording_ = true;               // false while a step is applied
  int typingRun_ = 0;                   // a new run of keystrokes starts when this changes
  struct Gesture {
    QString text;
    ViewPlace before;
    MadChangeSet changes;
  };
  std::unique_ptr<Gesture> gesture_;
  // The open file as it was on disk when it was read or saved, and a state
  // of it the user chose to ignore.
  std::string diskPath_;
  FileIdentity diskIdentity_;
  std::optional<FileIdentity> ignoredIdentity_;
  int actionsRun_ = 0;
  int viewRefreshes_ = 0;
  QSize openingSize_;    // as the window was sized before it was shown
  bool framed_ = false;  // the window was fitted to its frame
};

}  // namespace orbel::ui
