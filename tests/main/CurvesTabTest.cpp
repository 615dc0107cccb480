/*
 * Drives the Animation Curves tab of the main window through mouse clicks and key presses, then
 * checks the document, the boxes on the tab and, in places, the saved bytes. A test builds a
 * document, hands it to Open, which moves it into the fixture and puts a new window on it, and
 * from then on reads doc_ to see what the user's actions stored. Curves and keyframes in doc_
 * count from 1, as does the slider, while positions in the curve list count from 0. Dialogs are
 * answered from queues in dialogs_, so an answer has to be queued before the key or button that
 * asks for it.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QUndoStack>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "AngleConversion.h"
#include "MadReader.h"
#include "MadWriter.h"
#include "SampleDocuments.h"
#include "SavedBytes.h"
#include "ScriptedDialogs.h"
#include "UserActions.h"
#include "curves/CurvesTab.h"
#include "frmMain.h"

namespace orbel::ui {
namespace {

namespace fs = std::filesystem;
using test::SampleDocuments;

// The range is symmetric, so -2147483648 is refused although an int32_t could hold it.
const QString kRangeMessage =
    QStringLiteral("Value entered is too large. Please enter a value between -2147483647 to 2147483647.");

// The window on a document, on the Animation Curves tab, driven as a user would.
class CurvesTabTest : public ::testing::Test {
 public:
  // Shows `doc` as a loaded document, then opens the tab as the user does.
  void Open(MadDocument doc) {
    // The old window works on doc_, so it has to go before doc_ is replaced. A test may therefore
    // call Open repeatedly, as the loops below do.
    window_.reset();
    doc_ = std::move(doc);
    window_ = std::make_unique<frmMain>(doc_, dialogs_);
    window_->PopulateControls();
    window_->show();
    QTabBar* tabs = window_->sstMain->tabBar();
    // A click on the tab itself, rather than setCurrentIndex, takes the route a user takes. The
    // animation curves are the tab at index 2.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
  }
  void TearDown() override {
    // The window closes before the check, so a dialog raised while it closes is caught too. The
    // front() in the message is evaluated only when the expectation fails, that is, when the list
    // has an entry.
    window_.reset();
    EXPECT_TRUE(dialogs_.unexpected.empty()) << dialogs_.unexpected.front().toStdString();
  }

  // These shortcuts look the widgets up through window_ at each call, because Open builds a new
  // window and pointers kept from an earlier one would dangle.
  CurvesTab& Tab() { return *window_->curvesTab; }
  QComboBox* List() { return Tab().cboCURVName; }
  QSlider* Slider() { return Tab().sldCURVKeyframes; }
  QLineEdit* Time() { return Tab().txtCURV_Data[0]; }
  QLineEdit* Value() { return Tab().txtCURV_Data[1]; }
  // Box 1 edits InTangentY and box 3 edits OutTangentY.
  QLineEdit* Tangent(int i) { return Tab().txtCURV_Tangents[static_cast<std::size_t>(i)]; }
  // Box 0 is PreInfinity and box 1 is PostInfinity.
  QLineEdit* Infinity(int i) { return Tab().txtCURV_Infinity[static_cast<std::size_t>(i)]; }

  // Picks entry `index` from the open list with the mouse.
  void Pick(int index) { test::PickEntry(List(), index); }
  // Moves the slider to `value` with the keyboard.
  void SlideTo(int value) { test::SlideTo(Slider(), value); }
  static void Type(QLineEdit* box, const QString& text) { test::TypeInto(box, text); }
  static void Press(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
  QStringList Entries() {
    QStringList texts;
    for (int i = 0; i < List()->count(); ++i) texts << List()->itemText(i);
    return texts;
  }
  // Values are twice the times, so the line between any two neighbouring keyframes with different
  // times has slope 2 until a test edits one. The tangent tests count on that.
  static MadCurve& CurveWithTimes(MadDocument& doc, const char* name, std::initializer_list<double> times) {
    MadCurve& curve = SampleDocuments::AddCurve(doc, name, 0);
    for (double t : times) curve.Keyframes.Append(SampleDocuments::Key(t, t * 2));
    // The count is a field of its own beside the list and has to be brought into step by hand
    // after the appends.
    curve.KeyframeCount = curve.Keyframes.Size();
    return curve;
  }

  MadDocument doc_;
  ScriptedDialogs dialogs_;
  // Declared last so that it is destroyed first, while the document and the dialogs it was built
  // on still exist.
  std::unique_ptr<frmMain> window_;
};

TEST_F(CurvesTabTest, AddAppendsANewCurveWithTwoFlatKeyframesAndSelectsIt) {
  MadDocument doc;
  for (const char* name : {"A", "B", "C"}) SampleDocuments::AddCurve(doc, name, 5);
  Open(std::move(doc));
  Press(Tab().cmdCURVAdd);

  ASSERT_EQ(doc_.CurveCount, 4);
  const MadCurve& added = doc_.Curves(4);
  // The number in the name is the new curve count: three curves and one more give 4.
  EXPECT_EQ(added.Name, "New_Animation_Curve_4");
  ASSERT_EQ(added.KeyframeCount, 2);
  // Both tangents are (1, 0), the unit vector of a flat line, and the two keyframes stand at times
  // 0 and 1.
  EXPECT_EQ(added.Keyframes(1), (MadKeyframe{0, 0, 1, 0, 1, 0}));
  EXPECT_EQ(added.Keyframes(2), (MadKeyframe{1, 0, 1, 0, 1, 0}));
  EXPECT_EQ(added.PreInfinity, 0);
  EXPECT_EQ(List()->currentIndex(), 3);
  EXPECT_EQ(List()->currentText(), "New_Animation_Curve_4");
  EXPECT_EQ(Slider()->minimum(), 1);
  EXPECT_EQ(Slider()->maximum(), 2);
  EXPECT_EQ(Infinity(0)->text(), "0");
  EXPECT_EQ(Time()->text(), "0");
}

TEST_F(CurvesTabTest, TypingLettersOfANamePicksTheCurveOfTheCompletionAmongCurvesOfOneName) {
  MadDocument doc;
  // The PreInfinity numbers 1, 2 and 3 tell the curves apart, since the two named Hip_RotateX look
  // the same in the list.
  CurveWithTimes(doc, "Hip_RotateX", {0, 1}).PreInfinity = 1;
  CurveWithTimes(doc, "Knee_RotateX", {0, 2}).PreInfinity = 2;
  CurveWithTimes(doc, "Hip_RotateX", {0, 3, 5}).PreInfinity = 3;
  Open(std::move(doc));
  const std::vector<std::uint8_t> before = test::SavedBytes(doc_);
  // Keyboard input to the list and its completions depends on the window being the active one, so
  // the test waits for that before it types.
  List()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));

  test::TypeToFind(List(), "HIP_rot");
  EXPECT_EQ(List()->currentIndex(), -1) << "typing picks nothing";
  // Still 0, none of the marks 1 to 3, so no curve has been loaded into the boxes.
  EXPECT_EQ(Infinity(0)->text(), "0");
  const int actions = window_->ActionsRun();
  // The second of the two completions of that name, with the keyboard.
  test::PressKey(List(), Qt::Key_Down);
  // HIP_rot matches list positions 0 and 2 whatever the case of the letters. The first Down
  // reaches position 0 and the second position 2, which a lookup by name alone would confuse with
  // the first.
  test::PressKey(List(), Qt::Key_Down);
  test::PressKey(List(), Qt::Key_Return);

  EXPECT_EQ(window_->ActionsRun(), actions + 1) << "the pick is one user action";
  EXPECT_EQ(List()->currentIndex(), 2);
  EXPECT_EQ(List()->currentText(), "Hip_RotateX");
  EXPECT_EQ(Infinity(0)->text(), "3") << "the handler showed the third curve";
  EXPECT_EQ(Slider()->maximum(), 3);
  EXPECT_EQ(Entries(), (QStringList{"Hip_RotateX", "Knee_RotateX", "Hip_RotateX"}));
  EXPECT_EQ(test::SavedBytes(doc_), before) << "finding a curve stores nothing";
  EXPECT_EQ(window_->History().count(), 0);
  EXPECT_FALSE(window_->HasUnsavedChanges());
}

TEST_F(CurvesTabTest, RemoveMovesTheLaterCurvesDownAndSelectsTheLastOne) {
  struct Case {
    int removed;  // list position
    QStringList left;
  };
  // One removal from the middle, one from the front and one from the end. The last shifts no
  // curve, so B, not C, has to end up current.
  for (const Case& c : {Case{1, {"A", "C"}}, Case{0, {"B", "C"}}, Case{2, {"A", "B"}}}) {
    MadDocument doc;
    for (const char* name : {"A", "B", "C"}) {
      MadCurve& curve = SampleDocuments::AddCurve(doc, name, 3);
      // The character code of the name marks the curve's data: C gets PreInfinity 67 and the value
      // 670 in keyframe 3. A removal that moved names without their data would show up as a
      // mismatch below.
      curve.PreInfinity = name[0];
      curve.Keyframes(3).Value = name[0] * 10.0;
    }
    Open(std::move(doc));
    Pick(c.removed);
    Press(Tab().cmdCURVRemove);

    EXPECT_EQ(doc_.CurveCount, 2);
    ASSERT_EQ(doc_.Curves.Size(), 2);
    EXPECT_EQ(Entries(), c.left);
    EXPECT_EQ(List()->currentIndex(), 1) << "the last curve becomes current";
    const MadCurve& last = doc_.Curves(2);
    EXPECT_EQ(QString::fromStdString(last.Name), c.left[1]);
    EXPECT_EQ(last.PreInfinity, last.Name[0]) << "the moved curve keeps its infinity numbers";
    EXPECT_EQ(last.Keyframes(3).Value, last.Name[0] * 10.0) << "and its keyframes";
    EXPECT_EQ(Infinity(0)->text(), QString::number(last.Name[0]));
  }
}

TEST_F(CurvesTabTest, RemovingTheOnlyCurveLeavesNoneAndAddStartsTheNumberingAgain) {
  MadDocument doc;
  SampleDocuments::AddCurve(doc, "Only", 2);
  Open(std::move(doc));
  Pick(0);
  Press(Tab().cmdCURVRemove);
  EXPECT_EQ(doc_.CurveCount, 0);
  EXPECT_TRUE(doc_.Curves.Empty());
  EXPECT_EQ(List()->count(), 0);
  EXPECT_EQ(List()->currentIndex(), -1);
  Press(Tab().cmdCURVRemove);  // nothing selected: nothing happens
  EXPECT_EQ(doc_.CurveCount, 0);
  Press(Tab().cmdCURVAdd);
  // The number comes from the count, which is 0 again, so it starts at 1 and does not go on from
  // earlier curves.
  EXPECT_EQ(doc_.Curves(1).Name, "New_Animation_Curve_1");
}

TEST_F(CurvesTabTest, RemovingACurveKeepsEveryLinkOnItsCurveAndSaysHowManyPointedAtIt) {
  MadDocument doc;
  for (const char* name : {"A", "B", "C", "D"}) SampleDocuments::AddCurve(doc, name, 2);
  MadMarker& marker = SampleDocuments::AddMarker(doc, "Walk", 0, 1);
  // Channel indices count from 0 whereas doc_.Curves counts from 1, hence 1 and 3 for B and D.
  SampleDocuments::AddJointMap(doc, marker, "Hip", {1, 3});  // curves 2 and 4
  Open(std::move(doc));
  Pick(1);
  Press(Tab().cmdCURVRemove);
  const MadJointMap& jointMap = doc_.Markers(1).JointMaps(1);
  EXPECT_EQ(jointMap.ChannelIndices(1), -1) << "the removed curve: now no curve";
  EXPECT_EQ(jointMap.ChannelIndices(2), 2) << "still the fourth curve, D, now at position 3";
  EXPECT_EQ(doc_.Curves(2).Name, "C");
  // The entry of the removed curve stays in the joint map as -1, so the number of indices does not
  // shrink.
  EXPECT_EQ(doc_.IndexCount, 2);
  ASSERT_EQ(dialogs_.messages.size(), 1u) << "one message after the removal";
  EXPECT_EQ(dialogs_.messages[0].text,
            "1 channel index of 1 joint map pointed at the removed curve; it now points at no curve (-1).");
  EXPECT_EQ(dialogs_.messages[0].icon, MessageIcon::Exclamation);

  // A curve no index names goes without a word.
  Pick(0);
  // Removing A, at index 0, hits neither the -1 nor the 2 left in the joint map. No message is
  // due, but the 2 still has to drop to 1 because D moves down.
  Press(Tab().cmdCURVRemove);
  EXPECT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(jointMap.ChannelIndices(2), 1) << "D follows to position 2";
}

TEST_F(CurvesTabTest, F2RenamesTheSelectedCurveEverywhereButOnlyItsOwnEntry) {
  MadDocument doc;
  SampleDocuments::AddCurve(doc, "arm", 2);
  SampleDocuments::AddCurve(doc, "arm_twist", 2);
  Open(std::move(doc));

  QTest::keyClick(List(), Qt::Key_F2);  // nothing selected: no prompt
  EXPECT_TRUE(dialogs_.prompts.empty());

  Pick(0);
  dialogs_.inputAnswers = {QString()};  // Cancel
  QTest::keyClick(List(), Qt::Key_F2);
  QTest::keyClick(List(), Qt::Key_F3);  // another key: no prompt
  EXPECT_EQ(doc_.Curves(1).Name, "arm");

  dialogs_.inputAnswers = {QStringLiteral("leg")};
  QTest::keyClick(List(), Qt::Key_F2, Qt::ShiftModifier);  // the shift state does not matter
  // Two prompts in all: the cancelled one and this one. F2 without a selection and F3 added none.
  ASSERT_EQ(dialogs_.prompts.size(), 2u);
  EXPECT_EQ(dialogs_.prompts[0], "Enter new name: ");
  EXPECT_EQ(doc_.Curves(1).Name, "leg");
  // The rename also replaces the old name where it occurs inside another curve's name, so
  // arm_twist becomes leg_twist in the document.
  EXPECT_EQ(doc_.Curves(2).Name, "leg_twist");
  EXPECT_EQ(Entries(), (QStringList{"leg", "arm_twist"})) << "the other entry shows its old text until the next fill";
  EXPECT_EQ(List()->currentIndex(), 0);
}

// A rename can make a curve a rotation curve or stop it being one; the Value
// box follows at once, so the next edit converts what the box shows.
TEST_F(CurvesTabTest, ARenameShowsTheValueAsTheNewNameCallsFor) {
  MadDocument doc;
  MadCurve& curve = SampleDocuments::AddCurve(doc, "Arm_RotateX", 2);
  // This is half of pi rounded to float and widened to double, the number that typing 90 degrees
  // stores. It therefore shows as exactly 90.000.
  curve.Keyframes(1).Value = 1.5707963705062866;
  Open(std::move(doc));
  Pick(0);
  SlideTo(1);
  EXPECT_EQ(Value()->text(), "90.000");

  dialogs_.inputAnswers = {QStringLiteral("Arm_X")};
  QTest::keyClick(List(), Qt::Key_F2);
  EXPECT_EQ(doc_.Curves(1).Name, "Arm_X");
  EXPECT_EQ(Value()->text(), "1.571") << "no longer a rotation curve: the value as stored";
  EXPECT_EQ(doc_.Curves(1).Keyframes(1).Value, 1.5707963705062866) << "showing stores nothing";
  Type(Value(), "90");
  EXPECT_EQ(doc_.Curves(1).Keyframes(1).Value, 90.0);

  dialogs_.inputAnswers = {QStringLiteral("Arm_RotateX")};
  QTest::keyClick(List(), Qt::Key_F2);
  // 90 was stored while the name was not that of a rotation curve, so it now counts as radians: 90
  // * 180 / pi is about 5156.620.
  EXPECT_EQ(Value()->text(), "5156.620") << "90 radians in degrees, as stored, not reduced into one turn";
  Type(Value(), "45");
  EXPECT_EQ(doc_.Curves(1).Keyframes(1).Value, RadiansOf(45.0));
}

TEST_F(CurvesTabTest, RotationValuesAreShownAndTakenInDegrees) {
  MadDocument doc;
  MadCurve& rotate = SampleDocuments::AddCurve(doc, "Arm_RotateX", 2);
  // Half of pi in full double precision, which differs from the float-based number from the eighth
  // decimal on. Both show as 90.000, so typing the same 90 again still changes what is stored.
  rotate.Keyframes(1).Value = 1.5707963267948966;
  rotate.Keyframes(2).Value = -0.5;
  MadCurve& plain = SampleDocuments::AddCurve(doc, "Arm_TranslateX", 2);
  plain.Keyframes(1).Value = 0.123456;
  Open(std::move(doc));

  Pick(0);
  SlideTo(1);
  EXPECT_EQ(Value()->text(), "90.000");
  Type(Value(), "90");
  EXPECT_EQ(doc_.Curves(1).Keyframes(1).Value, 1.5707963705062866);

  SlideTo(2);
  // -0.5 * 180 / pi is -28.648 to three decimals. Reduced into one turn it would read 331.352.
  EXPECT_EQ(Value()->text(), "-28.648") << "the stored angle, not reduced into one turn";
  Type(Time(), "4");  // an edit of the Time stores the Time alone
  EXPECT_EQ(doc_.Curves(1).Keyframes(2).Time, 4.0);
  EXPECT_EQ(doc_.Curves(1).Keyframes(2).Value, -0.5);
  // Typing the Value stores the angle typed, as typed: no whole turn added or taken off.
  struct Typed {
    const char* text;
    double radians;
  };
  // The expected numbers divide by 180 first and then multiply by the float pi, because the
  // comparison is exact and another order of operations could differ in the last bit. 331.352 is
  // the same direction as -28.648 and 400 the same as 40, yet both must stay as typed.
  for (const Typed& t : {Typed{"-30", -30.0 / 180.0 * static_cast<double>(3.14159265358979323846f)},
                         Typed{"400", 400.0 / 180.0 * static_cast<double>(3.14159265358979323846f)},
                         Typed{"331.352", 331.352 / 180.0 * static_cast<double>(3.14159265358979323846f)},
                         Typed{"90", 1.5707963705062866}}) {
    Type(Value(), QString::fromLatin1(t.text));
    EXPECT_EQ(doc_.Curves(1).Keyframes(2).Value, t.radians) << t.text;
    // Going to the other keyframe and back fills the box again from the stored value. Without it
    // the check would only see the text just typed.
    SlideTo(1);
    SlideTo(2);
    EXPECT_EQ(Value()->text().toDouble(), QString::fromLatin1(t.text).toDouble()) << "shown as typed: " << t.text;
  }
  EXPECT_EQ(doc_.Curves(1).Keyframes(2).Time, 4.0);

  Pick(1);
  SlideTo(1);
  EXPECT_EQ(Value()->text(), "0.123");
  Type(Time(), "2");
  EXPECT_EQ(doc_.Curves(2).Keyframes(1).Value, 0.123456) << "not the three-decimal text";
}

// Compares doubles by their bits, because == calls NaN unequal to itself and -0.0 equal to 0.0.
std::uint64_t Bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// The Time box shows 15 significant digits and the Value box three decimals
// (degrees on a rotation curve), so neither box can give back a field like
// these: a keystroke in one box stores its own field alone and leaves every
// bit of the other, in the document and in the saved file, and undo gives the
// typed field its bits back.
TEST_F(CurvesTabTest, ATypedTimeOrValueKeepsEveryBitOfTheOtherField) {
  struct Number {
    const char* what;
    double number;
  };
  const Number numbers[] = {
      {"1/24", 1.0 / 24.0},                               // the Time box shows 0.0416666666666667, the Value box 0.042
      {"NaN", std::numeric_limits<double>::quiet_NaN()},  // shown as NaN, which reads back as 0
      {"NaN with a payload", std::bit_cast<double>(std::uint64_t{0x7FF800000000BEEF})},
      {"negative NaN with a payload", std::bit_cast<double>(std::uint64_t{0xFFF8000000000DAD})},
      {"signalling NaN", std::numeric_limits<double>::signaling_NaN()},
      {"-0", -0.0},                      // shown as 0 and 0.000, which read back as +0
      {"the subnormal 1e-310", 1e-310},  // the Time box's 1E-310 reads back, the Value box's 0.000 does not
      {"the largest subnormal", std::bit_cast<double>(std::uint64_t{0x000FFFFFFFFFFFFF})},  // 15 digits are too few
  };
  struct Box {
    int box;  // 0 Time, 1 Value
    const char* typed;
  };
  // Two curve kinds, eight numbers and two boxes make 32 runs, each on a new window. The rotation
  // curve matters because its Value box also passes through degrees.
  for (const char* name : {"Leg_TranslateY", "Arm_RotateX"}) {
    const bool rotation = std::strcmp(name, "Arm_RotateX") == 0;
    for (const Number& n : numbers) {
      for (const Box& b : {Box{0, "3"}, Box{1, "7"}}) {
        SCOPED_TRACE(std::string(name) + ", " + n.what + (b.box == 0 ? ", Time typed" : ", Value typed"));
        MadDocument doc;
        // The middle keyframe of three, so that it has a neighbour on both sides whose tangents an
        // edit can affect.
        MadKeyframe& edited = CurveWithTimes(doc, name, {0, 1, 2}).Keyframes(2);
        edited.Time = n.number;
        edited.Value = n.number;
        Open(std::move(doc));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get())) << "for the window's Ctrl+Z";
        Pick(0);
        SlideTo(2);
        const std::vector<std::uint8_t> before = test::SavedBytes(doc_);
        QLineEdit* box = Tab().txtCURV_Data[static_cast<std::size_t>(b.box)];
        // A single digit, so that one undo is enough to get back to the bytes taken just before.
        Type(box, QString::fromLatin1(b.typed));

        const MadKeyframe& key = doc_.Curves(1).Keyframes(2);
        MadDocument saved;
        // Saving and reading back shows that the untouched field also passes through the file with
        // its bits intact, not just through the document in memory.
        ASSERT_TRUE(ReadMadBytes(saved, test::SavedBytes(doc_)));
        const MadKeyframe& savedKey = saved.Curves(1).Keyframes(2);
        if (b.box == 0) {
          EXPECT_EQ(key.Time, 3.0);
          EXPECT_EQ(Bits(key.Value), Bits(n.number)) << "the Value box shows " << Value()->text().toStdString();
          EXPECT_EQ(Bits(savedKey.Value), Bits(n.number));
        } else {
          EXPECT_EQ(key.Value, rotation ? RadiansOf(7.0) : 7.0);
          EXPECT_EQ(Bits(key.Time), Bits(n.number)) << "the Time box shows " << Time()->text().toStdString();
          EXPECT_EQ(Bits(savedKey.Time), Bits(n.number));
        }

        // A QLineEdit has a text undo of its own on Ctrl+Z. Sent to the focused box, the key has
        // to undo the change in the document instead.
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);  // the box keeps the focus
        const MadKeyframe& undone = doc_.Curves(1).Keyframes(2);
        EXPECT_EQ(Bits(undone.Time), Bits(n.number));
        EXPECT_EQ(Bits(undone.Value), Bits(n.number));
        // The bytes of the whole file also cover the tangents that the edit recomputed, which the
        // two field checks above do not.
        EXPECT_EQ(test::SavedBytes(doc_), before) << "undo gives back the file as it was";
      }
    }
  }
}

// A hand-set tangent two keyframes away survives typed Times and Values.
TEST_F(CurvesTabTest, ATimeOrValueEditKeepsTheTangentsThatDoNotDependOnTheKeyframe) {
  MadDocument doc;
  MadCurve& curve = CurveWithTimes(doc, "Leg", {0, 1, 2, 3, 4, 5});
  curve.Keyframes(5).InTangentX = 0.6f;
  curve.Keyframes(5).InTangentY = 0.8f;
  curve.Keyframes(1).OutTangentY = -0.25f;
  // Copies, taken before Open moves the document away, to compare with after the edits.
  const MadKeyframe fifth = curve.Keyframes(5);
  const MadKeyframe first = curve.Keyframes(1);
  Open(std::move(doc));
  Pick(0);
  SlideTo(3);
  Type(Time(), "2.5");
  Type(Value(), "7");
  const MadCurve& edited = doc_.Curves(1);
  // A byte comparison is sound here because a keyframe is two doubles and four floats, with no
  // padding between them.
  EXPECT_EQ(std::memcmp(&edited.Keyframes(5), &fifth, sizeof fifth), 0) << "set by hand, two keyframes away";
  EXPECT_EQ(std::memcmp(&edited.Keyframes(1), &first, sizeof first), 0);
  // Keyframe 2 stands at time 1 with value 2 and keyframe 3 now at 2.5 with value 7, so the slope
  // is 5 / 1.5. A tangent is the unit vector (cos, sin) of the slope's angle, and Y is the sine.
  EXPECT_FLOAT_EQ(edited.Keyframes(2).OutTangentY, static_cast<float>(std::sin(std::atan((7.0 - 2.0) / 1.5))));
  // Keyframe 4 stands at time 3 with value 6, so the line to it falls by 1 over 0.5, a slope of
  // -2.
  EXPECT_FLOAT_EQ(edited.Keyframes(3).OutTangentY, static_cast<float>(std::sin(std::atan((6.0 - 7.0) / 0.5))));
  // Recomputed from its line to keyframe 5, with slope 2, this would be about 0.447. The 1 shows
  // that the edit left it alone.
  EXPECT_EQ(edited.Keyframes(4).InTangentX, 1.0f) << "keyframe 4 takes its line to 5, which did not move";
}

TEST_F(CurvesTabTest, ATimeOrValueEditRecomputesTheTangentsThatDependOnIt) {
  MadDocument doc;
  CurveWithTimes(doc, "Leg", {0, 1, 2});
  Open(std::move(doc));
  Pick(0);
  SlideTo(2);
  const QString shownTangent = Tangent(1)->text();
  Type(Time(), "1.5");  // keyframe 2 moves from time 1 to 1.5: values 0, 2, 4
  const MadCurve& curve = doc_.Curves(1);
  EXPECT_EQ(curve.Keyframes(2).Time, 1.5);
  // The line from time 0 to 1.5 rises by 2, a slope of 4/3, which gives a sine of 0.8.
  EXPECT_FLOAT_EQ(curve.Keyframes(1).InTangentY, static_cast<float>(std::sin(std::atan(2.0 / 1.5))));
  EXPECT_FLOAT_EQ(curve.Keyframes(2).OutTangentY, static_cast<float>(std::sin(std::atan(2.0 / 0.5))));
  // The last keyframe has no line to a next one, so it takes the line from keyframe 2: 2 over 0.5
  // is slope 4, with a cosine of about 0.2425.
  EXPECT_FLOAT_EQ(curve.Keyframes(3).InTangentX, static_cast<float>(std::cos(std::atan(2.0 / 0.5))));
  EXPECT_EQ(Tangent(1)->text(), shownTangent) << "the boxes show the new tangents only when shown again";
  SlideTo(1);
  SlideTo(2);
  // The sine for slope 4, which the box picks up once the slider has left the keyframe and come
  // back.
  EXPECT_EQ(Tangent(1)->text(), "0.9701425");

  struct Typed {
    const char* text;
    double time;
  };
  // Text is read as far as it forms a number: letters give 0, and a comma ends the number, so 1,5
  // gives 1. A time before that of keyframe 1 is stored as typed.
  for (const Typed& t : {Typed{"abc", 0.0}, Typed{"1,5", 1.0}, Typed{"-2.5e1", -25.0}}) {
    Type(Time(), QString::fromLatin1(t.text));
    EXPECT_EQ(curve.Keyframes(2).Time, t.time) << t.text;
  }
}

TEST_F(CurvesTabTest, ATypedTangentStoresItsOwnComponentWithoutNormalising) {
  MadDocument doc;
  MadCurve& curve = CurveWithTimes(doc, "Leg", {0, 1});
  // Components that need more digits than their boxes show.
  curve.Keyframes(1).InTangentX = 0.123456789f;
  curve.Keyframes(1).OutTangentX = 0.987654321f;
  curve.Keyframes(1).OutTangentY = -1.00000012f;
  Open(std::move(doc));
  Pick(0);
  SlideTo(1);
  Type(Tangent(1), "2");
  const MadKeyframe& key = doc_.Curves(1).Keyframes(1);
  // The pair (0.123456789, 2) is not a unit vector, and storing it does not scale either
  // component.
  EXPECT_EQ(key.InTangentY, 2.0f);
  EXPECT_EQ(key.InTangentX, 0.123456789f) << "the other components keep their exact values";
  EXPECT_EQ(key.OutTangentX, 0.987654321f);
  EXPECT_EQ(key.OutTangentY, -1.00000012f);
  EXPECT_EQ(key.Time, 0.0);
  EXPECT_EQ(key.Value, 0.0);
  // The largest float is about 3.4e38, so the number becomes infinity when it is narrowed.
  Type(Tangent(3), "1e39");  // beyond the float range
  EXPECT_EQ(key.OutTangentY, std::numeric_limits<float>::infinity());
}

TEST_F(CurvesTabTest, TheInfinityBoxesTakeWholeNumbersWithinTheRange) {
  MadDocument doc;
  SampleDocuments::AddCurve(doc, "Leg", 2);
  Open(std::move(doc));
  Pick(0);
  const MadCurve& curve = doc_.Curves(1);
  struct Case {
    int box;
    const char* typed;
    int32_t pre, post;
    std::size_t messages;
  };
  // The rows build on each other and must stay in this order, since a change in one box makes both
  // boxes be read. After 2147483648 is typed, its first nine digits, 214748364, remain stored, and
  // the refused text in box 1 then blocks the 5 in box 0 until box 1 is cleared. Fractions are cut
  // towards zero: -3.7 gives -3, not -4.
  const Case cases[] = {
      {0, "3.7", 3, 0, 0},
      {1, "-3.7", 3, -3, 0},
      {0, "2147483647", 2147483647, -3, 0},
      {1, "2147483648", 2147483647, 214748364, 1},  // refused on the last keystroke
      {0, "5", 2147483647, 214748364, 2},           // the other box still holds a refused number
      {1, "-2147483648", 5, -214748364, 1},         // cleared, it is accepted again until refused anew
      {1, "7", 5, 7, 0},
  };
  for (const Case& c : cases) {
    // Cleared for each row, so the expected number counts that row's messages alone.
    dialogs_.messages.clear();
    Type(Infinity(c.box), QString::fromLatin1(c.typed));
    EXPECT_EQ(curve.PreInfinity, c.pre) << c.typed;
    EXPECT_EQ(curve.PostInfinity, c.post) << c.typed;
    EXPECT_EQ(dialogs_.messages.size(), c.messages) << c.typed;
    for (const auto& m : dialogs_.messages) {
      EXPECT_EQ(m.text, kRangeMessage);
      EXPECT_EQ(m.icon, MessageIcon::None);
    }
  }
}

TEST_F(CurvesTabTest, TheSliderClampsIntoTheNewCurvesRangeAndShowsThatKeyframe) {
  MadDocument doc;
  CurveWithTimes(doc, "Ten", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  CurveWithTimes(doc, "Four", {10, 11, 12, 13});
  MadCurve& single = CurveWithTimes(doc, "Single", {50});
  single.PreInfinity = 9;
  Open(std::move(doc));
  Pick(0);
  SlideTo(7);
  EXPECT_EQ(Time()->text(), "6");
  Pick(1);
  EXPECT_EQ(Slider()->maximum(), 4);
  // The slider stood at 7 and the new curve ends at 4, so it is pulled back to 4, whose time is
  // 13.
  EXPECT_EQ(Slider()->value(), 4);
  EXPECT_EQ(Time()->text(), "13");

  // A single keyframe: range 1 to 2, infinity boxes filled, the keyframe boxes untouched.
  Pick(2);
  EXPECT_EQ(Slider()->maximum(), 2);
  EXPECT_EQ(Infinity(0)->text(), "9");
  EXPECT_EQ(Time()->text(), "13");
  SlideTo(2);
  Type(Time(), "77");  // no keyframe 2: ignored
  EXPECT_EQ(doc_.Curves(3).Keyframes(1).Time, 50.0);
  SlideTo(1);
  // The 77 typed at slider position 2 is still in the box. Had keyframe 1 been shown, it would
  // read 50.
  EXPECT_EQ(Time()->text(), "77") << "nothing is shown for a single keyframe";
  Type(Time(), "8");  // keyframe 1 takes both boxes and a flat tangent
  EXPECT_EQ(doc_.Curves(3).Keyframes(1).Time, 8.0);
  EXPECT_EQ(doc_.Curves(3).Keyframes(1).InTangentX, 1.0f);
  EXPECT_EQ(doc_.Curves(3).Keyframes(1).InTangentY, 0.0f);
}

TEST_F(CurvesTabTest, EditsWithoutASelectedCurveChangeNothing) {
  MadDocument walk = SampleDocuments::Walk();
  // Open gets a copy, so walk stays as it was and can be compared with the document after the
  // edits.
  Open(walk);
  Type(Time(), "5");
  Type(Value(), "5");
  Type(Tangent(0), "5");
  Type(Infinity(0), "5");
  Press(Tab().cmdCURVKEYFAdd);
  Press(Tab().cmdCURVKEYFRemove);
  EXPECT_EQ(doc_.Curves, walk.Curves);
  EXPECT_TRUE(dialogs_.messages.empty());

  // After a tab change the list has no selection again: edits are ignored once more.
  Pick(0);
  window_->sstMain->setCurrentIndex(0);
  // Coming back to the tab clears the selection made by Pick(0), although the boxes can still be
  // typed into.
  window_->sstMain->setCurrentIndex(2);
  EXPECT_EQ(List()->currentIndex(), -1);
  Type(Time(), "5");
  EXPECT_EQ(doc_.Curves, walk.Curves);
}

TEST_F(CurvesTabTest, KeyframesAreAppendedAndRemovedAtTheSlider) {
  MadDocument doc;
  CurveWithTimes(doc, "Leg", {0, 1});
  CurveWithTimes(doc, "Jump", {0, 5, 10});
  SampleDocuments::AddCurve(doc, "Empty", 0);
  Open(std::move(doc));

  Pick(0);
  // The curve has two keyframes, the least the button leaves, so the removal is refused with a
  // message.
  Press(Tab().cmdCURVKEYFRemove);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, "Already at <3 keyframes! Can't delete any more keyframes!");
  EXPECT_EQ(dialogs_.messages[0].icon, MessageIcon::Exclamation);
  EXPECT_EQ(doc_.Curves(1).KeyframeCount, 2);

  SlideTo(2);
  Press(Tab().cmdCURVKEYFAdd);
  const MadCurve& leg = doc_.Curves(1);
  ASSERT_EQ(leg.KeyframeCount, 3);
  // The time of an added keyframe is the count before adding, here 2, with value 0 and flat
  // tangents.
  EXPECT_EQ(leg.Keyframes(3), (MadKeyframe{2, 0, 1, 0, 1, 0}));
  EXPECT_EQ(Slider()->maximum(), 3);
  EXPECT_EQ(Slider()->value(), 2) << "the slider is not moved to the new keyframe";

  Press(Tab().cmdCURVKEYFRemove);  // at 2: times 0 and 2 are left, keyframe 2 (time 2) is shown
  ASSERT_EQ(leg.KeyframeCount, 2);
  EXPECT_EQ(leg.Keyframes(2).Time, 2.0);
  EXPECT_EQ(Slider()->maximum(), 2);
  EXPECT_EQ(Slider()->value(), 2);
  EXPECT_EQ(Time()->text(), "2");

  Pick(1);
  // The keyframe goes to the end of the list whatever its time, so the times then run 0, 5, 10, 3.
  // Code that uses keyframe order cannot take it for time order.
  Press(Tab().cmdCURVKEYFAdd);  // times 0, 5, 10: the new one is 3, last in the list
  const MadCurve& jump = doc_.Curves(2);
  EXPECT_EQ(jump.Keyframes(4).Time, 3.0);
  SlideTo(4);
  Press(Tab().cmdCURVKEYFRemove);  // the last one: the slider moves back to the new last
  EXPECT_EQ(jump.KeyframeCount, 3);
  EXPECT_EQ(Slider()->value(), 3);
  EXPECT_EQ(Time()->text(), "10");

  Pick(2);
  const QString shown = Time()->text();
  Press(Tab().cmdCURVKEYFAdd);
  const MadCurve& empty = doc_.Curves(3);
  ASSERT_EQ(empty.KeyframeCount, 1);
  EXPECT_EQ(empty.Keyframes(1).Time, 0.0);
  EXPECT_EQ(Time()->text(), shown) << "a single keyframe is not shown";
  Press(Tab().cmdCURVKEYFAdd);
  EXPECT_EQ(empty.Keyframes(2).Time, 1.0);
  SlideTo(1);
  EXPECT_EQ(Time()->text(), "0");
}

TEST_F(CurvesTabTest, AddingAtTheLargestCountIsRefusedInsteadOfOverflowing) {
  MadDocument doc;
  SampleDocuments::AddCurve(doc, "Leg", 2);
  Open(std::move(doc));
  Pick(0);
  // Counts as a file could state them; the refusal comes before any list is touched.
  doc_.Curves(1).KeyframeCount = std::numeric_limits<int32_t>::max();
  // One more would overflow the 32-bit count. The refusal has to go by the stated count, since the
  // list itself holds only two keyframes.
  Press(Tab().cmdCURVKEYFAdd);
  doc_.CurveCount = std::numeric_limits<int32_t>::max();
  Press(Tab().cmdCURVAdd);
  ASSERT_EQ(dialogs_.messages.size(), 2u);
  EXPECT_EQ(dialogs_.messages[0].text, "The keyframe list is full: a curve holds at most 2147483647 keyframes.");
  EXPECT_EQ(dialogs_.messages[1].text, "The curve list is full: a document holds at most 2147483647 curves.");
  for (const auto& m : dialogs_.messages) EXPECT_EQ(m.icon, MessageIcon::Exclamation);
  EXPECT_EQ(doc_.Curves.Size(), 1);
  EXPECT_EQ(doc_.Curves(1).Keyframes.Size(), 2);
  EXPECT_EQ(doc_.CurveCount, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(List()->count(), 1);
}

TEST_F(CurvesTabTest, TheEditedCurvesAreSavedAndReadBack) {
  Open(SampleDocuments::Walk());
  // The new curve is selected at once, so the edits up to Pick(0) go to curve 4: PostInfinity, the
  // value of keyframe 2 and a third keyframe.
  Press(Tab().cmdCURVAdd);
  Type(Infinity(1), "-4");
  SlideTo(2);
  Type(Value(), "12.5");
  Press(Tab().cmdCURVKEYFAdd);
  Pick(0);
  dialogs_.inputAnswers = {QStringLiteral("Wing_RotateY")};
  QTest::keyClick(List(), Qt::Key_F2);
  SlideTo(3);
  // After the rename curve 1 is a rotation curve, so the 45 is stored in radians, as the check
  // after reading back expects.
  Type(Value(), "45");

  const fs::path path = fs::path(testing::TempDir()) / "orbel_curves_roundtrip.MAD";
  dialogs_.fileAnswers = {QString::fromStdString(path.string())};
  window_->mnuFileSaveAs->trigger();
  ASSERT_TRUE(dialogs_.messages.empty()) << dialogs_.messages.front().text.toStdString();

  MadDocument back;
  back.FileName = path.string();
  // The reader takes its path from the document's FileName, which is why that is set first.
  ASSERT_TRUE(ReadMadFile(back));
  EXPECT_EQ(back.CurveCount, 4);
  EXPECT_EQ(back.Curves, doc_.Curves);
  EXPECT_EQ(back.Curves(1).Name, "Wing_RotateY");
  EXPECT_EQ(back.Curves(1).Keyframes(3).Value, DegToRad(45));
  EXPECT_EQ(back.Curves(4).PostInfinity, -4);
  EXPECT_EQ(back.Curves(4).KeyframeCount, 3);
  EXPECT_EQ(back.Curves(4).Keyframes(2).Value, 12.5);
  fs::remove(path);
}

}  // namespace
}  // namespace orbel::ui
