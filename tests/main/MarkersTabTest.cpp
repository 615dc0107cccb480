/*
 * Drives the marker tab of a real window with clicks, typing, F2 and scripted dialog answers, then
 * checks both the widgets and the document behind them. Open saves a sample document to a file and
 * has the window load it into doc_, which the window edits in place, so a test reads results
 * straight from there. Messages pile up in dialogs_ until TakeWarnings counts and clears them, so
 * it has to be called after each action whose warnings matter. Document lists count from 1 and
 * keep a placeholder at 0, while the combo boxes count from 0. Curve indices stored in joint maps
 * count from 0 as well.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QUndoStack>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#include "MadReader.h"
#include "MadWriter.h"
#include "SampleDocuments.h"
#include "ScriptedDialogs.h"
#include "TestFolder.h"
#include "UserActions.h"
#include "frmMain.h"
#include "markers/MarkersTab.h"

namespace orbel::ui {
namespace {

namespace fs = std::filesystem;
using test::SampleDocuments;

// The two ends of the 32-bit range, used for the count limits and as channel indices that no curve
// can match.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
// Compared in full by TakeWarnings, so a change of wording in the program turns the warning into
// an unexpected message here.
const QString kLinkWarning =
    QStringLiteral("Warning! Missing animation curve\\marker-joint-indice link detected. Please fix");

// Iterating starts at the first real entry and leaves out the placeholder, so a joint map without
// indices gives an empty vector although ChannelIndices(0) can still be read.
std::vector<int32_t> Indices(const MadJointMap& jointMap) {
  return std::vector<int32_t>(jointMap.ChannelIndices.begin(), jointMap.ChannelIndices.end());
}

// Both ends are included: Numbers(1, 3) gives "1", "2", "3", the way the channel list labels its
// entries.
QStringList Numbers(int from, int to) {
  QStringList texts;
  for (int k = from; k <= to; ++k) texts << QString::number(k);
  return texts;
}

// The window on a document loaded from a file, on the Animation Markers tab,
// driven as a user would: picking entries, typing, pressing buttons and F2.
class MarkersTabTest : public ::testing::Test {
 public:
  void SetUp() override { dir_ = test::FreshTestFolder("orbel markers "); }
  // The window goes first, since it works on the members of the fixture and on a file in the
  // folder. The last check fails the test if a dialog came up that the script had not foreseen;
  // its text is read only in that case, so an empty list does no harm.
  void TearDown() override {
    window_.reset();
    fs::remove_all(dir_);
    EXPECT_TRUE(dialogs_.unexpected.empty()) << dialogs_.unexpected.front().toStdString();
  }

  // Saves `doc`, starts the program with that file and opens the tab.
  void Open(MadDocument doc) {
    // A window from an earlier Open is destroyed before the next one is built on the same doc_ and
    // dialogs_, which lets a test call Open once per case.
    window_.reset();
    doc.FileName = (dir_ / "open.MAD").string();
    // Going through a file means that the tests start from what the reader makes of the document,
    // not from the object they built.
    ASSERT_TRUE(SaveMadFile(doc));
    window_ = std::make_unique<frmMain>(doc_, dialogs_);
    ASSERT_TRUE(window_->Form_Load(QString::fromStdString(doc.FileName)));
    // A message from loading would otherwise be counted with those of the first action.
    ASSERT_TRUE(dialogs_.messages.empty());
    window_->show();
    QTabBar* tabs = window_->sstMain->tabBar();
    // The tab is clicked, not set by index, so that whatever the window does on a tab change
    // happens as it would for a user.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_EQ(window_->sstMain->currentIndex(), 1);
  }

  MarkersTab& Tab() { return *window_->markersTab; }
  QComboBox* Markers() { return Tab().cboMARKName; }
  QComboBox* Joints() { return Tab().cboMARKJointName; }
  QComboBox* Channels() { return Tab().cboMARKJointChannelNo; }
  QComboBox* Used() { return Tab().cboMARKJointChannelUsed; }
  // Box 0 is the start, 1 the end, 2 the loop start and 3 the loop end.
  QLineEdit* Time(int i) { return Tab().txtMARKTimes[static_cast<std::size_t>(i)]; }
  QStringList Times() {
    QStringList texts;
    for (int i = 0; i < 4; ++i) texts << Time(i)->text();
    return texts;
  }

  // Picks entry `index` from the open list with the mouse.
  static void Pick(QComboBox* list, int index) { test::PickEntry(list, index); }
  static void Press(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
  // Focus is set first, as a user would have the list focused. A scripted answer must already be
  // queued, because the input box opens while the key is handled.
  static void F2(QComboBox* list, Qt::KeyboardModifiers modifiers = {}) {
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F2, modifiers);
  }
  static void Type(QLineEdit* box, const QString& text) { test::TypeInto(box, text); }
  static QStringList Entries(QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    return texts;
  }

  // Messages shown since the last call, split into link warnings and others.
  int TakeWarnings() {
    // A message counts as a link warning only if both its text and its critical icon match. Any
    // other message fails the test on the spot, so calling this with an expected count of 0 also
    // proves that no other message came up.
    int warnings = 0;
    for (const auto& message : dialogs_.messages) {
      if (message.text == kLinkWarning && message.icon == MessageIcon::Critical) {
        ++warnings;
      } else {
        ADD_FAILURE() << "unexpected message: " << message.text.toStdString();
      }
    }
    // Clearing makes the next call count only what happens from here on.
    dialogs_.messages.clear();
    return warnings;
  }

  // Curves are named Curve0, Curve1 and so on. Their number decides which channel indices are
  // valid: with 5 curves these are 0 to 4.
  static MadDocument WithCurves(int curves) {
    MadDocument doc;
    for (int c = 0; c < curves; ++c) SampleDocuments::AddCurve(doc, "Curve" + std::to_string(c), 2);
    return doc;
  }

  fs::path dir_;
  MadDocument doc_;
  ScriptedDialogs dialogs_;
  // Declared after the document and the dialogs it uses, so they outlive it even without the reset
  // in TearDown.
  std::unique_ptr<frmMain> window_;
};

// ---------------------------------------------------------------------------
// Marker list and times

TEST_F(MarkersTabTest, AddCreatesNumberedMarkersAndRemoveSelectsTheLastOne) {
  // The odd totals set next make it visible if adding or removing a marker recounted them.
  MadDocument doc = WithCurves(1);
  doc.JointMapCount = 7;  // totals of a loaded file need not match its lists
  doc.IndexCount = 9;
  Open(std::move(doc));

  Press(Tab().cmdMARKAdd);
  ASSERT_EQ(doc_.MarkerCount, 1);
  const MadMarker& first = doc_.Markers(1);
  EXPECT_EQ(first.Name, "New_Marker_1");
  // A new marker runs from 0 to 1 and loops over its whole length.
  EXPECT_EQ((std::vector<float>{first.StartTime, first.EndTime, first.LoopStartTime, first.LoopEndTime}),
            (std::vector<float>{0, 1, 0, 1}));
  EXPECT_EQ(first.JointCount, 0);
  EXPECT_TRUE(first.JointMaps.Empty());
  EXPECT_EQ(Entries(Markers()), QStringList{"New_Marker_1"});
  EXPECT_EQ(Markers()->currentIndex(), 0);
  EXPECT_EQ(Times(), (QStringList{"0", "1", "0", "1"}));
  EXPECT_EQ(Joints()->count(), 0);

  // Names are the new count, so they can repeat.
  Press(Tab().cmdMARKAdd);
  Press(Tab().cmdMARKAdd);
  // Removing the first of three leaves 2 and 3. The next Add makes the count 3 again and so
  // repeats the name New_Marker_3.
  Pick(Markers(), 0);
  Press(Tab().cmdMARKRemove);
  EXPECT_EQ(Entries(Markers()), (QStringList{"New_Marker_2", "New_Marker_3"}));
  EXPECT_EQ(Markers()->currentIndex(), 1);
  Press(Tab().cmdMARKAdd);
  EXPECT_EQ(Entries(Markers()), (QStringList{"New_Marker_2", "New_Marker_3", "New_Marker_3"}));
  EXPECT_EQ(doc_.MarkerCount, 3);

  // Removing every marker leaves the placeholder, shown as four zeros.
  for (int left = 2; left >= 0; --left) {
    Press(Tab().cmdMARKRemove);
    EXPECT_EQ(doc_.MarkerCount, left);
    // The last marker left is selected: with 2 left the index is 1, with 1 it is 0, and with none
    // it is -1.
    EXPECT_EQ(Markers()->currentIndex(), left - 1);
  }
  EXPECT_TRUE(doc_.Markers.Empty());
  EXPECT_EQ(Times(), (QStringList{"0", "0", "0", "0"}));
  EXPECT_EQ(Joints()->count(), 0);
  Type(Time(1), "5");  // nothing selected: the placeholder stays blank
  // A stray write with no selection would land in entry 0, so it is compared with a default
  // marker.
  EXPECT_EQ(doc_.Markers(0), MadMarker{});
  Press(Tab().cmdMARKRemove);  // nothing to remove
  EXPECT_EQ(doc_.MarkerCount, 0);

  Press(Tab().cmdMARKAdd);
  EXPECT_EQ(Entries(Markers()), QStringList{"New_Marker_1"});
  EXPECT_EQ(doc_.JointMapCount, 7) << "markers without joint maps leave the totals alone";
  EXPECT_EQ(doc_.IndexCount, 9);
  EXPECT_EQ(TakeWarnings(), 0);
}

TEST_F(MarkersTabTest, RemovingAMarkerSubtractsItsJointMapsAndIndicesFromTheTotals) {
  // The index removed counts from 0. The two differences are what the totals must lose, and the
  // shown lists belong to the marker that ends up selected.
  struct Case {
    int removed;
    QStringList left;
    int32_t jointMapsLess;
    int32_t indicesLess;
    QStringList shownJoints;
    QStringList shownChannels;
  };
  // A has two joint maps with 3 + 1 = 4 indices, B has none, and C has one map with 5. Once the
  // offsets below are added, the totals start at 103 and 1009; removing A must give 101 and 1005.
  const Case cases[] = {
      {0, {"B", "C"}, 2, 4, {"C1"}, Numbers(1, 5)},
      {1, {"A", "C"}, 0, 0, {"C1"}, Numbers(1, 5)},
      {2, {"A", "B"}, 1, 5, {}, Numbers(1, 5)},  // B has no joint map: C's numbers stay listed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed);
    // Six curves make the indices 0 to 4 valid, so no link warning can mix into the result.
    MadDocument doc = WithCurves(6);
    MadMarker& a = SampleDocuments::AddMarker(doc, "A", 0, 1);
    SampleDocuments::AddJointMap(doc, a, "A1", {0, 1, 2});
    SampleDocuments::AddJointMap(doc, a, "A2", {3});
    SampleDocuments::AddMarker(doc, "B", 2, 3);
    MadMarker& cm = SampleDocuments::AddMarker(doc, "C", 4, 5);
    SampleDocuments::AddJointMap(doc, cm, "C1", {0, 1, 2, 3, 4});
    // Totals are adjusted, never recounted: start them off the sums.
    doc.JointMapCount += 100;
    doc.IndexCount += 1000;
    // The markers that should survive are copied before the document is moved into Open.
    std::vector<MadMarker> kept;
    for (int m = 1; m <= 3; ++m)
      if (m != c.removed + 1) kept.push_back(doc.Markers(m));
    Open(std::move(doc));

    Pick(Markers(), c.removed);
    Press(Tab().cmdMARKRemove);

    EXPECT_EQ(Entries(Markers()), c.left);
    EXPECT_EQ(Markers()->currentIndex(), 1) << "the last marker is selected";
    EXPECT_EQ(doc_.MarkerCount, 2);
    EXPECT_EQ(doc_.JointMapCount, 103 - c.jointMapsLess);
    EXPECT_EQ(doc_.IndexCount, 1009 - c.indicesLess);
    ASSERT_EQ(doc_.Markers.Size(), 2);
    // Compares whole markers, so a shift that moved the names but not the joint maps would be
    // caught.
    EXPECT_EQ(doc_.Markers(1), kept[0]);
    EXPECT_EQ(doc_.Markers(2), kept[1]);
    EXPECT_EQ(Entries(Joints()), c.shownJoints);
    EXPECT_EQ(Entries(Channels()), c.shownChannels);
    EXPECT_EQ(TakeWarnings(), 0);
  }
}

TEST_F(MarkersTabTest, ATimeBoxStoresTheNumberItsTextReadsAsAFloat) {
  struct Case {
    int box;
    const char* typed;
    float stored;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // The number is read from the front of the text. Blanks are skipped, so "3 4" gives 34; reading
  // stops at the first character that does not fit, so "1,5" gives 1 and "12abc" gives 12; text
  // without a number gives 0; "&H10" is read as hexadecimal 16; values too large for a float
  // become infinity.
  const Case cases[] = {
      {0, "2.5", 2.5f},    {1, "1e3", 1000.0f}, {2, "", 0.0f},      {3, "abc", 0.0f},
      {0, "3 4", 34.0f},   {1, "1,5", 1.0f},    {2, "0.1", 0.1f},   {3, "-7.25", -7.25f},
      {0, "12abc", 12.0f}, {1, "1e39", inf},    {2, "-1e39", -inf}, {3, "&H10", 16.0f},
  };
  MadDocument doc;
  SampleDocuments::AddMarker(doc, "Other", 9, 9);
  MadMarker& marker = SampleDocuments::AddMarker(doc, "M", 5, 6);
  marker.LoopStartTime = 7;
  marker.LoopEndTime = 8;
  Open(std::move(doc));
  Pick(Markers(), 1);

  // Carried from case to case: each one changes a single box, and the other three must still hold
  // what earlier cases stored.
  float expected[] = {5, 6, 7, 8};
  for (const Case& c : cases) {
    Type(Time(c.box), QString::fromLatin1(c.typed));
    expected[c.box] = c.stored;
    const MadMarker& m = doc_.Markers(2);
    EXPECT_EQ((std::vector<float>{m.StartTime, m.EndTime, m.LoopStartTime, m.LoopEndTime}),
              (std::vector<float>(std::begin(expected), std::end(expected))))
        << c.typed;
    // The box must not be rewritten with the parsed value while the user types; "1e3" stays "1e3"
    // although 1000 is stored.
    EXPECT_EQ(Time(c.box)->text(), QString::fromLatin1(c.typed)) << "the text stays as typed";
  }
  // A write that went to the first marker and not to the selected one would change this 9.
  EXPECT_EQ(doc_.Markers(1).StartTime, 9.0f) << "only the selected marker changes";
  EXPECT_EQ(TakeWarnings(), 0);
}

TEST_F(MarkersTabTest, SelectingAMarkerShowsItsTimesAndStoresNothing) {
  MadDocument doc;
  MadMarker& marker = SampleDocuments::AddMarker(doc, "Exact", 0, 0);
  marker.StartTime = 0.1f;
  marker.EndTime = 1.23456789f;        // needs more than seven digits
  marker.LoopStartTime = 16777217.0f;  // 16777216 as a float, shown 1.677722E+07
  marker.LoopEndTime = std::numeric_limits<float>::infinity();
  SampleDocuments::AddMarker(doc, "Other", -2.5f, 1e-3f);
  Open(std::move(doc));

  Type(Time(0), "42");  // no marker selected yet: changes nothing
  EXPECT_EQ(doc_.Markers(1).StartTime, 0.1f);

  Pick(Markers(), 0);
  // The boxes show at most seven significant digits, so 1.23456789 appears as 1.234568, and
  // infinity appears as 1E+39.
  EXPECT_EQ(Times(), (QStringList{"0.1", "1.234568", "1.677722E+07", "1E+39"}));
  const MadMarker& shown = doc_.Markers(1);
  EXPECT_EQ(shown.StartTime, 0.1f);
  // Filling the boxes changes their text. If that were treated as typing, the rounded text would
  // be stored and merely looking at a marker would alter it.
  EXPECT_EQ(shown.EndTime, 1.23456789f) << "not the value of the seven-digit text";
  EXPECT_EQ(shown.LoopStartTime, 16777216.0f);
  EXPECT_EQ(shown.LoopEndTime, std::numeric_limits<float>::infinity());
  // The same text that was only displayed before is now typed, and this time its rounded value
  // replaces the exact one.
  Type(Time(1), "1.234568");  // typing stores what is typed
  EXPECT_EQ(shown.EndTime, 1.234568f);
  EXPECT_EQ(shown.StartTime, 0.1f) << "and only in the box typed into";

  Pick(Markers(), 1);
  // The sample helper gives a marker a loop equal to its start and end, which is why the two pairs
  // repeat.
  EXPECT_EQ(Times(), (QStringList{"-2.5", "0.001", "-2.5", "0.001"}));
  EXPECT_EQ(doc_.Markers(2).EndTime, 1e-3f);

  // After a tab change nothing is selected and typing changes nothing.
  QTabBar* tabs = window_->sstMain->tabBar();
  // Leaving the tab and coming back clears the selection, so the typing that follows has no marker
  // to write to.
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
  EXPECT_EQ(Markers()->currentIndex(), -1);
  Type(Time(0), "42");
  EXPECT_EQ(doc_.Markers(2).StartTime, -2.5f);
}

TEST_F(MarkersTabTest, F2RenamesAcrossTheDocumentButOnlyTheSelectedEntryOnScreen) {
  MadDocument doc;
  SampleDocuments::AddCurve(doc, "Run_Arm", 2);
  SampleDocuments::AddCurve(doc, "Leg", 2);
  // The old name occurs inside other names on purpose: RunHip, RunFast and Run_Arm all contain
  // Run, while the third marker differs only in case.
  MadMarker& run = SampleDocuments::AddMarker(doc, "Run", 0, 1);
  SampleDocuments::AddJointMap(doc, run, "RunHip", {0});
  SampleDocuments::AddMarker(doc, "RunFast", 0, 1);
  SampleDocuments::AddMarker(doc, "run", 0, 1);
  Open(std::move(doc));

  Pick(Markers(), 0);
  dialogs_.inputAnswers.push_back("Walk");
  F2(Markers());
  EXPECT_EQ(dialogs_.prompts, std::vector<QString>{"Enter new name: "});
  EXPECT_EQ(doc_.Markers(1).Name, "Walk");
  // The rename replaces the old name wherever it occurs as part of a longer one, so RunHip becomes
  // WalkHip.
  EXPECT_EQ(doc_.Markers(1).JointMaps(1).Name, "WalkHip");
  EXPECT_EQ(doc_.Markers(2).Name, "WalkFast");
  EXPECT_EQ(doc_.Markers(3).Name, "run") << "the match is case-sensitive";
  EXPECT_EQ(doc_.Curves(1).Name, "Walk_Arm");
  // Only the selected entry is rewritten on screen. RunFast still stands in the list although the
  // document already says WalkFast; the lists catch up when they are next filled.
  EXPECT_EQ(Entries(Markers()), (QStringList{"Walk", "RunFast", "run"}));
  EXPECT_EQ(Entries(Joints()), QStringList{"RunHip"});
  EXPECT_EQ(Entries(Used()), (QStringList{"Run_Arm", "Leg"}));

  Pick(Markers(), 2);
  dialogs_.inputAnswers.push_back("walk");
  F2(Markers(), Qt::ShiftModifier);  // F2 acts whatever modifier is held
  EXPECT_EQ(doc_.Markers(3).Name, "walk");
  // WalkFast holds no lower-case "run", so the second rename leaves it alone.
  EXPECT_EQ(doc_.Markers(2).Name, "WalkFast");
  EXPECT_EQ(Entries(Markers()), (QStringList{"Walk", "RunFast", "walk"}));

  // The new name is taken as typed, blanks included; a 0 byte cannot be part of a name.
  dialogs_.inputAnswers.push_back(QString::fromLatin1("  w\0a\xE9", 6));
  F2(Markers());
  // The answer was built with an explicit length of 6, since a 0 byte would otherwise end it
  // early. Without that byte, two blanks, w, a and the accented letter remain, the letter stored
  // as the single byte E9.
  EXPECT_EQ(doc_.Markers(3).Name, "  wa\xE9");
  EXPECT_EQ(Markers()->itemText(2), QString::fromLatin1("  wa\xE9"));
  EXPECT_EQ(TakeWarnings(), 0);
}

TEST_F(MarkersTabTest, F2ChangesNothingWithoutASelectionOrAName) {
  MadDocument doc;
  SampleDocuments::AddCurve(doc, "Hip_Rot", 2);
  MadMarker& hip = SampleDocuments::AddMarker(doc, "Hip", 0, 1);
  SampleDocuments::AddJointMap(doc, hip, "Hip", {0});
  Open(std::move(doc));
  // A copy of the whole marker, joint maps included, for the comparison after the refused renames.
  const MadMarker before = doc_.Markers(1);

  F2(Markers());  // nothing selected: no input box
  F2(Joints());
  EXPECT_TRUE(dialogs_.prompts.empty());

  // Picking the marker also selects its first joint map, so from here on both lists have an entry
  // that F2 can act on.
  Pick(Markers(), 0);
  for (QComboBox* list : {Markers(), Joints()}) {
    dialogs_.inputAnswers.push_back(QString());  // Cancel
    F2(list);
    QTest::keyClick(list, Qt::Key_F3);                   // other keys are the list's own
    dialogs_.inputAnswers.push_back(QString(QChar(0)));  // nothing left once the 0 byte is dropped
    F2(list);
  }
  // Two lists with two answers each make four prompts. F3 must not have added any.
  EXPECT_EQ(dialogs_.prompts.size(), 4u);
  EXPECT_EQ(doc_.Markers(1), before);
  EXPECT_EQ(doc_.Curves(1).Name, "Hip_Rot");
  EXPECT_EQ(Markers()->itemText(0), "Hip");
  EXPECT_EQ(Joints()->itemText(0), "Hip");
}

TEST_F(MarkersTabTest, F2OnAMarkerWithAnEmptyNameChangesOnlyTheEntry) {
  MadDocument doc;
  SampleDocuments::AddMarker(doc, "", 0, 1);
  SampleDocuments::AddMarker(doc, "Keep", 0, 1);
  Open(std::move(doc));
  Pick(Markers(), 0);
  dialogs_.inputAnswers.push_back("Named");
  F2(Markers());
  EXPECT_EQ(Markers()->itemText(0), "Named");
  EXPECT_EQ(doc_.Markers(1).Name, "");
  EXPECT_EQ(doc_.Markers(2).Name, "Keep");
}

// ---------------------------------------------------------------------------
// Joint maps

TEST_F(MarkersTabTest, AddingJointMapsNumbersThemPerMarkerAndCountsThem) {
  MadDocument doc = WithCurves(2);
  MadMarker& a = SampleDocuments::AddMarker(doc, "A", 0, 1);
  SampleDocuments::AddJointMap(doc, a, "Old", {1, 1});
  SampleDocuments::AddMarker(doc, "B", 0, 1);
  Open(std::move(doc));

  Pick(Markers(), 1);
  // The second curve is shown on purpose, so that a return to the first one after Add is visible.
  Pick(Used(), 1);  // a curve shown before: Add shows the first curve again
  Press(Tab().cmdMARKKEYFAdd);
  // Numbering goes by the joint maps of the selected marker, so B starts at 1 although the
  // document already has a joint map.
  EXPECT_EQ(Entries(Joints()), QStringList{"New_Joint_1"});
  EXPECT_EQ(Joints()->currentIndex(), 0);
  EXPECT_EQ(Channels()->count(), 0);
  EXPECT_EQ(Used()->currentIndex(), 0) << "no channel number: the placeholder index 0 is shown";
  EXPECT_EQ(doc_.Markers(2).JointCount, 1);
  // The map in A plus the new one make 2. The index total stays at 2, as a new joint map has no
  // indices.
  EXPECT_EQ(doc_.JointMapCount, 2);
  EXPECT_EQ(doc_.IndexCount, 2);
  const MadJointMap& added = doc_.Markers(2).JointMaps(1);
  EXPECT_EQ(added.IndexCount, 0);
  EXPECT_TRUE(added.ChannelIndices.Empty());

  Pick(Markers(), 0);
  Press(Tab().cmdMARKKEYFAdd);
  EXPECT_EQ(Entries(Joints()), (QStringList{"Old", "New_Joint_2"}));

  // Names repeat: three Adds, then removing the first.
  Pick(Markers(), 1);
  Press(Tab().cmdMARKKEYFAdd);
  Press(Tab().cmdMARKKEYFAdd);
  Pick(Joints(), 0);
  Press(Tab().cmdMARKKEYFRemove);
  // The names carry the count at the time they were added. Removing the first of three leaves 2
  // and 3, and the next Add reaches a count of 3 once more, so New_Joint_3 appears twice.
  EXPECT_EQ(Entries(Joints()), (QStringList{"New_Joint_2", "New_Joint_3"}));
  EXPECT_EQ(Joints()->currentIndex(), 1);
  Press(Tab().cmdMARKKEYFAdd);
  EXPECT_EQ(Entries(Joints()), (QStringList{"New_Joint_2", "New_Joint_3", "New_Joint_3"}));
  EXPECT_EQ(doc_.Markers(2).JointCount, 3);
  // Two joint maps in A and three in B.
  EXPECT_EQ(doc_.JointMapCount, 5);
  EXPECT_EQ(TakeWarnings(), 0);
}

TEST_F(MarkersTabTest, RemovingAJointMapKeepsTheOthersAndBothTotals) {
  struct Case {
    int removed;
    QStringList left;
    int32_t indicesLess;
    QStringList shownChannels;
  };
  // J1 has 2 indices, J2 has 3 and J3 has 1. After a removal the last map left is selected, so the
  // channel list shows J3's single number, or J2's three once J3 itself is gone.
  const Case cases[] = {
      {0, {"J2", "J3"}, 2, {"1"}},
      {1, {"J1", "J3"}, 3, {"1"}},
      {2, {"J1", "J2"}, 1, {"1", "2", "3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed);
    MadDocument doc = WithCurves(9);
    // A marker in front, so that joint maps removed from the wrong marker would show up in the
    // checks on Markers(2).
    SampleDocuments::AddMarker(doc, "Before", 0, 1);
    MadMarker& m = SampleDocuments::AddMarker(doc, "M", 0, 1);
    SampleDocuments::AddJointMap(doc, m, "J1", {1, 2});
    SampleDocuments::AddJointMap(doc, m, "J2", {3, 4, 5});
    SampleDocuments::AddJointMap(doc, m, "J3", {6});
    // These totals are unrelated to the lists on purpose. Removing J1 must take 1 from 50 and 2
    // from 60, which gives 49 and 58; a recount would give other numbers.
    doc.JointMapCount = 50;
    doc.IndexCount = 60;
    std::vector<MadJointMap> kept;
    for (int j = 1; j <= 3; ++j)
      if (j != c.removed + 1) kept.push_back(m.JointMaps(j));
    Open(std::move(doc));

    Pick(Markers(), 1);
    Pick(Joints(), c.removed);
    Press(Tab().cmdMARKKEYFRemove);

    EXPECT_EQ(Entries(Joints()), c.left);
    EXPECT_EQ(Joints()->currentIndex(), 1);
    EXPECT_EQ(Entries(Channels()), c.shownChannels);
    EXPECT_EQ(Channels()->currentIndex(), 0);
    const MadMarker& after = doc_.Markers(2);
    EXPECT_EQ(after.JointCount, 2);
    ASSERT_EQ(after.JointMaps.Size(), 2);
    EXPECT_EQ(after.JointMaps(1), kept[0]);
    EXPECT_EQ(after.JointMaps(2), kept[1]);
    EXPECT_EQ(doc_.JointMapCount, 49);
    EXPECT_EQ(doc_.IndexCount, 60 - c.indicesLess);
    EXPECT_EQ(TakeWarnings(), 0);
  }
}

TEST_F(MarkersTabTest, RemovingTheOnlyJointMapLeavesTheOldChannelNumbersInert) {
  MadDocument doc = WithCurves(3);
  MadMarker& m = SampleDocuments::AddMarker(doc, "M", 0, 1);
  SampleDocuments::AddJointMap(doc, m, "Only", {2, 1, 0});
  Open(std::move(doc));
  Pick(Markers(), 0);
  EXPECT_EQ(Entries(Channels()), (QStringList{"1", "2", "3"}));
  EXPECT_EQ(Channels()->currentIndex(), 0);
  // The first stored index is 2, which is the third curve.
  EXPECT_EQ(Used()->currentIndex(), 2);

  Press(Tab().cmdMARKKEYFRemove);
  EXPECT_EQ(Joints()->count(), 0);
  EXPECT_EQ(doc_.Markers(1).JointCount, 0);
  EXPECT_TRUE(doc_.Markers(1).JointMaps.Empty());
  EXPECT_EQ(doc_.JointMapCount, 0);
  EXPECT_EQ(doc_.IndexCount, 0);
  EXPECT_EQ(Entries(Channels()), (QStringList{"1", "2", "3"})) << "the list keeps its old entries";

  // Without a joint map the old numbers and the channel buttons do nothing.
  Pick(Channels(), 1);
  // The pick finds no joint map to read from, so the third curve stays shown.
  EXPECT_EQ(Used()->currentIndex(), 2);
  Pick(Used(), 0);
  Press(Tab().cmdMARKChannelAdd);
  Press(Tab().cmdMARKChannelRemove);
  Press(Tab().cmdMARKKEYFRemove);
  EXPECT_TRUE(doc_.Markers(1).JointMaps.Empty());
  // The buttons would hit the placeholder if they did not check for a joint map, so it is compared
  // with a default one.
  EXPECT_EQ(doc_.Markers(1).JointMaps(0), MadJointMap{});
  EXPECT_EQ(doc_.JointMapCount, 0);
  EXPECT_EQ(doc_.IndexCount, 0);
  EXPECT_EQ(TakeWarnings(), 0);
}

TEST_F(MarkersTabTest, RenamingAJointMapRenamesItInEveryMarkerAndInCurveNames) {
  MadDocument doc;
  SampleDocuments::AddCurve(doc, "Hip_Rot", 2);
  MadMarker& a = SampleDocuments::AddMarker(doc, "A", 0, 1);
  // Hip is the second joint map of A and the first of B, so a rename by position would miss one of
  // them or hit Knee.
  SampleDocuments::AddJointMap(doc, a, "Knee", {0});
  SampleDocuments::AddJointMap(doc, a, "Hip", {0});
  MadMarker& b = SampleDocuments::AddMarker(doc, "B", 0, 1);
  SampleDocuments::AddJointMap(doc, b, "Hip", {0});
  SampleDocuments::AddJointMap(doc, b, "hip", {0});
  Open(std::move(doc));

  Pick(Markers(), 0);
  Pick(Joints(), 1);
  dialogs_.inputAnswers.push_back("Pelvis");
  F2(Joints());
  EXPECT_EQ(doc_.Markers(1).JointMaps(2).Name, "Pelvis");
  EXPECT_EQ(doc_.Markers(2).JointMaps(1).Name, "Pelvis");
  // The match is case-sensitive, so "hip" keeps its name.
  EXPECT_EQ(doc_.Markers(2).JointMaps(2).Name, "hip");
  EXPECT_EQ(doc_.Markers(1).JointMaps(1).Name, "Knee");
  EXPECT_EQ(doc_.Curves(1).Name, "Pelvis_Rot");
  EXPECT_EQ(Entries(Joints()), (QStringList{"Knee", "Pelvis"}));
  EXPECT_EQ(Entries(Used()), QStringList{"Hip_Rot"}) << "other lists keep their text until refilled";

  Pick(Markers(), 1);  // selecting the marker fills the list again from the document
  EXPECT_EQ(Entries(Joints()), (QStringList{"Pelvis", "hip"}));
  EXPECT_EQ(dialogs_.prompts, std::vector<QString>{"Enter new name: "});
}

// ---------------------------------------------------------------------------
// Channel indices

TEST_F(MarkersTabTest, ShowingAnIndexSelectsItsCurveWithoutWritingIt) {
  MadDocument doc = WithCurves(5);
  MadMarker& m = SampleDocuments::AddMarker(doc, "M", 0, 1);
  // Mixes valid indices (4, 2, 0), -1 for no curve, 5 just past the end, -3 below the range and
  // both extremes of the 32-bit type.
  SampleDocuments::AddJointMap(doc, m, "J", {4, 5, -1, 2, -3, 0, kMin, kMax});
  Open(std::move(doc));
  Pick(Markers(), 0);
  EXPECT_EQ(Entries(Channels()), Numbers(1, 8));
  EXPECT_EQ(Used()->currentIndex(), 4) << "channel number 1 shows the fifth curve";
  EXPECT_EQ(TakeWarnings(), 0);

  struct Case {
    int channel;
    int shownCurve;  // -1: none
    bool warning;
  };
  // A broken link keeps the curve shown before; -1 shows none.
  const Case cases[] = {{1, 4, true},  {2, -1, false}, {3, 2, false}, {4, 2, true},
                        {5, 0, false}, {6, 0, true},   {7, 0, true},  {0, 4, false}};
  // The order of the cases matters, because a broken link leaves the curve of the step before on
  // screen. Channel 2 keeps curve entry 4, channel 3 clears the choice, channel 4 shows entry 2,
  // and channel 5 keeps that 2.
  for (const Case& c : cases) {
    Pick(Channels(), c.channel);
    EXPECT_EQ(Used()->currentIndex(), c.shownCurve) << "channel number " << c.channel + 1;
    EXPECT_EQ(TakeWarnings(), c.warning ? 1 : 0) << "channel number " << c.channel + 1;
  }
  // Showing an index sets the curve list's selection, and that must not be written back: the
  // broken values and the extremes are still there.
  EXPECT_EQ(Indices(doc_.Markers(1).JointMaps(1)), (std::vector<int32_t>{4, 5, -1, 2, -3, 0, kMin, kMax}));
  EXPECT_EQ(doc_.Markers(1).JointMaps(1).IndexCount, 8);
}

TEST_F(MarkersTabTest, PickingACurveRepairsABrokenLink) {
  MadDocument doc = WithCurves(5);
  MadMarker& m = SampleDocuments::AddMarker(doc, "M", 0, 1);
  SampleDocuments::AddJointMap(doc, m, "J", {4, 5, -2});
  Open(std::move(doc));
  Pick(Markers(), 0);

  Pick(Channels(), 1);
  EXPECT_EQ(TakeWarnings(), 1);
  Pick(Used(), 2);
  // The pick goes into the selected channel alone. Its 5 becomes 2 while the -2 beside it stays
  // broken.
  EXPECT_EQ(Indices(doc_.Markers(1).JointMaps(1)), (std::vector<int32_t>{4, 2, -2}));

  Pick(Channels(), 2);
  EXPECT_EQ(TakeWarnings(), 1);
  Pick(Used(), 0);
  // Going through the three channels again shows that the repaired values are what is stored, and
  // that they no longer warn.
  Pick(Channels(), 0);
  EXPECT_EQ(Used()->currentIndex(), 4);
  Pick(Channels(), 1);
  EXPECT_EQ(Used()->currentIndex(), 2);
  Pick(Channels(), 2);
  EXPECT_EQ(Used()->currentIndex(), 0);
  EXPECT_EQ(TakeWarnings(), 0);
  EXPECT_EQ(Indices(doc_.Markers(1).JointMaps(1)), (std::vector<int32_t>{4, 2, 0}));
  // A repair replaces an index in place, so neither the count of the map nor the total moves.
  EXPECT_EQ(doc_.Markers(1).JointMaps(1).IndexCount, 3);
  EXPECT_EQ(doc_.IndexCount, 3);
}

TEST_F(MarkersTabTest, ChannelUsedFoundByTypingPointsTheIndexAtTheCurveOfTheCompletion) {
  // Two curves of one name: the index names the one picked, never the first of that name.
  MadDocument doc;
  // The repeated name stands at entries 0 and 2. A lookup by name would find entry 0, while the
  // test picks entry 2.
  for (const char* name : {"Arm_RotateX", "Leg_RotateX", "Arm_RotateX", "Arm_TranslateY"}) {
    SampleDocuments::AddCurve(doc, name, 2);
  }
  MadMarker& m = SampleDocuments::AddMarker(doc, "M", 0, 1);
  SampleDocuments::AddJointMap(doc, m, "J", {1, 1});
  Open(std::move(doc));
  Pick(Markers(), 0);
  Pick(Channels(), 1);
  // Typing into the list and choosing from its completions depends on keyboard focus, so the
  // window has to be active first.
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));

  // The typed text fits both curves named Arm_RotateX in spite of its lower case, but neither
  // Leg_RotateX nor Arm_TranslateY.
  test::TypeToFind(Used(), "arm_r");
  EXPECT_EQ(Indices(doc_.Markers(1).JointMaps(1)), (std::vector<int32_t>{1, 1})) << "typing stores nothing";
  EXPECT_FALSE(window_->History().canUndo());
  test::PressKey(Used(), Qt::Key_Down);
  // The first Down reaches the match at entry 0 and the second the one at entry 2, which Return
  // then takes.
  test::PressKey(Used(), Qt::Key_Down);
  test::PressKey(Used(), Qt::Key_Return);

  EXPECT_EQ(Indices(doc_.Markers(1).JointMaps(1)), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Used()->currentIndex(), 2);
  EXPECT_EQ(Used()->currentText(), "Arm_RotateX");
  // Typing and moving through the matches must leave no undo steps of their own.
  ASSERT_EQ(window_->History().count(), 1) << "one pick, one step";
  EXPECT_EQ(window_->History().undoText(), "Choice of Channel Used");
  EXPECT_EQ(TakeWarnings(), 0);
}

TEST_F(MarkersTabTest, AddAppendsTheFirstCurveAndSelectsTheNewChannelNumber) {
  // The index list before and after one press of Add, with the warnings expected from picking the
  // marker and from the press.
  struct Case {
    std::vector<int32_t> before;
    int curves;
    std::vector<int32_t> after;
    int warningsOnPick;  // a joint map without index shows the placeholder 0
    int warningsOnAdd;
  };
  // With curves present the appended index 0 names the first curve and is silent. Without any
  // curve it is already broken, so both the pick and the Add warn.
  const Case cases[] = {
      {{3, 7}, 8, {3, 7, 0}, 0, 0}, {{}, 8, {0}, 0, 0}, {{}, 0, {0}, 1, 1},  // no curve: index 0 names none
  };
  for (const Case& c : cases) {
    // Gives each case its own number in a failure message: 2 indices with 8 curves show as 82,
    // none with 8 as 80, and none without curves as 0.
    SCOPED_TRACE(c.before.size() + 10 * static_cast<std::size_t>(c.curves));
    MadDocument doc = WithCurves(c.curves);
    MadMarker& m = SampleDocuments::AddMarker(doc, "M", 0, 1);
    MadJointMap& jointMap = SampleDocuments::AddJointMap(doc, m, "J", {});
    // The indices are appended by hand, so the map's own count has to be set by hand too. The
    // document total is then fixed at 40, which makes the 41 below independent of the list.
    for (int32_t i : c.before) jointMap.ChannelIndices.Append(i);
    jointMap.IndexCount = static_cast<int32_t>(c.before.size());
    doc.IndexCount = 40;
    Open(std::move(doc));
    Pick(Markers(), 0);
    EXPECT_EQ(TakeWarnings(), c.warningsOnPick);
    // Without a channel number a picked curve is stored nowhere; Add shows the first one again.
    if (c.before.empty() && c.curves > 0) Pick(Used(), 5);
    EXPECT_EQ(Indices(doc_.Markers(1).JointMaps(1)), c.before);

    Press(Tab().cmdMARKChannelAdd);
    const MadJointMap& after = doc_.Markers(1).JointMaps(1);
    EXPECT_EQ(Indices(after), c.after);
    EXPECT_EQ(after.IndexCount, static_cast<int32_t>(c.after.size()));
    EXPECT_EQ(doc_.IndexCount, 41);
    EXPECT_EQ(Entries(Channels()), Numbers(1, static_cast<int>(c.after.size())));
    EXPECT_EQ(Channels()->currentIndex(), Channels()->count() - 1);
    // The new index is 0, so entry 0 is shown; with an empty curve list there is nothing to
    // select.
    EXPECT_EQ(Used()->currentIndex(), c.curves > 0 ? 0 : -1);
    EXPECT_EQ(TakeWarnings(), c.warningsOnAdd);
  }
}

TEST_F(MarkersTabTest, RemoveTakesOutTheSelectedIndexAndShowsChannelNumberOne) {
  MadDocument doc = WithCurves(14);
  MadMarker& m = SampleDocuments::AddMarker(doc, "M", 0, 1);
  // The four values differ, so the list left after a removal tells exactly which index was taken
  // out.
  SampleDocuments::AddJointMap(doc, m, "J", {10, 11, 12, 13});
  doc.IndexCount = 77;
  Open(std::move(doc));
  Pick(Markers(), 0);
  Pick(Channels(), 1);
  Press(Tab().cmdMARKChannelRemove);

  const MadJointMap& jointMap = doc_.Markers(1).JointMaps(1);
  // Channel number 2 held 11, and the numbers behind it move down by one.
  EXPECT_EQ(Indices(jointMap), (std::vector<int32_t>{10, 12, 13}));
  EXPECT_EQ(jointMap.IndexCount, 3);
  EXPECT_EQ(doc_.IndexCount, 76);
  EXPECT_EQ(Entries(Channels()), Numbers(1, 3));
  EXPECT_EQ(Channels()->currentIndex(), 0);
  // Channel 1 is selected after the removal, and its index 10 is shown as the curve at entry 10.
  EXPECT_EQ(Used()->currentIndex(), 10);

  // Down to none: the placeholder is read and shows the first curve.
  for (int left = 2; left >= 0; --left) Press(Tab().cmdMARKChannelRemove);
  EXPECT_EQ(jointMap.IndexCount, 0);
  EXPECT_TRUE(jointMap.ChannelIndices.Empty());
  EXPECT_EQ(jointMap.ChannelIndices(0), 0);
  // Three more removals take the total from 76 to 73; the press on the empty list further down
  // must leave it there.
  EXPECT_EQ(doc_.IndexCount, 73);
  EXPECT_EQ(Channels()->count(), 0);
  EXPECT_EQ(Used()->currentIndex(), 0);
  Press(Tab().cmdMARKChannelRemove);  // no channel number selected
  EXPECT_EQ(doc_.IndexCount, 73);
  EXPECT_EQ(TakeWarnings(), 0);
}

TEST_F(MarkersTabTest, RemovingTheLastIndexWithoutCurvesWarns) {
  MadDocument doc;
  MadMarker& m = SampleDocuments::AddMarker(doc, "M", 0, 1);
  // Without curves even index 0 is a broken link, which is what makes both the pick and the
  // removal warn.
  SampleDocuments::AddJointMap(doc, m, "J", {0});
  Open(std::move(doc));
  Pick(Markers(), 0);
  EXPECT_EQ(TakeWarnings(), 1) << "once for the pick, not once per showing of channel 1";
  Press(Tab().cmdMARKChannelRemove);
  EXPECT_EQ(doc_.Markers(1).JointMaps(1).IndexCount, 0);
  EXPECT_EQ(doc_.IndexCount, 0);
  EXPECT_EQ(TakeWarnings(), 1) << "the placeholder index 0 names no curve";
}

TEST_F(MarkersTabTest, ButtonsWithoutTheSelectionTheyNeedChangeNothing) {
  MadDocument doc = WithCurves(2);
  MadMarker& a = SampleDocuments::AddMarker(doc, "A", 0, 1);
  SampleDocuments::AddJointMap(doc, a, "Empty", {});
  SampleDocuments::AddJointMap(doc, a, "Full", {1, 0});
  SampleDocuments::AddMarker(doc, "NoJoints", 0, 1);
  Open(std::move(doc));
  const std::vector<MadMarker> before(doc_.Markers.begin(), doc_.Markers.end());
  // Compares all markers and the three totals with the loaded state. The argument names the
  // situation in a failure message.
  auto unchanged = [&](const char* state) {
    EXPECT_EQ(std::vector<MadMarker>(doc_.Markers.begin(), doc_.Markers.end()), before) << state;
    EXPECT_EQ(doc_.MarkerCount, 2) << state;
    EXPECT_EQ(doc_.JointMapCount, 2) << state;
    EXPECT_EQ(doc_.IndexCount, 2) << state;
  };

  // Nothing selected after the load.
  for (QPushButton* button : {Tab().cmdMARKRemove, Tab().cmdMARKKEYFAdd, Tab().cmdMARKKEYFRemove,
                              Tab().cmdMARKChannelAdd, Tab().cmdMARKChannelRemove})
    Press(button);
  unchanged("no marker");

  Pick(Markers(), 1);
  // The button that adds a joint map is left out now, because a selected marker is all it needs
  // and it would rightly change the document.
  for (QPushButton* button : {Tab().cmdMARKKEYFRemove, Tab().cmdMARKChannelAdd, Tab().cmdMARKChannelRemove})
    Press(button);
  unchanged("a marker without joint maps");

  Pick(Markers(), 0);  // selects "Empty", which has no index
  Press(Tab().cmdMARKChannelRemove);
  unchanged("a joint map without indices");
  EXPECT_EQ(TakeWarnings(), 0);
}

// The link warning while the lists are filled: selecting a marker shows
// channel number 1 of its first joint map many times over, but a user action
// brings the warning up at most once.
TEST_F(MarkersTabTest, TheLinkWarningComesUpOncePerAction) {
  // The warnings for two picks in a row: the marker first, then its last joint map.
  struct Case {
    const char* what;
    std::vector<std::vector<int32_t>> jointMaps;
    int curves;
    int onMarker;     // warnings when the marker is picked
    int onLastJoint;  // when its last joint map is picked
  };
  // Only the first index of the joint map being shown can warn. With two curves, {9, 0} fails on
  // its 9, while {0, 9} stays silent because the 9 is channel number 2. An empty map falls back on
  // index 0, which fails only without curves.
  const Case cases[] = {
      {"one joint map, one failing index", {{2}}, 2, 1, 1},
      {"three joint maps, the first one's first index fails", {{9, 0}, {0}, {1, 1}}, 2, 1, 0},
      {"a failing index behind a good one is not shown", {{0, 9}, {9}}, 2, 0, 1},
      {"the first joint map without index, no curve", {{}, {}}, 0, 1, 1},
      {"the first joint map without index, curves", {{}, {5}}, 1, 0, 1},
      {"no joint map", {}, 0, 0, 0},
      {"an index below -1", {{-2, 0, 0}}, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MadDocument doc = WithCurves(c.curves);
    MadMarker& m = SampleDocuments::AddMarker(doc, "M", 0, 1);
    for (const auto& indices : c.jointMaps) {
      MadJointMap& jointMap = SampleDocuments::AddJointMap(doc, m, "J", {});
      for (int32_t i : indices) jointMap.ChannelIndices.Append(i);
      // The indices were appended directly, so the count is set to match; the file would otherwise
      // be written with a count of 0.
      jointMap.IndexCount = static_cast<int32_t>(indices.size());
    }
    Open(std::move(doc));
    Pick(Markers(), 0);
    EXPECT_EQ(TakeWarnings(), c.onMarker);
    if (!c.jointMaps.empty()) {
      // With a single joint map this picks the entry that is already selected. The first case
      // expects a second warning from it, so picking the same entry again counts as an action of
      // its own.
      Pick(Joints(), static_cast<int>(c.jointMaps.size()) - 1);
      EXPECT_EQ(TakeWarnings(), c.onLastJoint);
    }
  }
}

TEST_F(MarkersTabTest, ARemovalThatLeavesAFailingFirstIndexWarnsOnce) {
  MadDocument doc = WithCurves(3);
  MadMarker& m = SampleDocuments::AddMarker(doc, "M", 0, 1);
  SampleDocuments::AddJointMap(doc, m, "J", {0, 3, 4, 1});
  Open(std::move(doc));
  Pick(Markers(), 0);
  EXPECT_EQ(TakeWarnings(), 0);

  Pick(Channels(), 0);
  // Valid indices are 0 to 2. Taking out the leading 0 moves the 3 into channel 1, which is shown
  // next and names no curve.
  Press(Tab().cmdMARKChannelRemove);  // leaves 3, 4, 1
  EXPECT_EQ(TakeWarnings(), 1);
  EXPECT_EQ(Indices(doc_.Markers(1).JointMaps(1)), (std::vector<int32_t>{3, 4, 1}));
  Press(Tab().cmdMARKChannelAdd);  // the new index 0 is fine
  EXPECT_EQ(TakeWarnings(), 0);
  // The added channel is selected, not channel 1, so its valid index is shown and the 3 in front
  // stays silent.
  EXPECT_EQ(Used()->currentIndex(), 0);
}

// ---------------------------------------------------------------------------
// Limits of the 32-bit counts

TEST_F(MarkersTabTest, AddingBeyondTheLargestCountIsRefused) {
  // Each case raises one count to the limit and presses the button that would exceed it. The
  // button is a pointer to a member of the tab, so that the table can be built before a window
  // exists.
  struct Case {
    const char* what;
    void (*fill)(MadDocument& doc);  // after the load
    QPushButton* MarkersTab::*button;
    const char* message;
  };
  // Adding a joint map is bounded twice, by the marker's own count and by the document total, and
  // so is adding an index. Each bound has its own message.
  const Case cases[] = {
      {"markers", [](MadDocument& d) { d.MarkerCount = kMax; }, &MarkersTab::cmdMARKAdd,
       "The marker list is full: a document holds at most 2147483647 markers."},
      {"joint maps of a marker", [](MadDocument& d) { d.Markers(1).JointCount = kMax; }, &MarkersTab::cmdMARKKEYFAdd,
       "The joint list is full: a marker holds at most 2147483647 joint maps."},
      {"joint-map total", [](MadDocument& d) { d.JointMapCount = kMax; }, &MarkersTab::cmdMARKKEYFAdd,
       "The Number of Joint Maps of the document is already 2147483647, the largest it can be: no joint map can be "
       "added."},
      {"indices of a joint map", [](MadDocument& d) { d.Markers(1).JointMaps(1).IndexCount = kMax; },
       &MarkersTab::cmdMARKChannelAdd,
       "The channel list is full: a joint map holds at most 2147483647 channel indices."},
      {"index total", [](MadDocument& d) { d.IndexCount = kMax; }, &MarkersTab::cmdMARKChannelAdd,
       "The Number of Indices of the document is already 2147483647, the largest it can be: no channel index can be "
       "added."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MadDocument doc = WithCurves(1);
    MadMarker& m = SampleDocuments::AddMarker(doc, "M", 0, 1);
    SampleDocuments::AddJointMap(doc, m, "J", {0});
    Open(std::move(doc));
    Pick(Markers(), 0);
    // The count is raised in the loaded document behind the window's back, so the limit is reached
    // without a list of two thousand million entries. The combo boxes keep their single entry.
    c.fill(doc_);
    const std::vector<MadMarker> before(doc_.Markers.begin(), doc_.Markers.end());
    // The counts are taken after the fill, so that the raised one is part of what a refused Add
    // has to leave alone.
    const int32_t counts[] = {doc_.MarkerCount, doc_.JointMapCount, doc_.IndexCount};

    Press(Tab().*c.button);
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].text, QString::fromLatin1(c.message));
    // A refusal carries the exclamation icon, unlike the link warning, which is critical.
    EXPECT_EQ(dialogs_.messages[0].icon, MessageIcon::Exclamation);
    dialogs_.messages.clear();
    EXPECT_EQ(std::vector<MadMarker>(doc_.Markers.begin(), doc_.Markers.end()), before);
    EXPECT_EQ((std::vector<int32_t>{doc_.MarkerCount, doc_.JointMapCount, doc_.IndexCount}),
              std::vector<int32_t>(std::begin(counts), std::end(counts)));
    EXPECT_EQ(Markers()->count(), 1);
    EXPECT_EQ(Joints()->count(), 1);
    EXPECT_EQ(Channels()->count(), 1);
  }
}

TEST_F(MarkersTabTest, LoadedTotalsAtTheEdgesOfTheRangeNeitherWrapNorBlockEditing) {
  MadDocument doc = WithCurves(1);
  MadMarker& a = SampleDocuments::AddMarker(doc, "A", 0, 1);
  SampleDocuments::AddJointMap(doc, a, "J1", {0, 0, 0});
  SampleDocuments::AddJointMap(doc, a, "J2", {0});
  MadMarker& b = SampleDocuments::AddMarker(doc, "B", 0, 1);
  SampleDocuments::AddJointMap(doc, b, "K", {0, 0});
  // One below the upper limit for the joint maps and two above the lower limit for the indices, so
  // both ends are reached within a few presses.
  doc.JointMapCount = kMax - 1;
  doc.IndexCount = kMin + 2;
  Open(std::move(doc));

  // One more joint map reaches the largest total; the next is refused.
  Pick(Markers(), 1);
  Press(Tab().cmdMARKKEYFAdd);
  EXPECT_EQ(doc_.JointMapCount, kMax);
  EXPECT_TRUE(dialogs_.messages.empty());
  Press(Tab().cmdMARKKEYFAdd);
  EXPECT_EQ(dialogs_.messages.size(), 1u);
  dialogs_.messages.clear();
  // B holds K and one new joint map; the refused Add left no third.
  EXPECT_EQ(doc_.Markers(2).JointCount, 2);

  // Removals hold the index total at the lowest value instead of wrapping.
  Pick(Joints(), 0);
  Press(Tab().cmdMARKKEYFRemove);  // K with two indices
  // Two indices taken from kMin + 2 land exactly on the lowest value. The removals after this one
  // have nothing left to subtract from.
  EXPECT_EQ(doc_.IndexCount, kMin);
  EXPECT_EQ(doc_.JointMapCount, kMax - 1);
  Pick(Markers(), 0);
  Press(Tab().cmdMARKChannelRemove);
  EXPECT_EQ(doc_.IndexCount, kMin);
  // The total is held, but the map's own count still drops from 3 to 2, so the removal itself went
  // through.
  EXPECT_EQ(doc_.Markers(1).JointMaps(1).IndexCount, 2);
  Press(Tab().cmdMARKRemove);  // A with two joint maps and three indices
  EXPECT_EQ(doc_.IndexCount, kMin);
  // The total stood at kMax - 1 after K was removed, and A takes two more joint maps with it.
  EXPECT_EQ(doc_.JointMapCount, kMax - 3);
  EXPECT_EQ(doc_.MarkerCount, 1);
  Press(Tab().cmdMARKChannelAdd);  // B's joint map left: adding works again
  EXPECT_EQ(doc_.IndexCount, kMin + 1);
  EXPECT_TRUE(dialogs_.messages.empty());

  // The totals are written as they stand.
  doc_.FileName = (dir_ / "edges.MAD").string();
  ASSERT_TRUE(SaveMadFile(doc_));
  MadDocument back;
  back.FileName = doc_.FileName;
  ASSERT_TRUE(ReadMadFile(back));
  // The file keeps the totals as edited, though only one marker with a single joint map is left.
  EXPECT_EQ(back.JointMapCount, kMax - 3);
  EXPECT_EQ(back.IndexCount, kMin + 1);
}

TEST_F(MarkersTabTest, ListsBeyondSixteenBitsAreShownAndExtended) {
  // Just above 32767, the largest signed 16-bit number, so a position or count squeezed into 16
  // bits would turn negative.
  constexpr int kMany = 33000;
  MadDocument doc = WithCurves(2);
  MadMarker& wide = SampleDocuments::AddMarker(doc, "Wide", 0, 1);
  MadJointMap& jointMap = SampleDocuments::AddJointMap(doc, wide, "Many", {});
  // The indices alternate between 0 and 1. The last one, at k = 32999, is odd and so names the
  // second curve, which the pick below checks.
  for (int k = 0; k < kMany; ++k) jointMap.ChannelIndices.Append(k % 2);
  jointMap.IndexCount = kMany;
  doc.IndexCount = kMany;
  MadMarker& broad = SampleDocuments::AddMarker(doc, "Broad", 0, 1);
  for (int j = 0; j < kMany; ++j) broad.JointMaps.Append(MadJointMap{"J" + std::to_string(j), 0, {}});
  broad.JointCount = kMany;
  // Added to the one joint map already counted for the first marker.
  doc.JointMapCount += kMany;
  Open(std::move(doc));

  Pick(Markers(), 0);
  ASSERT_EQ(Channels()->count(), kMany);
  EXPECT_EQ(Channels()->itemText(kMany - 1), "33000");
  Pick(Channels(), kMany - 1);
  EXPECT_EQ(Used()->currentIndex(), 1);
  Press(Tab().cmdMARKChannelAdd);
  EXPECT_EQ(Channels()->itemText(kMany), "33001");
  EXPECT_EQ(Channels()->currentIndex(), kMany);
  EXPECT_EQ(doc_.Markers(1).JointMaps(1).IndexCount, kMany + 1);
  EXPECT_EQ(doc_.IndexCount, kMany + 1);

  Pick(Markers(), 1);
  ASSERT_EQ(Joints()->count(), kMany);
  Press(Tab().cmdMARKKEYFAdd);
  EXPECT_EQ(Joints()->itemText(kMany), "New_Joint_33001");
  EXPECT_EQ(Joints()->currentIndex(), kMany);
  Press(Tab().cmdMARKRemove);
  // The marker removed here held 33001 joint maps of the 33002 in the document, so the one in Wide
  // is left.
  EXPECT_EQ(doc_.JointMapCount, 1);
  EXPECT_EQ(doc_.IndexCount, kMany + 1);
  EXPECT_EQ(TakeWarnings(), 0);
}

// ---------------------------------------------------------------------------
// A session that ends with Save As

TEST_F(MarkersTabTest, AnEditedDocumentIsSavedAndReadsBackTheSame) {
  MadDocument doc = WithCurves(3);
  MadMarker& walk = SampleDocuments::AddMarker(doc, "Walk", 0, 2);
  SampleDocuments::AddJointMap(doc, walk, "Hip", {0, 1});
  SampleDocuments::AddJointMap(doc, walk, "Knee", {2});
  MadMarker& idle = SampleDocuments::AddMarker(doc, "Idle", 0, 1);
  // Index 7 with three curves is a broken link, which the session has to meet and repair on its
  // way.
  SampleDocuments::AddJointMap(doc, idle, "Hip", {7});
  Open(std::move(doc));

  Press(Tab().cmdMARKAdd);  // New_Marker_3
  Type(Time(0), "0.25");
  Type(Time(3), "1.75");
  Press(Tab().cmdMARKKEYFAdd);  // New_Joint_1
  Press(Tab().cmdMARKChannelAdd);
  // Both Adds append index 0. The pick that follows changes the selected second one, which gives
  // {0, 2}.
  Press(Tab().cmdMARKChannelAdd);
  Pick(Used(), 2);  // channel 2 of New_Joint_1 names the third curve

  Pick(Markers(), 1);  // Idle: its index 7 is broken
  EXPECT_EQ(TakeWarnings(), 1);
  Pick(Used(), 1);  // repaired
  dialogs_.inputAnswers.push_back("Pelvis");
  F2(Joints());  // Hip in both markers

  Pick(Markers(), 0);
  Pick(Joints(), 1);
  Press(Tab().cmdMARKKEYFRemove);  // Knee
  Pick(Markers(), 0);
  Pick(Channels(), 0);
  Press(Tab().cmdMARKChannelRemove);  // Pelvis keeps index 1
  EXPECT_EQ(TakeWarnings(), 0);

  const QString path = QString::fromStdString((dir_ / "edited.MAD").string());
  // The path has to be queued before the menu entry is triggered, since the file dialog takes it
  // during that call.
  dialogs_.fileAnswers.push_back(path);
  window_->mnuFileSaveAs->trigger();
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_EQ(doc_.FileName, path.toStdString());

  MadDocument back;
  back.FileName = path.toStdString();
  ASSERT_TRUE(ReadMadFile(back));
  EXPECT_EQ(back.MarkerCount, 3);
  // Three joint maps were loaded, New_Joint_1 was added and Knee removed.
  EXPECT_EQ(back.JointMapCount, 3);
  // Four indices were loaded. Two were added to the new joint map, one left with Knee and one was
  // removed from Pelvis, which makes four again.
  EXPECT_EQ(back.IndexCount, 4);
  EXPECT_EQ(back.Markers, doc_.Markers);
  ASSERT_EQ(back.Markers.Size(), 3);
  const MadMarker& a = back.Markers(1);
  EXPECT_EQ(a.Name, "Walk");
  ASSERT_EQ(a.JointCount, 1);
  EXPECT_EQ(a.JointMaps(1).Name, "Pelvis");
  EXPECT_EQ(Indices(a.JointMaps(1)), std::vector<int32_t>{1});
  EXPECT_EQ(back.Markers(2).JointMaps(1).Name, "Pelvis");
  // The broken 7 was replaced by the second curve before saving, so the file holds a 1.
  EXPECT_EQ(Indices(back.Markers(2).JointMaps(1)), std::vector<int32_t>{1});
  const MadMarker& added = back.Markers(3);
  EXPECT_EQ(added.Name, "New_Marker_3");
  EXPECT_EQ((std::vector<float>{added.StartTime, added.EndTime, added.LoopStartTime, added.LoopEndTime}),
            (std::vector<float>{0.25f, 1, 0, 1.75f}));
  ASSERT_EQ(added.JointCount, 1);
  EXPECT_EQ(added.JointMaps(1).Name, "New_Joint_1");
  EXPECT_EQ(Indices(added.JointMaps(1)), (std::vector<int32_t>{0, 2}));
}

// Behind the warning of a broken link, the lists already show the marker
// that was picked, with its joint maps and channel numbers and their
// selection, not those of the marker shown before.
TEST_F(MarkersTabTest, TheListsBehindTheLinkWarningShowThePickedMarker) {
  MadDocument doc = WithCurves(2);
  MadMarker& fine = SampleDocuments::AddMarker(doc, "Fine", 0, 1);
  SampleDocuments::AddJointMap(doc, fine, "Hip", {0});
  MadMarker& broken = SampleDocuments::AddMarker(doc, "Broken", 0, 1);
  // The first index, 5, is broken with two curves, so picking this marker brings up the warning.
  // The names and the three channels differ from those of Fine, which makes stale lists easy to
  // tell apart.
  SampleDocuments::AddJointMap(doc, broken, "Knee", {5, 1, 0});
  SampleDocuments::AddJointMap(doc, broken, "Foot", {1});
  Open(std::move(doc));
  Pick(Markers(), 0);
  QStringList joints;
  QStringList channels;
  // The value -2 is one that no combo box reports, as -1 already means no selection. If the hook
  // below never ran, the checks would fail and not pass by chance.
  int joint = -2;
  int channel = -2;
  // Runs at the moment the message opens and records the lists as the user sees them behind it.
  // Reading them after the pick would say nothing about the order in which they were filled and
  // the warning shown.
  dialogs_.whenOpening = [&] {
    joints = Entries(Joints());
    channels = Entries(Channels());
    joint = Joints()->currentIndex();
    channel = Channels()->currentIndex();
  };
  Pick(Markers(), 1);
  EXPECT_EQ(TakeWarnings(), 1);
  EXPECT_EQ(joints, (QStringList{"Knee", "Foot"}));
  EXPECT_EQ(joint, 0);
  EXPECT_EQ(channels, Numbers(1, 3));
  EXPECT_EQ(channel, 0);
}

}  // namespace
}  // namespace orbel::ui
