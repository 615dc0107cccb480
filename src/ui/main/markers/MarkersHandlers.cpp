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

#include "FloatNarrowing.h"
#include "Latin1Text.h"
#include "LeadingNumber.h"
#include "MarkerTimelineBinding.h"
#include "MarkersTab.h"
#include "NumberText.h"
#include "TypedName.h"
#include "frmMain.h"

namespace orbel::ui {

namespace {

constexpr int32_t kLargestCount = std::numeric_limits<int32_t>::max();
constexpr int32_t kSmallestCount = std::numeric_limits<int32_t>::min();

const QString kLinkWarning =
    QStringLiteral("Warning! Missing animation curve\\marker-joint-indice link detected. Please fix");
const QString kRenamePrompt = QStringLiteral("Enter new name: ");

const QString kMarkersFull = QStringLiteral("The marker list is full: a document holds at most 2147483647 markers.");
const QString kJointMapsFull =
    QStringLiteral("The joint list is full: a marker holds at most 2147483647 joint maps.");
const QString kJointMapTotalFull = QStringLiteral(
    "The Number of Joint Maps of the document is already 2147483647, the largest it can be: no joint map can be added.");
const QString kIndicesFull =
    QStringLiteral("The channel list is full: a joint map holds at most 2147483647 channel indices.");
const QString kIndexTotalFull = QStringLiteral(
    "The Number of Indices of the document is already 2147483647, the largest it can be: no channel index can be "
    "added.");

// The element that list position `position` (counted from 0) of a control
// stands for in a document list numbered from 1; null for -1 and for a
// position the list does not hold.
template <typename List>
auto ElementAt(List& list, int position) -> decltype(&list(1)) {
  if (position < 0 || position >= list.Size()) return nullptr;
  return &list(position + 1);
}

// An INFO total lowered by the number of elements removed. The totals of a
// loaded file need not match its lists, so the result is held at the lowest
// value the field can take instead of wrapping around.
int32_t Lowered(int32_t total, int64_t removed) {
  const int64_t result = static_cast<int64_t>(total) - removed;
  return static_cast<int32_t>(std::clamp<int64_t>(result, kSmallestCount, kLargestCount));
}

// The field of a marker that time box `index` edits.
float& TimeField(MadMarker& marker, int index) {
  switch (index) {
    case 0:
      return marker.StartTime;
    case 1:
      return marker.EndTime;
    case 2:
      return marker.LoopStartTime;
    default:
      return marker.LoopEndTime;
  }
}

}  // namespace

void frmMain::BindMarkerHandlers() {
  cboMARKName->onClick = Dispatch([this] { cboMARKName_Click(); });
  cboMARKName->onKeyDown = Dispatch([this](int key, Qt::KeyboardModifiers shift) { cboMARKName_KeyDown(key, shift); });
  cboMARKJointName->onClick = Dispatch([this] { cboMARKJointName_Click(); });
  cboMARKJointName->onKeyDown = Dispatch([this](int key, Qt::KeyboardModifiers shift) {
    cboMARKJointName_KeyDown(key, shift);
  });
  cboMARKJointChannelNo->onClick = Dispatch([this] { cboMARKJointChannelNo_Click(); });
  cboMARKJointChannelUsed->onClick = Dispatch([this] { cboMARKJointChannelUsed_Click(); });
  for (int i = 0; i < 4; ++i) txtMARKTimes[i]->onChange = Dispatch([this, i] { txtMARKTimes_Change(i); });
  connect(markersTab->cmdMARKAdd, &QPushButton::clicked, this, Dispatch([this] { cmdMARKAdd_Click(); }));
  connect(markersTab->cmdMARKRemove, &QPushButton::clicked, this, Dispatch([this] { cmdMARKRemove_Click(); }));
  connect(markersTab->cmdMARKKEYFAdd, &QPushButton::clicked, this, Dispatch([this] { cmdMARKKEYFAdd_Click(); }));
  connect(markersTab->cmdMARKKEYFRemove, &QPushButton::clicked, this, Dispatch([this] { cmdMARKKEYFRemove_Click(); }));
  connect(markersTab->cmdMARKChannelAdd, &QPushButton::clicked, this, Dispatch([this] { cmdMARKChannelAdd_Click(); }));
  connect(markersTab->cmdMARKChannelRemove, &QPushButton::clicked, this, Dispatch([this] { cmdMARKChannelRemove_Click(); }));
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

  // Each text runs txtMARKTimes_Change for its box, which stores the value read
  // back from the text shown: a time is kept as its seven-digit text reads.
  const float times[] = {marker.StartTime, marker.EndTime, marker.LoopStartTime, marker.LoopEndTime};
  for (int i = 0; i < 4; ++i) txtMARKTimes[i]->SetText(GeneralNumberText(times[i]));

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
  RenameEverywhere(doc_, cboMARKName->Text(), newName);
  cboMARKName->SetList(selected, newName);
}

void frmMain::cmdMARKAdd_Click() {
  if (doc_.MarkerCount >= kLargestCount) {
    dialogs_.ShowMessage(kMarkersFull, MessageIcon::Exclamation);
    return;
  }
  const int32_t n = doc_.MarkerCount + 1;
  doc_.MarkerCount = n;
  doc_.Markers.Resize(n);
  MadMarker& marker = doc_.Markers(n);
  marker = MadMarker{};
  marker.Name = "New_Marker_" + DecimalText(n);
  marker.EndTime = 1.0f;
  marker.LoopEndTime = 1.0f;
  cboMARKName->AddItem(marker.Name);
  cboMARKName->SetListIndex(cboMARKName->ListCount() - 1);
  // The new marker has no joint map: neither INFO total changes.
}

void frmMain::cmdMARKRemove_Click() {
  const int m = cboMARKName->ListIndex();
  MadMarker* marker = ElementAt(doc_.Markers, m);
  if (marker == nullptr) return;

  int64_t indices = 0;  // up to 2^31 joint maps of up to 2^31 indices each
  for (const MadJointMap& jointMap : marker->JointMaps) indices += jointMap.IndexCount;
  doc_.JointMapCount = Lowered(doc_.JointMapCount, marker->JointCount);
  doc_.IndexCount = Lowered(doc_.IndexCount, indices);

  // The later markers move down by one; an emptied list is the placeholder alone.
  doc_.Markers.Remove(m + 1);
  doc_.MarkerCount -= 1;

  // The last remaining marker is selected, not the neighbour of the removed one.
  cboMARKName->RemoveItem(m);
  cboMARKName->SetListIndex(cboMARKName->ListCount() - 1);
}

void frmMain::txtMARKTimes_Change(int index) {
  if (isPopulating_ || index < 0 || index > 3) return;
  MadMarker* marker = ElementAt(doc_.Markers, cboMARKName->ListIndex());
  if (marker == nullptr) return;
  // Every keystroke stores the value of the text as it stands; a number beyond
  // the float range becomes an infinity of its sign.
  TimeField(*marker, index) = NarrowToFloat(ParseLeadingNumber(txtMARKTimes[index]->Text()));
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
  RenameEverywhere(doc_, cboMARKJointName->Text(), newName);
  cboMARKJointName->SetList(selected, newName);
}

void frmMain::cmdMARKKEYFAdd_Click() {
  MadMarker* marker = ElementAt(doc_.Markers, cboMARKName->ListIndex());
  if (marker == nullptr) return;
  if (marker->JointCount >= kLargestCount) {
    dialogs_.ShowMessage(kJointMapsFull, MessageIcon::Exclamation);
    return;
  }
  if (doc_.JointMapCount >= kLargestCount) {
    dialogs_.ShowMessage(kJointMapTotalFull, MessageIcon::Exclamation);
    return;
  }
  // Joint maps are numbered per marker: the first of every marker is New_Joint_1.
  const int32_t n = marker->JointCount + 1;
  marker->JointCount = n;
  marker->JointMaps.Resize(n);
  MadJointMap& jointMap = marker->JointMaps(n);
  jointMap = MadJointMap{};
  jointMap.Name = "New_Joint_" + DecimalText(n);
  cboMARKJointName->AddItem(jointMap.Name);
  cboMARKJointName->SetListIndex(cboMARKJointName->ListCount() - 1);
  doc_.JointMapCount += 1;
}

void frmMain::cmdMARKKEYFRemove_Click() {
  MadMarker* marker = ElementAt(doc_.Markers, cboMARKName->ListIndex());
  if (marker == nullptr) return;
  const int j = cboMARKJointName->ListIndex();
  const MadJointMap* jointMap = ElementAt(marker->JointMaps, j);
  if (jointMap == nullptr) return;

  doc_.JointMapCount = Lowered(doc_.JointMapCount, 1);
  doc_.IndexCount = Lowered(doc_.IndexCount, jointMap->IndexCount);
  marker->JointMaps.Remove(j + 1);
  marker->JointCount -= 1;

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
    dialogs_.ShowMessage(kLinkWarning, MessageIcon::Critical);
  }
  cboMARKJointChannelUsed->tag = true;
}

void frmMain::cboMARKJointChannelUsed_Click() {
  if (!cboMARKJointChannelUsed->tag) return;
  cboMARKJointChannelUsed_Change();
}

void frmMain::cboMARKJointChannelUsed_Change() {
  if (!cboMARKJointChannelUsed->tag) return;
  MadMarker* marker = ElementAt(doc_.Markers, cboMARKName->ListIndex());
  if (marker == nullptr) return;
  MadJointMap* jointMap = ElementAt(marker->JointMaps, cboMARKJointName->ListIndex());
  if (jointMap == nullptr) return;
  int32_t* index = ElementAt(jointMap->ChannelIndices, cboMARKJointChannelNo->ListIndex());
  if (index == nullptr) return;
  // The picked curve's list position is the index: curve k + 1 is index k.
  *index = cboMARKJointChannelUsed->ListIndex();
}

void frmMain::cmdMARKChannelAdd_Click() {
  MadMarker* marker = ElementAt(doc_.Markers, cboMARKName->ListIndex());
  if (marker == nullptr) return;
  MadJointMap* jointMap = ElementAt(marker->JointMaps, cboMARKJointName->ListIndex());
  if (jointMap == nullptr) return;
  if (jointMap->IndexCount >= kLargestCount) {
    dialogs_.ShowMessage(kIndicesFull, MessageIcon::Exclamation);
    return;
  }
  if (doc_.IndexCount >= kLargestCount) {
    dialogs_.ShowMessage(kIndexTotalFull, MessageIcon::Exclamation);
    return;
  }
  // The new index is 0, the first curve.
  const int32_t n = jointMap->IndexCount + 1;
  jointMap->ChannelIndices.Resize(n);
  jointMap->ChannelIndices(n) = 0;
  jointMap->IndexCount = n;
  cboMARKJointChannelNo->AddItem(DecimalText(n));
  cboMARKJointChannelNo->SetListIndex(cboMARKJointChannelNo->ListCount() - 1);
  doc_.IndexCount += 1;
}

void frmMain::cmdMARKChannelRemove_Click() {
  MadMarker* marker = ElementAt(doc_.Markers, cboMARKName->ListIndex());
  if (marker == nullptr) return;
  MadJointMap* jointMap = ElementAt(marker->JointMaps, cboMARKJointName->ListIndex());
  if (jointMap == nullptr) return;
  const int c = cboMARKJointChannelNo->ListIndex();
  if (ElementAt(jointMap->ChannelIndices, c) == nullptr) return;

  // The later indices move down by one and keep their values; an emptied list
  // is the placeholder alone, which reads 0.
  jointMap->ChannelIndices.Remove(c + 1);
  jointMap->IndexCount -= 1;
  // Lists the remaining channel numbers again, with channel number 1 shown.
  cboMARKJointName_Click();
  doc_.IndexCount = Lowered(doc_.IndexCount, 1);
}

}  // namespace orbel::ui
