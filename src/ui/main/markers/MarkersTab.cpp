/*
 * Builds the widget tree of the marker tab once, in the constructor, and leaves each control in a
 * public field for other code to reach. Controls are made without a parent and pass to one when
 * the layout holding them is installed on a widget. The layouts nest from the inside out: channel
 * row into the inner frame, that frame under the joint row in the outer one, then times and outer
 * frame into a pane that shares a splitter with the timeline. The constructor connects no signals
 * itself.
 */
#include "MarkersTab.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "BoxPane.h"
#include "ControlNames.h"
#include "MarkerTimeline.h"

namespace orbel::ui {

MarkersTab::MarkersTab(QWidget* parent) : QWidget(parent) {
  cboMARKName = NamedList("cboMARKName");
  cmdMARKAdd = NamedButton("cmdMARKAdd", "Add");
  cmdMARKRemove = NamedButton("cmdMARKRemove", "Remove");
  auto* markerRow = new QHBoxLayout;
  markerRow->addWidget(cboMARKName, 1);
  markerRow->addWidget(cmdMARKAdd);
  markerRow->addWidget(cmdMARKRemove);

  const char* timeCaptions[] = {"Start time:", "End time:", "Loop start time:", "Loop end time:"};
  auto* times = new QGridLayout;
  // Fills label slots 0 to 3 only; the fifth label, index 4, is the channel caption made further
  // down.
  for (int i = 0; i < 4; ++i) {
    lblMARKInfos[i] = new QLabel(QString::fromLatin1(timeCaptions[i]));
    Name(lblMARKInfos[i], "lblMARKInfos", i);
    txtMARKTimes[i] = NamedBox("txtMARKTimes", i);
    lblMARKInfos[i]->setBuddy(txtMARKTimes[i]);
    // Two columns of caption and box: start and end, loop start and loop end.
    times->addWidget(lblMARKInfos[i], i % 2, (i / 2) * 2);
    // For example, i = 2 (loop start) gives row 0, caption in column 2 and box in column 3; i = 3
    // goes to row 1 below it.
    times->addWidget(txtMARKTimes[i], i % 2, (i / 2) * 2 + 1);
  }
  // Columns 1 and 3 hold the boxes, so these share the spare width equally while the captions keep
  // theirs.
  times->setColumnStretch(1, 1);
  times->setColumnStretch(3, 1);
  cmdMARKCurrentTime = new QToolButton;
  cmdMARKCurrentTime->setObjectName(QStringLiteral("cmdMARKCurrentTime"));
  cmdMARKCurrentTime->setText(QStringLiteral("Set to Current Time"));
  // A press opens the button's menu at once instead of triggering an action of its own.
  cmdMARKCurrentTime->setPopupMode(QToolButton::InstantPopup);
  // Spans both rows of times in the fifth column, centred between them.
  times->addWidget(cmdMARKCurrentTime, 0, 4, 2, 1, Qt::AlignVCenter);

  fraMARKDecoration[0] = new QGroupBox(QStringLiteral("Joint(s)"));
  Name(fraMARKDecoration[0], "fraMARKDecoration", 0);
  cboMARKJointName = NamedList("cboMARKJointName");
  cmdMARKKEYFAdd = NamedButton("cmdMARKKEYFAdd", "Add");
  cmdMARKKEYFRemove = NamedButton("cmdMARKKEYFRemove", "Remove");
  auto* jointRow = new QHBoxLayout;
  jointRow->addWidget(cboMARKJointName, 1);
  jointRow->addWidget(cmdMARKKEYFAdd);
  jointRow->addWidget(cmdMARKKEYFRemove);

  fraMARKDecoration[1] = new QGroupBox(QStringLiteral("Channel Indice(s)"));
  Name(fraMARKDecoration[1], "fraMARKDecoration", 1);
  cboMARKJointChannelNo = NamedList("cboMARKJointChannelNo");
  cboMARKJointChannelNo->setMinimumContentsLength(6);
  lblMARKInfos[4] = new QLabel(QStringLiteral("Channel Used:"));
  Name(lblMARKInfos[4], "lblMARKInfos", 4);
  cboMARKJointChannelUsed = NamedList("cboMARKJointChannelUsed");
  lblMARKInfos[4]->setBuddy(cboMARKJointChannelUsed);
  cmdMARKChannelAdd = NamedButton("cmdMARKChannelAdd", "Add");
  cmdMARKChannelRemove = NamedButton("cmdMARKChannelRemove", "Remove");
  auto* channels = new QGridLayout(fraMARKDecoration[1]);
  channels->addWidget(cboMARKJointChannelNo, 0, 0);
  channels->addWidget(lblMARKInfos[4], 0, 1);
  channels->addWidget(cboMARKJointChannelUsed, 0, 2);
  channels->addWidget(cmdMARKChannelAdd, 0, 3);
  channels->addWidget(cmdMARKChannelRemove, 0, 4);
  channels->setColumnStretch(2, 1);

  // Installing this layout makes the outer frame the parent of the joint controls and of the inner
  // frame.
  auto* joints = new QVBoxLayout(fraMARKDecoration[0]);
  joints->addLayout(jointRow);
  joints->addWidget(fraMARKDecoration[1]);

  // The times and joint maps keep their height at the top of their pane; the
  // timeline takes the height the window gains, and what the user gives it.
  auto* boxes = new QWidget;
  auto* boxesLayout = new QVBoxLayout(boxes);
  boxesLayout->setContentsMargins(0, 0, 0, 0);
  boxesLayout->addLayout(times);
  boxesLayout->addWidget(fraMARKDecoration[0]);
  boxesLayout->addStretch(1);
  scrMARKBoxes = new BoxPane(boxes);
  Name(scrMARKBoxes, "scrMARKBoxes");
  picMARKTimeline = new MarkerTimeline;
  splMARKTimeline = NamedViewSplitter("splMARKTimeline", scrMARKBoxes, picMARKTimeline);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(markerRow);
  // The only stretch in this column, so extra height goes to the splitter and the marker row stays
  // as it is.
  layout->addWidget(splMARKTimeline, 1);
}

}  // namespace orbel::ui
