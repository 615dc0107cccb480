#pragma once

#include <QWidget>
#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QToolButton;

namespace orbel::ui {

class MarkerTimeline;

// The "Animation Markers" tab: the marker list and times, the joint maps of the
// selected marker and the channel indices of the selected joint map, above the
// marker timeline, split from it by a bar the user moves.
class MarkersTab : public QWidget {
 public:
  explicit MarkersTab(QWidget* parent = nullptr);

  QComboBox* cboMARKName = nullptr;
  QPushButton* cmdMARKAdd = nullptr;
  QPushButton* cmdMARKRemove = nullptr;
  std::array<QLabel*, 5> lblMARKInfos{};
  std::array<QLineEdit*, 4> txtMARKTimes{};
  QToolButton* cmdMARKCurrentTime = nullptr;  // the timeline's "Set ... to Current Time" commands
  std::array<QGroupBox*, 2> fraMARKDecoration{};
  QComboBox* cboMARKJointName = nullptr;
  QPushButton* cmdMARKKEYFAdd = nullptr;
  QPushButton* cmdMARKKEYFRemove = nullptr;
  QComboBox* cboMARKJointChannelNo = nullptr;
  QComboBox* cboMARKJointChannelUsed = nullptr;
  QPushButton* cmdMARKChannelAdd = nullptr;
  QPushButton* cmdMARKChannelRemove = nullptr;
  QScrollArea* scrMARKBoxes = nullptr;        // the times and joint maps, scrolled when made smaller
  MarkerTimeline* picMARKTimeline = nullptr;  // the markers over time, below the joint maps
  QSplitter* splMARKTimeline = nullptr;       // between the times and joint maps and the timeline
};

}  // namespace orbel::ui
