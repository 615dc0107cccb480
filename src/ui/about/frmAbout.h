#pragma once

#include <QDialog>
#include <array>

class QFrame;
class QLabel;
class QPushButton;

namespace orbel {
class SystemAccess;
}

namespace orbel::ui {

class Dialogs;

// The About box: title, version, credits and a disclaimer, and a button that
// starts the system information tool where the system has one.
class frmAbout : public QDialog {
 public:
  frmAbout(SystemAccess& system, Dialogs& dialogs, QWidget* parent = nullptr);

  void Form_Load();
  void cmdOK_Click();
  void cmdSysInfo_Click();
  void StartSysInfo();

  QLabel* picIcon = nullptr;
  QLabel* lblTitle = nullptr;
  QLabel* lblVersion = nullptr;
  std::array<QLabel*, 4> lblAouthors{};  // positions 0 and 3 are used
  QLabel* lblThanks = nullptr;
  std::array<QFrame*, 2> Line1{};
  QLabel* lblDisclaimer = nullptr;
  QPushButton* cmdOK = nullptr;
  QPushButton* cmdSysInfo = nullptr;

 private:
  SystemAccess& system_;
  Dialogs& dialogs_;
};

}  // namespace orbel::ui
