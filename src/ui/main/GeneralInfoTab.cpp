/*
 * Builds the tab's widgets once, in the constructor, with no document data in them: the edits and
 * lists start empty and the counts show "0". An index into a control array is also the number in
 * that control's object name, so changing one renames the control. The layouts hand every widget
 * to a parent, which then deletes it.
 */
#include "GeneralInfoTab.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>

#include "ControlNames.h"

namespace orbel::ui {

GeneralInfoTab::GeneralInfoTab(QWidget* parent) : QWidget(parent) {
  // Fills slot `index` of lblMADInfos as well as returning the label, so a slot is null until its
  // caption is made; the setBuddy calls below rely on that order.
  auto caption = [this](int index, const char* text) {
    lblMADInfos[index] = new QLabel(QString::fromLatin1(text));
    Name(lblMADInfos[index], "lblMADInfos", index);
    return lblMADInfos[index];
  };

  fraINFODecoration[0] = new QGroupBox(QStringLiteral("MAD Header"));
  Name(fraINFODecoration[0], "fraINFODecoration", 0);
  auto* header = new QFormLayout(fraINFODecoration[0]);
  for (int i = 0; i < 2; ++i) {
    txtMADHEAD[i] = new QLineEdit;
    Name(txtMADHEAD[i], "txtMADHEAD", i);
  }
  header->addRow(caption(0, "MAD Name:"), txtMADHEAD[0]);
  header->addRow(caption(1, "MAD Version:"), txtMADHEAD[1]);

  fraINFODecoration[1] = new QGroupBox(QStringLiteral("MAD INFO chunk"));
  Name(fraINFODecoration[1], "fraINFODecoration", 1);
  auto* info = new QFormLayout(fraINFODecoration[1]);
  txtMADINFO[0] = new QLineEdit;
  Name(txtMADINFO[0], "txtMADINFO", 0);
  info->addRow(caption(3, "Frames per second:"), txtMADINFO[0]);
  // Caption numbers don't follow the value numbers, since caption 3 belongs to the frame rate: i =
  // 2 puts lblMADINFO[2] beside lblMADInfos[4], "Number of Curves:".
  const std::pair<int, const char*> counts[] = {{2, "Number of Markers:"},
                                                {4, "Number of Curves:"},
                                                {5, "Number of Joint Maps:"},
                                                {6, "Number of Indices:"}};
  for (int i = 1; i <= 4; ++i) {
    lblMADINFO[i] = new QLabel(QStringLiteral("0"));
    Name(lblMADINFO[i], "lblMADINFO", i);
    lblMADINFO[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
    info->addRow(caption(counts[i - 1].first, counts[i - 1].second), lblMADINFO[i]);
  }

  auto* fields = new QVBoxLayout;
  fields->addWidget(fraINFODecoration[0]);
  fields->addWidget(fraINFODecoration[1]);
  // Takes the spare height, which keeps both group boxes at the top.
  fields->addStretch(1);

  lstJoints = new QListView;
  Name(lstJoints, "lstJoints");
  lstChannels = new QListView;
  Name(lstChannels, "lstChannels");
  // Every entry has the same height: the lists lay out long documents at once.
  lstJoints->setUniformItemSizes(true);
  lstChannels->setUniformItemSizes(true);
  auto* lists = new QGridLayout;
  lists->addWidget(caption(7, "Joints:"), 0, 0);
  lists->addWidget(caption(8, "Channels:"), 0, 1);
  lists->addWidget(lstJoints, 1, 0);
  lists->addWidget(lstChannels, 1, 1);
  lblMADInfos[7]->setBuddy(lstJoints);
  lblMADInfos[8]->setBuddy(lstChannels);

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(fields, 1);
  layout->addLayout(lists, 1);
}

}  // namespace orbel::ui
