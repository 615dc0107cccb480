/*
 * Builds the modal About box and starts the system information tool from it. The constructor makes
 * the widgets, joins the button clicks to their handlers, nests the layouts and fills in title and
 * version last. A click on the system information button looks for the tool through the registry
 * and launches it, or ends in a message. Registry, file and process calls go through the
 * SystemAccess passed in, so the box itself holds no platform branches.
 */
#include "frmAbout.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>

#include "Dialogs.h"
#include "NumberText.h"
#include "OrbelIcon.h"
#include "OrbelVersion.h"
#include "SystemAccess.h"

namespace orbel::ui {

namespace {

// The label starts without a parent; the dialog takes ownership once the layout holding it is
// installed.
QLabel* NamedLabel(const QString& name, const QString& text) {
  auto* label = new QLabel(text);
  label->setObjectName(name);
  return label;
}

// One line of an etched rule: `color` is the palette role it is drawn in.
QFrame* RuleLine(const QString& name, QPalette::ColorRole color) {
  auto* line = new QFrame;
  line->setObjectName(name);
  line->setFixedHeight(1);
  // A frame without a shape draws nothing by itself, so the filled background is what makes the
  // line visible.
  line->setAutoFillBackground(true);
  line->setBackgroundRole(color);
  return line;
}

// Both paths are relative to the local machine root. The value read from the first key is launched
// as it stands, the one from the second is taken as a folder.
const char* const kMsinfoKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
const char* const kToolsLocationKey = "SOFTWARE\\Microsoft\\Shared Tools Location";

}  // namespace

// The system is kept by reference and used on later clicks, so it must outlive the dialog.
frmAbout::frmAbout(SystemAccess& system, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), system_(system), dialogs_(dialogs) {
  setObjectName(QStringLiteral("frmAbout"));
  setModal(true);

  picIcon = NamedLabel(QStringLiteral("picIcon"), QString());
  picIcon->setPixmap(OrbelIcon().pixmap(48, 48));
  picIcon->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  lblTitle = NamedLabel(QStringLiteral("lblTitle"), QString());
  QFont titleFont = lblTitle->font();
  // Scales the default font, so a 10 point font gives a 16 point title.
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
  titleFont.setBold(true);
  lblTitle->setFont(titleFont);
  lblVersion = NamedLabel(QStringLiteral("lblVersion"), QString());
  lblAouthors[0] = NamedLabel(QStringLiteral("lblAouthors(0)"),
                              QStringLiteral("Written by the Orbel developers, for the Skyfold modding community."));
  lblThanks = NamedLabel(QStringLiteral("lblThanks"), QStringLiteral("Thanks to:"));
  lblAouthors[3] = NamedLabel(QStringLiteral("lblAouthors(3)"),
                              QStringLiteral("everyone who took MAD files apart and wrote down what they found."));
  lblAouthors[3]->setWordWrap(true);
  Line1[0] = RuleLine(QStringLiteral("Line1(0)"), QPalette::Light);
  Line1[1] = RuleLine(QStringLiteral("Line1(1)"), QPalette::Mid);
  lblDisclaimer =
      NamedLabel(QStringLiteral("lblDisclaimer"),
                 QStringLiteral("This program comes with no warranty of any kind: keep copies of your files before you "
                                "edit them. Please report problems to the Orbel developers through the project's issue "
                                "tracker, with the file that shows them."));
  lblDisclaimer->setWordWrap(true);
  cmdOK = new QPushButton(QStringLiteral("OK"));
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  cmdOK->setDefault(true);  // Enter presses it; Escape closes the box as well
  cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."));
  cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
  connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
  connect(cmdSysInfo, &QPushButton::clicked, this, [this] { cmdSysInfo_Click(); });

  auto* heading = new QVBoxLayout;
  heading->addWidget(lblTitle);
  heading->addWidget(lblVersion);
  heading->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addWidget(picIcon);
  top->addSpacing(12);
  top->addLayout(heading, 1);

  auto* thanks = new QHBoxLayout;
  thanks->addWidget(lblThanks, 0, Qt::AlignTop);
  thanks->addWidget(lblAouthors[3], 1);

  auto* rule = new QVBoxLayout;
  rule->setSpacing(0);
  // The darker line goes above the lighter one, with no spacing between, so the two pixels read as
  // one groove.
  rule->addWidget(Line1[1]);
  rule->addWidget(Line1[0]);

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdSysInfo);
  // Takes up the spare height, which keeps the buttons at the top beside a tall disclaimer.
  buttons->addStretch(1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(lblDisclaimer, 1);
  bottom->addSpacing(12);
  bottom->addLayout(buttons);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addSpacing(8);
  layout->addWidget(lblAouthors[0]);
  layout->addLayout(thanks);
  layout->addSpacing(8);
  layout->addLayout(rule);
  layout->addSpacing(8);
  layout->addLayout(bottom);
  setMinimumWidth(460);

  // Must come after the labels are made, because it writes into them.
  Form_Load();
}

void frmAbout::Form_Load() {
  const QString title = QString::fromLatin1(kProgramTitle);
  setWindowTitle(QStringLiteral("About ") + title);
  // Numbers 1, 2 and 3 give "Version 1.2.3", without digit grouping in any locale.
  lblVersion->setText(QStringLiteral("Version ") + QString::fromStdString(DecimalText(kOrbelVersionMajor)) +
                      QLatin1Char('.') + QString::fromStdString(DecimalText(kOrbelVersionMinor)) + QLatin1Char('.') +
                      QString::fromStdString(DecimalText(kOrbelVersionRevision)));
  lblTitle->setText(title);
}

void frmAbout::cmdOK_Click() { accept(); }

void frmAbout::cmdSysInfo_Click() { StartSysInfo(); }

void frmAbout::StartSysInfo() {
  std::string path;
  if (GetKeyValue(system_, SystemAccess::kLocalMachine, kMsinfoKey, "PATH", path)) {
    // When this launch fails, control goes straight to the message: the second key is tried only
    // if the first lookup fails.
    if (system_.Launch(path)) return;
  } else if (GetKeyValue(system_, SystemAccess::kLocalMachine, kToolsLocationKey, "MSINFO", path)) {
    // A stored "C:\Tools" becomes "C:\Tools\MSINFO32.EXE"; the file is checked before it is
    // launched.
    path += "\\MSINFO32.EXE";
    if (system_.IsNormalFile(path) && system_.Launch(path)) return;
  }
  // Reached when both lookups fail, the file is absent or a launch is refused.
  dialogs_.ShowMessage(QStringLiteral("System Information Is Unavailable At This Time"), MessageIcon::None);
}

}  // namespace orbel::ui
