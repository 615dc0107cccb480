#pragma once

#include <QWidget>
#include <array>

#include "CurveGraph.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QSplitter;

namespace orbel::ui {

// The "Animation Curves" tab: the curve list, the keyframe view and the graph
// of the current curve, the keyframe view and the graph split by a bar the
// user moves.
class CurvesTab : public QWidget {
 public:
  explicit CurvesTab(QWidget* parent = nullptr);

  QComboBox* cboCURVName = nullptr;
  QPushButton* cmdCURVAdd = nullptr;
  QPushButton* cmdCURVRemove = nullptr;
  QGroupBox* fraCURVDecoration = nullptr;
  QSlider* sldCURVKeyframes = nullptr;
  QLabel* lblCURVKeyframeNo = nullptr;  // "Keyframe n of N"
  QPushButton* cmdCURVKEYFAdd = nullptr;
  QPushButton* cmdCURVKEYFRemove = nullptr;
  std::array<QLabel*, 8> lblCURVInfos{};
  std::array<QLineEdit*, 2> txtCURV_Data{};
  std::array<QLineEdit*, 4> txtCURV_Tangents{};
  std::array<QLineEdit*, 2> txtCURV_Infinity{};
  std::array<QFrame*, 4> lneCURVDecoration{};
  QScrollArea* scrCURVKeyframes = nullptr;  // the keyframe view, scrolled when made smaller
  CurveGraph* picCURVGraph = nullptr;
  QSplitter* splCURVGraph = nullptr;  // between the keyframe view and the graph
};

}  // namespace orbel::ui
