// The handlers of the "Animation Markers" tab: the marker list and its four
// times, the joint maps of the selected marker and the channel indices of the
// selected joint map.
//
// The display is one chain: selecting a marker fills the time boxes and the
// joint-map list and selects its first joint map; selecting a joint map fills
// the channel-number list and selects its first number; selecting a channel
// number selects the curve its index names. Every selection made from code runs
// the list's click handler inside the call, and the chain is built on that.

#include <QPushButton>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "FloatNarrowing.h"
#include "LeadingNumber.h"
#include "MadEdit.h"
#include "MarkerTimelineBinding.h"
#include "MarkersTab.h"
#include "NumberText.h"
#include "ScreenText.h"
#include "TypedName.h"
#include "frmMain.h"

namespace orbel::ui {

namespace {

const QString kLinkWarning =
    QStringLiteral("Warning! Missing animation curve\\marker-joint-indice link detected. Please fix");
const QString kRenamePrompt = QStringLiteral("Enter new name: ");

// The element that list position `position` (counted from 0) of a control
// stands for in a document list numbered from 1; null for -1 and for a
// position the list does not hold.
template <typename List>
auto ElementAt(List& list, int position) -> decltype(&list(1)) {
  if (position < 0 || position >= list.Size()) return nullptr;
  return &list(position + 1);
}

}  // namespace

void frmMain::BindMarkerHandlers() {
  cboMARKName->onClick = Dispatch([this] { cboMARKName_Click(); });
  cboMARKName->onKeyDown = Dispatch(Named("Rename Marker"),
                                    [this](int key, Qt::KeyboardModifiers shift) { cboMARKName_KeyDown(key, shift); });
  cboMARKJointName->onClick = Dispatch([this] { cboMARKJointName_Click(); });
  cboMARKJointName->onKeyDown = Dispatch(Named("Rename Joint"), [this](int key, Qt::KeyboardModifiers shift) {
    cboMARKJointName_KeyDown(key, shift);
  });
  cboMARKJointChannelNo->onClick = Dispatch([this] { cboMARKJointChannelNo_Click(); });
  cboMARKJointChannelUsed->onClick =
      Dispatch(Named("Choice of Channel Used"), [this] { cboMARKJointChannelUsed_Click(); });
  const char* const timeNames[] = {"Typing in Start time", "Typing in End time", "Typing in Loop start time",
                                   "Typing in Loop end time"};
  for (int i = 0; i < 4; ++i) {
    txtMARKTimes[i]->onChange = Dispatch(Typing(timeNames[i], *txtMARKTimes[i]), [this, i] { txtMARKTimes_Change(i); });
  }
  connect(markersTab->cmdMARKAdd, &QPushButton::clicked, this,
          Dispatch(Named("Add Marker"), [this] { cmdMARKAdd_Click(); }));
  connect(markersTab->cmdMARKRemove, &QPushButton::clicked, this,
          Dispatch(Named("Remove Marker"), [this] { cmdMARKRemove_Click(); }));
  connect(markersTab->cmdMARKKEYFAdd, &QPushButton::clicked, this,
          Dispatch(Named("Add Joint"), [this] { cmdMARKKEYFAdd_Click(); }));
  connect(markersTab->cmdMARKKEYFRemove, &QPushButton::clicked, this,
          Dispatch(Named("Remove Joint"), [this] { cmdMARKKEYFRemove_Click(); }));
  connect(markersTab->cmdMARKChannelAdd, &QPushButton::clicked, this,
          Dispatch(Named("Add Channel Index"), [this] { cmdMARKChannelAdd_Click(); }));
  connect(markersTab->cmdMARKChannelRemove, &QPushButton::clicked, this,
          Dispatch(Named("Remove Channel Index"), [this] { cmdMARKChannelRemove_Click(); }));
  BindMarkerTimeline(*this);
}

// ---------------------------------------------------------------------------
// Markers and their times

void frmMain::cboMARKName_Click() {
  if (isPopulating_) return;
  // With no marker selected (after the last one was removed) the blank
  // placeholder of the empty list is shown: four times of 0, no joint map.
  static const MadMarker kBlankMarker;
  const MadMarker* selected = ElementAt(doc_.Markers, cboMARKName->ListIndex());
  const MadMarker& marker = selected != nullptr ? *selected : doc_.Markers.Empty() ? doc_.Markers(0) : kBlankMarker;

  // Showing the times stores nothing: the write-back flag of the group is down
  // while they are written, so a time that needs more digits than its text
  // shows (or a NaN) stays as it is until the user types into its box.
  const float times[] = {marker.StartTime, marker.EndTime, marker.LoopStartTime, marker.LoopEndTime};
  txtMARKTimes[0]->tag = false;
  for (int i = 0; i < 4; ++i) txtMARKTimes[i]->SetText(GeneralNumberText(times[i]));
  txtMARKTimes[0]->tag = true;

  // Every selection of the first joint map fills the channel list again.
  cboMARKJointName->Clear();
  const int32_t jointMaps = std::min(marker.JointCount, marker.JointMaps.Size());
  for (int32_t j = 1; j <= jointMaps; ++j) {
    cboMARKJointName->AddItem(marker.JointMaps(j).Name);
    cboMARKJointName->SetListIndex(0);
  }
  cboMARKJointName_Click();
}

void frmMain::cboMARKName_KeyDown(int keyCode, Qt::KeyboardModifiers /*shift*/) {
  // F2 renames, whatever modifier is held; the key goes on to the list.
  const int selected = cboMARKName->ListIndex();
  if (selected < 0 || keyCode != Qt::Key_F2) return;
  const std::string newName = TypedName(dialogs_.InputBox(kRenamePrompt));
  if (newName.empty()) return;
  RenameEverywhere(doc_, cboMARKName->Text(), newName, Recording());
  cboMARKName->SetList(selected, newName);
}

void frmMain::cmdMARKAdd_Click() {
  if (const MadStatus added = AppendMarker(doc_, Recording()); !added) {
    Tell(added.message, MessageIcon::Exclamation);
    return;
  }
  cboMARKName->AddItem(doc_.Markers(doc_.MarkerCount).Name);
  cboMARKName->SetListIndex(cboMARKName->ListCount() - 1);
}

void frmMain::cmdMARKRemove_Click() {
  const int m = cboMARKName->ListIndex();
  if (ElementAt(doc_.Markers, m) == nullptr) return;
  // The later markers move down by one; an emptied list is the placeholder alone.
  RemoveMarker(doc_, m + 1, Recording());

  // The last remaining marker is selected, not the neighbour of the removed one.
  cboMARKName->RemoveItem(m);
  cboMARKName->SetListIndex(cboMARKName->ListCount() - 1);
}

void frmMain::txtMARKTimes_Change(int index) {
  if (!txtMARKTimes[0]->tag || isPopulating_ || index < 0 || index > 3) return;
  const int m = cboMARKName->ListIndex();
  if (ElementAt(doc_.Markers, m) == nullptr) return;
  // Every keystroke stores the value of the text as it stands; a number beyond
  // the float range becomes an infinity of its sign.
  SetMarkerTime(doc_, m + 1, index, NarrowToFloat(ParseLeadingNumber(txtMARKTimes[index]->Text())), Recording());
}

// ---------------------------------------------------------------------------
// Joint maps

void frmMain::cboMARKJointName_Click() {
  if (isPopulating_) return;
  MadMarker* marker = ElementAt(doc_.Markers, cboMARKName->ListIndex());
  if (marker == nullptr) return;
  const MadJointMap* jointMap = ElementAt(marker->JointMaps, cboMARKJointName->ListIndex());
  if (jointMap == nullptr) return;

  // Every selection of channel number 1 shows its curve again, warning
  // included; the count is taken once, as showing an index changes no list.
  const int32_t indices = std::min(jointMap->IndexCount, jointMap->ChannelIndices.Size());
  cboMARKJointChannelNo->Clear();
  for (int32_t k = 1; k <= indices; ++k) {
    cboMARKJointChannelNo->AddItem(DecimalText(k));
    cboMARKJointChannelNo->SetListIndex(0);
  }
  cboMARKJointChannelNo_Click();
}

void frmMain::cboMARKJointName_KeyDown(int keyCode, Qt::KeyboardModifiers /*shift*/) {
  const int selected = cboMARKJointName->ListIndex();
  if (selected < 0 || keyCode != Qt::Key_F2) return;
  const std::string newName = TypedName(dialogs_.InputBox(kRenamePrompt));
  if (newName.empty()) return;
  // Joint maps of other markers with the same name are renamed too.
  RenameEverywhere(doc_, cboMARKJointName->Text(), newName, Recording());
  cboMARKJointName->SetList(selected, newName);
}

void frmMain::cmdMARKKEYFAdd_Click() {
  const int m = cboMARKName->ListIndex();
  MadMarker* marker = ElementAt(doc_.Markers, m);
  if (marker == nullptr) return;
  // Joint maps are numbered per marker: the first of every marker is New_Joint_1.
  if (const MadStatus added = AppendJointMap(doc_, m + 1, Recording()); !added) {
    Tell(added.message, MessageIcon::Exclamation);
    return;
  }
  cboMARKJointName->AddItem(marker->JointMaps(marker->JointCount).Name);
  cboMARKJointName->SetListIndex(cboMARKJointName->ListCount() - 1);
}

void frmMain::cmdMARKKEYFRemove_Click() {
  const int m = cboMARKName->ListIndex();
  MadMarker* marker = ElementAt(doc_.Markers, m);
  if (marker == nullptr) return;
  const int j = cboMARKJointName->ListIndex();
  if (ElementAt(marker->JointMaps, j) == nullptr) return;
  RemoveJointMap(doc_, m + 1, j + 1, Recording());

  // The last remaining joint map is selected. With none left nothing is, and
  // the channel list keeps the numbers of the removed one.
  cboMARKJointName->RemoveItem(j);
  cboMARKJointName->SetListIndex(cboMARKJointName->ListCount() - 1);
}

// ---------------------------------------------------------------------------
// Channel indices

void frmMain::cboMARKJointChannelNo_Click() {
  if (isPopulating_) return;
  MadMarker* marker = ElementAt(doc_.Markers, cboMARKName->ListIndex());
  if (marker == nullptr) return;
  const MadJointMap* jointMap = ElementAt(marker->JointMaps, cboMARKJointName->ListIndex());
  if (jointMap == nullptr) return;

  // Without a channel number (a joint map without indices) the placeholder of
  // the empty index list is read: 0, the first curve.
  const int c = cboMARKJointChannelNo->ListIndex();
  int32_t index = 0;
  if (const int32_t* selected = ElementAt(jointMap->ChannelIndices, c)) {
    index = *selected;
  } else if (jointMap->ChannelIndices.Empty()) {
    index = jointMap->ChannelIndices(0);
  } else {
    return;  // a channel number the joint map does not hold: nothing to show
  }

  // Showing an index never writes it: the curve is selected with the
  // write-back flag down. -1 means no curve; an index below -1 or at or beyond
  // the curve count names no curve and is a broken link, which the user
  // repairs by picking a curve.
  cboMARKJointChannelUsed->tag = false;
  if (index >= -1 && index < cboMARKJointChannelUsed->ListCount()) {
    cboMARKJointChannelUsed->SetListIndex(index);
  } else {
    // Once per user action, however many shown indices fail while the lists
    // fill, and once they are filled: the warning comes up over the lists of
    // the marker and joint map picked, whole.
    linkWarned_ = true;
  }
  cboMARKJointChannelUsed->tag = true;
}

void frmMain::ShowLinkWarning() {
  if (std::exchange(linkWarned_, false)) dialogs_.ShowMessage(kLinkWarning, MessageIcon::Critical);
}

void frmMain::cboMARKJointChannelUsed_Click() {
  if (!cboMARKJointChannelUsed->tag) return;
  cboMARKJointChannelUsed_Change();
}

void frmMain::cboMARKJointChannelUsed_Change() {
  if (!cboMARKJointChannelUsed->tag) return;
  const int m = cboMARKName->ListIndex();
  MadMarker* marker = ElementAt(doc_.Markers, m);
  if (marker == nullptr) return;
  const int j = cboMARKJointName->ListIndex();
  MadJointMap* jointMap = ElementAt(marker->JointMaps, j);
  if (jointMap == nullptr) return;
  const int c = cboMARKJointChannelNo->ListIndex();
  if (ElementAt(jointMap->ChannelIndices, c) == nullptr) return;
  // The picked curve's list position is the index: curve k + 1 is index k.
  SetChannelIndex(doc_, m + 1, j + 1, c + 1, cboMARKJointChannelUsed->ListIndex(), Recording());
}

void frmMain::cmdMARKChannelAdd_Click() {
  const int m = cboMARKName->ListIndex();
  MadMarker* marker = ElementAt(doc_.Markers, m);
  if (marker == nullptr) return;
  const int j = cboMARKJointName->ListIndex();
  MadJointMap* jointMap = ElementAt(marker->JointMaps, j);
  if (jointMap == nullptr) return;
  // The new index is 0, the first curve.
  if (const MadStatus added = AppendChannelIndex(doc_, m + 1, j + 1, Recording()); !added) {
    Tell(added.message, MessageIcon::Exclamation);
    return;
  }
  cboMARKJointChannelNo->AddItem(DecimalText(jointMap->IndexCount));
  cboMARKJointChannelNo->SetListIndex(cboMARKJointChannelNo->ListCount() - 1);
}

void frmMain::cmdMARKChannelRemove_Click() {
  const int m = cboMARKName->ListIndex();
  MadMarker* marker = ElementAt(doc_.Markers, m);
  if (marker == nullptr) return;
  const int j = cboMARKJointName->ListIndex();
  MadJointMap* jointMap = ElementAt(marker->JointMaps, j);
  if (jointMap == nullptr) return;
  const int c = cboMARKJointChannelNo->ListIndex();
  if (ElementAt(jointMap->ChannelIndices, c) == nullptr) return;

  // The later indices move down by one and keep their values; an emptied list
  // is the placeholder alone, which reads 0.
  RemoveChannelIndex(doc_, m + 1, j + 1, c + 1, Recording());
  // Lists the remaining channel numbers again, with channel number 1 shown.
  cboMARKJointName_Click();
}

}  // namespace orbel::ui
