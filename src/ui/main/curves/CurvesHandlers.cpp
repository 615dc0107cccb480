// The handlers of the "Animation Curves" tab: the curve list, the keyframe
// view with its edit boxes, and adding and removing keyframes.

#include <QPushButton>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "AngleConversion.h"
#include "CurveGraphBinding.h"
#include "CurveNames.h"
#include "CurvesTab.h"
#include "FloatNarrowing.h"
#include "IntegerEntry.h"
#include "KeyframeEdits.h"
#include "LeadingNumber.h"
#include "MadEdit.h"
#include "NumberText.h"
#include "ScreenText.h"
#include "TypedName.h"
#include "frmMain.h"

namespace orbel::ui {

namespace {

// The current curve when the keyframe at the slider can be edited: a curve is
// selected and holds that keyframe.
MadCurve* EditedCurve(MadDocument& doc, const ComboBox& list, const Slider& slider) {
  const int selected = list.ListIndex();
  if (selected < 0) return nullptr;
  MadCurve& curve = doc.Curves(selected + 1);
  return curve.KeyframeCount < slider.Value() ? nullptr : &curve;
}

// What the removal of a curve did to the links that named it.
std::string UnlinkedMessage(const MadCurveRemoval& removal) {
  const bool one = removal.unlinkedIndices == 1;
  return std::to_string(removal.unlinkedIndices) + (one ? " channel index" : " channel indices") + " of " +
         std::to_string(removal.unlinkedJointMaps) + (removal.unlinkedJointMaps == 1 ? " joint map" : " joint maps") +
         (one ? " pointed at the removed curve; it now points" : " pointed at the removed curve; they now point") +
         " at no curve (-1).";
}

}  // namespace

void frmMain::BindCurveHandlers() {
  cboCURVName->onClick = Dispatch([this] { cboCURVName_Click(); });
  cboCURVName->onKeyDown = Dispatch(Named("Rename Curve"),
                                    [this](int key, Qt::KeyboardModifiers shift) { cboCURVName_KeyDown(key, shift); });
  connect(curvesTab->cmdCURVAdd, &QPushButton::clicked, this,
          Dispatch(Named("Add Curve"), [this] { cmdCURVAdd_Click(); }));
  connect(curvesTab->cmdCURVRemove, &QPushButton::clicked, this,
          Dispatch(Named("Remove Curve"), [this] { cmdCURVRemove_Click(); }));
  connect(curvesTab->cmdCURVKEYFAdd, &QPushButton::clicked, this,
          Dispatch(Named("Add Keyframe"), [this] { cmdCURVKEYFAdd_Click(); }));
  connect(curvesTab->cmdCURVKEYFRemove, &QPushButton::clicked, this,
          Dispatch(Named("Remove Keyframe"), [this] { cmdCURVKEYFRemove_Click(); }));
  // Every move of the slider by the user: dragging, a click on the track, keys, the wheel.
  sldCURVKeyframes->onScroll = Dispatch([this] { ShowCurrentKeyframe(); });
  const char* const dataNames[] = {"Typing in Time", "Typing in Value"};
  for (int i = 0; i < 2; ++i) {
    txtCURV_Data[i]->onChange = Dispatch(Typing(dataNames[i], *txtCURV_Data[i]), [this, i] { txtCURV_Data_Change(i); });
  }
  const char* const tangentNames[] = {"Typing in In-Tangent X", "Typing in In-Tangent Y", "Typing in Out-Tangent X",
                                      "Typing in Out-Tangent Y"};
  for (int i = 0; i < 4; ++i) {
    txtCURV_Tangents[i]->onChange =
        Dispatch(Typing(tangentNames[i], *txtCURV_Tangents[i]), [this, i] { txtCURV_Tangents_Change(i); });
  }
  const char* const infinityNames[] = {"Typing in Pre-Infinity", "Typing in Post-Infinity"};
  for (int i = 0; i < 2; ++i) {
    txtCURV_Infinity[i]->onChange =
        Dispatch(Typing(infinityNames[i], *txtCURV_Infinity[i]), [this, i] { txtCURV_Infinity_Change(i); });
  }
  BindCurveGraph(*this);
}

void frmMain::cboCURVName_Click() {
  const int selected = cboCURVName->ListIndex();
  if (selected < 0) return;
  txtCURV_Infinity[0]->tag = false;
  const MadCurve& curve = doc_.Curves(selected + 1);
  sldCURVKeyframes->SetMin(1);
  sldCURVKeyframes->SetMax(curve.KeyframeCount >= 2 ? curve.KeyframeCount : 2);
  txtCURV_Infinity[0]->SetText(DecimalText(curve.PreInfinity));
  txtCURV_Infinity[1]->SetText(DecimalText(curve.PostInfinity));
  ShowCurrentKeyframe();
  txtCURV_Infinity[0]->tag = true;
}

void frmMain::cboCURVName_KeyDown(int keyCode, Qt::KeyboardModifiers /*shift*/) {
  const int selected = cboCURVName->ListIndex();
  if (selected < 0 || keyCode != Qt::Key_F2) return;
  const std::string answer = TypedName(dialogs_.InputBox(QStringLiteral("Enter new name: ")));
  if (answer.empty()) return;
  RenameEverywhere(doc_, cboCURVName->Text(), answer, Recording());
  cboCURVName->SetList(selected, answer);
  // The new name may make the curve a rotation curve or stop it being one: the
  // Value box shows the keyframe again, in degrees or as stored, so that the
  // next edit converts what the box shows.
  ShowCurrentKeyframe();
}

void frmMain::cmdCURVAdd_Click() {
  if (const MadStatus added = AppendCurve(doc_, Recording()); !added) {
    Tell(added.message, MessageIcon::Exclamation);
    return;
  }
  cboCURVName->AddItem(doc_.Curves(doc_.CurveCount).Name);
  cboCURVName->SetListIndex(cboCURVName->ListCount() - 1);
}

void frmMain::cmdCURVRemove_Click() {
  const int selected = cboCURVName->ListIndex();
  if (selected < 0) return;
  // Later curves move down by one, and the channel indices with them.
  const MadCurveRemoval removal = RemoveCurve(doc_, selected + 1, Recording());
  cboCURVName->RemoveItem(selected);
  cboCURVName->SetListIndex(cboCURVName->ListCount() - 1);
  if (removal.unlinkedIndices > 0) Tell(UnlinkedMessage(removal), MessageIcon::Exclamation);
}

void frmMain::ShowCurrentKeyframe() {
  const int selected = cboCURVName->ListIndex();
  if (selected < 0) return;
  const MadCurve& curve = doc_.Curves(selected + 1);
  // A curve with fewer than two keyframes has the range 1 to 2: nothing to show.
  if (curve.KeyframeCount < sldCURVKeyframes->Max()) return;
  txtCURV_Data[0]->tag = false;
  txtCURV_Tangents[0]->tag = false;
  const MadKeyframe& key = curve.Keyframes(sldCURVKeyframes->Value());
  // The playhead follows the keyframe shown.
  SetCurrentTime(key.Time);
  txtCURV_Data[0]->SetText(GeneralNumberText(key.Time));
  // A rotation curve's angle in degrees as stored, not reduced into one turn:
  // what the box shows is what the graph draws.
  txtCURV_Data[1]->SetText(ThreeDecimalText(IsRotationCurveName(cboCURVName->Text()) ? DegreesOf(key.Value)
                                                                                     : key.Value));
  txtCURV_Tangents[0]->SetText(GeneralNumberText(key.InTangentX));
  txtCURV_Tangents[1]->SetText(GeneralNumberText(key.InTangentY));
  txtCURV_Tangents[2]->SetText(GeneralNumberText(key.OutTangentX));
  txtCURV_Tangents[3]->SetText(GeneralNumberText(key.OutTangentY));
  txtCURV_Data[0]->tag = true;
  txtCURV_Tangents[0]->tag = true;
}

void frmMain::txtCURV_Data_Change(int index) {
  if (!txtCURV_Data[0]->tag || isPopulating_ || index < 0 || index > 1) return;
  MadCurve* curve = EditedCurve(doc_, *cboCURVName, *sldCURVKeyframes);
  if (curve == nullptr) return;
  // Only the field of the box that changed is stored: the other box holds a
  // rounded text (three decimals) that must not replace the exact value
  // behind it. The tangents that depend on the keyframe follow it; the others
  // keep theirs.
  const int32_t number = sldCURVKeyframes->Value();
  const MadKeyframe& key = curve->Keyframes(number);
  const double typed = ParseLeadingNumber(txtCURV_Data[index]->Text());
  double time = key.Time;
  double value = key.Value;
  if (index == 0) {
    time = typed;
  } else {
    // A typed angle is stored as typed, in radians: -30 stays -30 degrees.
    value = IsRotationCurveName(cboCURVName->Text()) ? RadiansOf(typed) : typed;
  }
  MoveKeyframe(doc_, cboCURVName->ListIndex() + 1, number, time, value, Recording());
}

void frmMain::txtCURV_Tangents_Change(int index) {
  if (!txtCURV_Tangents[0]->tag || isPopulating_ || index < 0 || index > 3) return;
  MadCurve* curve = EditedCurve(doc_, *cboCURVName, *sldCURVKeyframes);
  if (curve == nullptr) return;
  // Only the component of the box that changed; the others keep their exact values.
  const int32_t number = sldCURVKeyframes->Value();
  MadKeyframe key = curve->Keyframes(number);
  float* const fields[] = {&key.InTangentX, &key.InTangentY, &key.OutTangentX, &key.OutTangentY};
  *fields[index] = NarrowToFloat(ParseLeadingNumber(txtCURV_Tangents[index]->Text()));
  SetKeyframe(doc_, cboCURVName->ListIndex() + 1, number, key, Recording());
}

void frmMain::txtCURV_Infinity_Change(int index) {
  if (!txtCURV_Infinity[0]->tag || isPopulating_) return;
  const int selected = cboCURVName->ListIndex();
  if (selected < 0) return;
  // Both boxes are stored together, so both must hold a number in range: a
  // box still holding a refused number refuses the edit of the other one too.
  const IntegerEntry changed = ReadIntegerEntry(txtCURV_Infinity[index]->Text());
  const IntegerEntry pre = ReadIntegerEntry(txtCURV_Infinity[0]->Text());
  const IntegerEntry post = ReadIntegerEntry(txtCURV_Infinity[1]->Text());
  if (!changed || !pre || !post) {
    Tell(kIntegerRangeMessage, MessageIcon::None);
    return;
  }
  SetInfinities(doc_, selected + 1, pre.value, post.value, Recording());
}

void frmMain::cmdCURVKEYFAdd_Click() {
  const int selected = cboCURVName->ListIndex();
  if (selected < 0) return;
  if (const MadStatus added = AppendKeyframe(doc_, selected + 1, Recording()); !added) {
    Tell(added.message, MessageIcon::Exclamation);
    return;
  }
  cboCURVName_Click();
}

void frmMain::cmdCURVKEYFRemove_Click() {
  const int selected = cboCURVName->ListIndex();
  if (selected < 0) return;
  const MadCurve& curve = doc_.Curves(selected + 1);
  // The slider's value is a keyframe number: its maximum is the keyframe count.
  const int s = std::min(sldCURVKeyframes->Value(), curve.KeyframeCount);
  if (const MadStatus removed = RemoveKeyframe(doc_, selected + 1, s, Recording()); !removed) {
    Tell(removed.message, MessageIcon::Exclamation);
    return;
  }
  cboCURVName_Click();
}

void frmMain::RemoveKeyframes(const std::vector<int>& numbers, const QString& name) {
  const int selected = cboCURVName->ListIndex();
  if (selected < 0 || numbers.empty() || GestureOpen()) return;
  BeginGesture(name);
  const std::vector<int32_t> positions(numbers.begin(), numbers.end());
  if (const MadStatus removed = orbel::RemoveKeyframes(doc_, selected + 1, positions, Recording()); !removed) {
    // The Remove button's refusal, and none of them removed.
    CancelGesture();
    Tell(removed.message, MessageIcon::Exclamation);
    return;
  }
  EndGesture();
  const int count = doc_.Curves(selected + 1).KeyframeCount;
  cboCURVName_Click();
  sldCURVKeyframes->MoveTo(std::clamp(numbers.front(), 1, std::max(count, 1)));
  ShowCurrentKeyframe();
}

std::vector<int> frmMain::PasteKeyframes(const std::vector<MadKeyframe>& keys, const QString& name) {
  const int selected = cboCURVName->ListIndex();
  if (selected < 0 || keys.empty() || GestureOpen()) return {};
  BeginGesture(name);
  const MadPasteResult pasted = orbel::PasteKeyframes(doc_, selected + 1, keys, Recording());
  if (!pasted.status) {
    CancelGesture();
    Tell(pasted.status.message, MessageIcon::Exclamation);
    return {};
  }
  EndGesture();
  cboCURVName_Click();
  if (!pasted.positions.empty()) sldCURVKeyframes->MoveTo(pasted.positions.front());
  ShowCurrentKeyframe();
  return std::vector<int>(pasted.positions.begin(), pasted.positions.end());
}

}  // namespace orbel::ui
