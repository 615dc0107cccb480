#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QString>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "ComboBox.h"
#include "Dialogs.h"
#include "ListBox.h"
#include "MadDocument.h"
#include "Slider.h"
#include "TextBox.h"

namespace orbel {
class SystemAccess;
}

class QAction;
class QLabel;
class QTabWidget;

namespace orbel::ui {

class CurvesTab;
class GeneralInfoTab;
class MarkersTab;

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
  void mnuFileExit_Click();
  void sstMain_Click(int previousTab);
  void mnuHelpAbout_Click();

  // The system the About box looks the system information tool up in; the
  // platform's unless a test gives another.
  void SetSystemAccess(SystemAccess& system) { system_ = &system; }

  void PopulateControls();
  void txtMADHEAD_Change(int index);
  void txtMADINFO_Change(int index);

  // Opens `path` as File > Open does once a path is chosen.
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
  bool IsPopulating() const { return isPopulating_; }

  // Menu items.
  QAction* mnuFileNew = nullptr;
  QAction* mnuFileOpen = nullptr;
  QAction* mnuFileSave = nullptr;
  QAction* mnuFileSaveAs = nullptr;
  QAction* mnuFileSeperator = nullptr;
  QAction* mnuFileExit = nullptr;
  QAction* mnuHelpAbout = nullptr;

  QTabWidget* sstMain = nullptr;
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
  // A MAD file dropped onto the window opens as File > Open would open it.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // Drops on the controls go to the window; see dropEvent.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A drag event (enter, move, drop) of files, taken here: true when it is one.
  bool TakeFileDrag(QEvent* event);

 private:
  void CreateMenu();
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
  // controls: it starts with no warning shown yet, and once it has returned
  // the views are refreshed. Arguments of the event the handler does not take
  // are dropped.
  template <typename Handler>
  auto Dispatch(Handler handler) {
    return [ this, handler ]<typename... Args>(Args && ... args) mutable
           -> void requires(std::is_invocable_v<Handler&, Args...> || std::is_invocable_v<Handler&>) {
      if (handlerDepth_++ == 0) linkWarned_ = false;
      CallHandler(handler, std::forward<Args>(args)...);
      if (--handlerDepth_ == 0) RefreshViews();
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
  bool Save();
  // A message of the program's own libraries (UTF-8) in a message box.
  void Tell(std::string_view message, MessageIcon icon);

  MadDocument& doc_;
  Dialogs& dialogs_;
  std::unique_ptr<SystemAccess> platformSystem_;
  SystemAccess* system_ = nullptr;
  bool isPopulating_ = false;
  bool linkWarned_ = false;  // the broken-link warning was shown in this action
  int handlerDepth_ = 0;     // handlers running, one inside the other
};

}  // namespace orbel::ui
