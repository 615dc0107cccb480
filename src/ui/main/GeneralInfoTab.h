#pragma once

#include <QWidget>
#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;

namespace orbel::ui {

// The "General Info" tab: the header fields, the INFO counts and the joint and
// curve names.
class GeneralInfoTab : public QWidget {
 public:
  explicit GeneralInfoTab(QWidget* parent = nullptr);

  std::array<QGroupBox*, 2> fraINFODecoration{};
  std::array<QLabel*, 9> lblMADInfos{};
  std::array<QLineEdit*, 2> txtMADHEAD{};
  std::array<QLineEdit*, 1> txtMADINFO{};
  std::array<QLabel*, 5> lblMADINFO{};  // positions 1 to 4 are used
  QListView* lstJoints = nullptr;
  QListView* lstChannels = nullptr;
};

}  // namespace orbel::ui
