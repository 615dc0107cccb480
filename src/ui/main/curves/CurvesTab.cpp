/*
 * Builds the controls of the curves tab and lays them out, without reading a curve or connecting a
 * handler. Controls are made and named first, then gathered into rows and a grid, which fill the
 * keyframe group box. That box goes into a pane that shares a splitter with the graph, and the
 * outer layout puts the curve list above both. The pointers stay in the public members, through
 * which frmMain connects its handlers to the buttons.
 */
#include "CurvesTab.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "BoxPane.h"
#include "ControlNames.h"

namespace orbel::ui {

CurvesTab::CurvesTab(QWidget* parent) : QWidget(parent) {
  cboCURVName = NamedList("cboCURVName");
  cmdCURVAdd = NamedButton("cmdCURVAdd", "Add");
  cmdCURVRemove = NamedButton("cmdCURVRemove", "Remove");
  auto* curveRow = new QHBoxLayout;
  // The list takes the spare width of the row; the buttons keep theirs.
  curveRow->addWidget(cboCURVName, 1);
  curveRow->addWidget(cmdCURVAdd);
  curveRow->addWidget(cmdCURVRemove);

  // The position here is the index in lblCURVInfos, by which the grid below picks its labels, so a
  // reordering must change both. Out-Tangent (4) stands before In-Tangent (5), the reverse of the
  // order of the tangent boxes.
  const char* captions[] = {"Pre-Infinity", "Post-Infinity", "Time:", "Value:",
                            "Out-Tangent:", "In-Tangent:",   "X",     "Y"};
  for (int i = 0; i < 8; ++i) {
    lblCURVInfos[i] = new QLabel(QString::fromLatin1(captions[i]));
    Name(lblCURVInfos[i], "lblCURVInfos", i);
  }
  for (int i = 0; i < 2; ++i) txtCURV_Data[i] = NamedBox("txtCURV_Data", i);
  // In X, In Y, Out X, Out Y: the change handler picks the keyframe's field by this index.
  for (int i = 0; i < 4; ++i) txtCURV_Tangents[i] = NamedBox("txtCURV_Tangents", i);
  for (int i = 0; i < 2; ++i) txtCURV_Infinity[i] = NamedBox("txtCURV_Infinity", i);
  for (int i = 0; i < 4; ++i) {
    lneCURVDecoration[i] = new QFrame;
    Name(lneCURVDecoration[i], "lneCURVDecoration", i);
    lneCURVDecoration[i]->setFrameShape(QFrame::HLine);
    lneCURVDecoration[i]->setFrameShadow(QFrame::Sunken);
  }

  fraCURVDecoration = new QGroupBox(QStringLiteral("Keyframes"));
  Name(fraCURVDecoration, "fraCURVDecoration");
  sldCURVKeyframes = new QSlider(Qt::Horizontal);
  Name(sldCURVKeyframes, "sldCURVKeyframes");
  // Keyframe numbers start at 1. The maximum stays at 2 for shorter curves, which is how
  // ShowCurrentKeyframe knows them: with one keyframe, 1 < 2 and nothing is shown.
  sldCURVKeyframes->setRange(1, 2);
  sldCURVKeyframes->setTickPosition(QSlider::TicksBelow);
  lblCURVKeyframeNo = new QLabel;
  Name(lblCURVKeyframeNo, "lblCURVKeyframeNo");
  // Room for "Keyframe 32767 of 32767 · 1234.5678 s" at a fixed size: a new text neither
  // moves the slider nor lays the window out again.
  lblCURVKeyframeNo->setFixedSize(
      lblCURVKeyframeNo->fontMetrics().horizontalAdvance(QStringLiteral("Keyframe 00000 of 00000 · 00000.0000 s")) + 4,
      lblCURVKeyframeNo->sizeHint().height());
  cmdCURVKEYFAdd = NamedButton("cmdCURVKEYFAdd", "Add");
  cmdCURVKEYFRemove = NamedButton("cmdCURVKEYFRemove", "Remove");
  auto* sliderRow = new QHBoxLayout;
  sliderRow->addWidget(sldCURVKeyframes, 1);
  sliderRow->addWidget(lblCURVKeyframeNo);
  sliderRow->addWidget(cmdCURVKEYFAdd);
  sliderRow->addWidget(cmdCURVKEYFRemove);

  // Time and value; the tangents as a table of In/Out rows and X/Y columns; the infinity numbers.
  auto* grid = new QGridLayout;
  grid->addWidget(lblCURVInfos[2], 0, 0);
  grid->addWidget(txtCURV_Data[0], 0, 1);
  grid->addWidget(lblCURVInfos[3], 0, 2);
  grid->addWidget(txtCURV_Data[1], 0, 3);
  // One row high and four columns wide, so the line crosses the whole grid.
  grid->addWidget(lneCURVDecoration[0], 1, 0, 1, 4);
  grid->addWidget(lblCURVInfos[6], 2, 1, Qt::AlignHCenter);
  grid->addWidget(lblCURVInfos[7], 2, 3, Qt::AlignHCenter);
  // The In row pairs label 5 with boxes 0 and 1, the Out row below it label 4 with boxes 2 and 3.
  grid->addWidget(lblCURVInfos[5], 3, 0);
  grid->addWidget(txtCURV_Tangents[0], 3, 1);
  grid->addWidget(txtCURV_Tangents[1], 3, 3);
  grid->addWidget(lblCURVInfos[4], 4, 0);
  grid->addWidget(txtCURV_Tangents[2], 4, 1);
  grid->addWidget(txtCURV_Tangents[3], 4, 3);
  grid->addWidget(lneCURVDecoration[1], 5, 0, 1, 4);
  grid->addWidget(lblCURVInfos[0], 6, 0);
  grid->addWidget(txtCURV_Infinity[0], 6, 1);
  grid->addWidget(lblCURVInfos[1], 6, 2);
  grid->addWidget(txtCURV_Infinity[1], 6, 3);
  // The two box columns share the extra width equally, and the label columns stay narrow.
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);

  auto* keyframes = new QVBoxLayout(fraCURVDecoration);
  keyframes->addLayout(sliderRow);
  keyframes->addWidget(lneCURVDecoration[2]);
  keyframes->addLayout(grid);
  keyframes->addWidget(lneCURVDecoration[3]);

  // The keyframe view keeps its height at the top of its pane; the graph
  // takes the height the window gains, and what the user gives it.
  auto* boxes = new QWidget;
  auto* boxesLayout = new QVBoxLayout(boxes);
  boxesLayout->setContentsMargins(0, 0, 0, 0);
  boxesLayout->addWidget(fraCURVDecoration);
  boxesLayout->addStretch(1);
  scrCURVKeyframes = new BoxPane(boxes);
  Name(scrCURVKeyframes, "scrCURVKeyframes");
  picCURVGraph = new CurveGraph;
  splCURVGraph = NamedViewSplitter("splCURVGraph", scrCURVKeyframes, picCURVGraph);

  // Installed on the tab itself, so adding curveRow makes the list and its buttons children of the
  // tab, which then deletes them. The stretch of 1 gives the splitter the height that row leaves.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(curveRow);
  layout->addWidget(splCURVGraph, 1);
}

}  // namespace orbel::ui
