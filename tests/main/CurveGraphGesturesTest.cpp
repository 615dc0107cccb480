// The gestures of the curve graph and its selection of keyframes, as plain
// logic without a widget: which gesture a press starts, when it becomes a
// drag, what Escape and the release end; and the set of selected numbers
// with the curve it belongs to.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "curves/CurveGraphGestures.h"
#include "curves/CurveGraphSelection.h"

namespace orbel::ui {
namespace {

using State = CurveGestures::State;
using Button = CurveGestures::Button;
using Target = CurveGestures::Target;

// Each row gets a fresh CurveGestures, so no row depends on what an earlier press left behind.
TEST(CurveGesturesTest, APressStartsTheGestureOfItsButtonTargetAndSpace) {
  struct Case {
    Button button;
    Target target;
    bool space;
    // Idle here means the press starts nothing, as for the middle button on the ruler.
    State starts;
  };
  const Case cases[] = {
      {Button::Left, Target::Keyframe, false, State::Click},
      {Button::Left, Target::Handle, false, State::Handle},
      {Button::Left, Target::Background, false, State::Box},
      {Button::Left, Target::ScaleEdge, false, State::Scale},
      {Button::Left, Target::ScaleEdge, true, State::Pan},
      {Button::Middle, Target::ScaleEdge, false, State::Pan},
      // The time axis and the marker strip: the playhead, a marker's bar; no pan there.
      {Button::Left, Target::Ruler, false, State::Scrub},
      {Button::Left, Target::Ruler, true, State::Scrub},
      {Button::Middle, Target::Ruler, false, State::Idle},
      {Button::Left, Target::MarkerBar, false, State::Marker},
      {Button::Other, Target::MarkerBar, false, State::Idle},
      {Button::Left, Target::Legend, false, State::Idle},  // the legend picks its curve at once
      {Button::Left, Target::Outside, false, State::Idle},
      // Space turns any left press in the plot into a pan, also on a keyframe.
      {Button::Left, Target::Keyframe, true, State::Pan},
      {Button::Left, Target::Handle, true, State::Pan},
      {Button::Left, Target::Background, true, State::Pan},
      {Button::Left, Target::Outside, true, State::Idle},
      {Button::Middle, Target::Background, false, State::Pan},
      {Button::Middle, Target::Keyframe, false, State::Pan},
      {Button::Middle, Target::Outside, false, State::Idle},
      {Button::Other, Target::Keyframe, false, State::Idle},
      {Button::Other, Target::Background, true, State::Idle},
  };
  for (const Case& c : cases) {
    // The enums have no text form, so a failing row is named by their numbers and the Space flag.
    SCOPED_TRACE(std::to_string(static_cast<int>(c.button)) + " on " + std::to_string(static_cast<int>(c.target)) +
                 (c.space ? " with Space" : ""));
    CurveGestures gestures;
    EXPECT_EQ(gestures.Press(c.button, c.target, c.space), c.starts);
    EXPECT_EQ(gestures.Current(), c.starts);
    // Right after a press, running and not idle are the same thing. After Cancel they part, since
    // Cancelled is neither running nor idle.
    EXPECT_EQ(gestures.Running(), c.starts != State::Idle);
    // A press alone is no drag yet, whichever state it starts, a pan included.
    EXPECT_FALSE(gestures.Dragged());
  }
}

TEST(CurveGesturesTest, AGestureBecomesADragPastTheThresholdOnceAndEndsAtTheRelease) {
  // Half a unit below the threshold, so the moves built from it stay just short of a drag. With a
  // threshold of 3 this is 2.5.
  const double under = CurveGestures::kDragThreshold - 0.5;
  struct Case {
    Target target;
    State pressed, dragged;  // a click on a keyframe becomes the move of it
  };
  // Only the press on a keyframe changes state when the drag begins. The other three keep theirs,
  // so for them Dragged and the result of Move are the only signs of it.
  for (const Case& c :
       {Case{Target::Keyframe, State::Click, State::Move}, Case{Target::Handle, State::Handle, State::Handle},
        Case{Target::ScaleEdge, State::Scale, State::Scale}, Case{Target::Background, State::Box, State::Box}}) {
    SCOPED_TRACE(static_cast<int>(c.target));
    CurveGestures gestures;
    gestures.Press(Button::Left, c.target, false);
    // Both axes count together: 1 + 1.5 is under the threshold, -2 + 1.5 past it.
    EXPECT_FALSE(gestures.Move(1.0, under - 1.0));
    // The offset counts by its size, not its sign, and is measured from the press rather than from
    // the previous move.
    EXPECT_FALSE(gestures.Move(-under, 0.0));
    EXPECT_EQ(gestures.Current(), c.pressed) << "a click that wanders is no drag";
    EXPECT_FALSE(gestures.Dragged());
    // The sizes add up to 2 + 1.5 = 3.5, while the straight-line distance is only 2.5. With a
    // threshold of 3, a change to straight-line distance would fail here.
    EXPECT_TRUE(gestures.Move(-2.0, 1.5)) << "the first move past the threshold begins the drag";
    EXPECT_EQ(gestures.Current(), c.dragged);
    EXPECT_FALSE(gestures.Move(40.0, 40.0)) << "and only the first";
    EXPECT_FALSE(gestures.Move(0.0, 0.0)) << "back at the press it is still a drag";
    EXPECT_EQ(gestures.Current(), c.dragged);
    // Release returns the state it ends and only then goes idle, so a caller learns what finished
    // from the result, not from Current.
    EXPECT_EQ(gestures.Release(), c.dragged);
    EXPECT_EQ(gestures.Current(), State::Idle);
    EXPECT_TRUE(gestures.Dragged()) << "the release tells a drag from a click";
  }
  // A release without a drag ends the gesture the press began.
  CurveGestures click;
  click.Press(Button::Left, Target::Keyframe, false);
  click.Move(1.0, 1.0);
  EXPECT_EQ(click.Release(), State::Click);
  EXPECT_FALSE(click.Dragged());
}

// Cancel does not go straight to Idle. It parks the gesture in Cancelled while the button is still
// down, which keeps later moves from starting anything, and the release then leads back to Idle.
TEST(CurveGesturesTest, EscapeTakesBackWhatRunsUntilTheReleaseAndANewPressStartsAfresh) {
  for (const Target target : {Target::Keyframe, Target::Handle, Target::Background}) {
    SCOPED_TRACE(static_cast<int>(target));
    CurveGestures gestures;
    // Kept for the last check of the loop, where the same press after a cancelled round must start
    // the same gesture again.
    const State started = gestures.Press(Button::Left, target, false);
    gestures.Move(10.0, 0.0);
    // Ten units are past the threshold, so for the keyframe this is Move although the press
    // started Click. Cancel must report the state that runs now, not the one the press began.
    const State running = gestures.Current();
    EXPECT_EQ(gestures.Cancel(), running);
    EXPECT_EQ(gestures.Current(), State::Cancelled);
    EXPECT_FALSE(gestures.Running());
    EXPECT_FALSE(gestures.Move(50.0, 50.0)) << "moves after Escape begin nothing";
    EXPECT_EQ(gestures.Cancel(), State::Idle) << "a second Escape finds nothing running";
    // The release reports Cancelled instead of the gesture, so a caller can tell it from one that
    // was completed.
    EXPECT_EQ(gestures.Release(), State::Cancelled);
    EXPECT_EQ(gestures.Current(), State::Idle);
    EXPECT_EQ(gestures.Press(Button::Left, target, false), started);
  }
  CurveGestures idle;
  // With nothing pressed, Cancel leaves the state at Idle rather than Cancelled, as no release
  // would follow to end it.
  EXPECT_EQ(idle.Cancel(), State::Idle);
  EXPECT_EQ(idle.Current(), State::Idle);
  // A press while a pan runs (another button) starts its own gesture.
  CurveGestures both;
  both.Press(Button::Middle, Target::Background, false);
  both.Move(10.0, 0.0);
  EXPECT_EQ(both.Press(Button::Left, Target::Keyframe, false), State::Click);
  // The pan had already become a drag, so this shows that a new press resets the flag.
  EXPECT_FALSE(both.Dragged());
}

// Braced lists cannot stand in a conditional expression, and their bare commas would split a
// macro's arguments. The call around them solves both.
std::vector<int> Numbers(std::initializer_list<int> numbers) { return numbers; }

// The steps run in order on one selection, so each row starts from the numbers the row before
// left. Numbers outside 1 to the count are never held: Toggle ignores them, Add and Set drop them,
// and SelectOnly ends up empty.
TEST(KeySelectionTest, EachChangeKeepsTheNumbersAscendingWithinTheCurveAndSaysWhetherItChangedThem) {
  struct Step {
    const char* what;
    bool (*apply)(KeySelection&);
    bool changed;
    std::vector<int> after;
  };
  const Step steps[] = {
      {"one", [](KeySelection& s) { return s.SelectOnly(4); }, true, {4}},
      {"the same one again", [](KeySelection& s) { return s.SelectOnly(4); }, false, {4}},
      {"another in", [](KeySelection& s) { return s.Toggle(2); }, true, {2, 4}},
      {"a third in", [](KeySelection& s) { return s.Toggle(9); }, true, {2, 4, 9}},
      {"the middle out", [](KeySelection& s) { return s.Toggle(4); }, true, {2, 9}},
      {"past the count", [](KeySelection& s) { return s.Toggle(11); }, false, {2, 9}},
      {"number 0", [](KeySelection& s) { return s.Toggle(0); }, false, {2, 9}},
      {"a box added, overlapping",
       [](KeySelection& s) {
         // From {2, 9}: 2 is already there, 12 is past the count of 10, and 1, 3 and 10 are sorted
         // in around the 9.
         return s.Add(Numbers({1, 2, 3, 10, 12}));
       },
       true,
       {1, 2, 3, 9, 10}},
      {"a box of selected ones added",
       [](KeySelection& s) {
         return s.Add(Numbers({2, 3}));
       },
       false,
       {1, 2, 3, 9, 10}},
      {"a box instead",
       [](KeySelection& s) {
         return s.Set(Numbers({5, 6, 7, 40}));
       },
       true,
       {5, 6, 7}},
      {"an empty box instead", [](KeySelection& s) { return s.Set({}); }, true, {}},
      {"clear of nothing", [](KeySelection& s) { return s.Clear(); }, false, {}},
      {"all", [](KeySelection& s) { return s.SelectAll(); }, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"all again", [](KeySelection& s) { return s.SelectAll(); }, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"one of all", [](KeySelection& s) { return s.SelectOnly(10); }, true, {10}},
      {"one past the count", [](KeySelection& s) { return s.SelectOnly(11); }, true, {}},
  };
  KeySelection selection;
  // The address only identifies the curve, so the selection's own will do. The 10 is the keyframe
  // count that bounds the numbers.
  selection.Follow({0, &selection, 10});
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(step.apply(selection), step.changed);
    EXPECT_EQ(selection.Numbers(), step.after);
    EXPECT_EQ(selection.Count(), static_cast<int>(step.after.size()));
    // One number beyond each end is asked for too, so 0 and 11 must come back as not selected.
    for (int number = 0; number <= 11; ++number) {
      EXPECT_EQ(selection.Contains(number), std::find(step.after.begin(), step.after.end(), number) != step.after.end())
          << number;
    }
  }
}

TEST(KeySelectionTest, AnotherCurveOrAnotherCountClearsTheSelection) {
  // Both hold the same value, so only their addresses can tell the two curves apart.
  int curveA = 0;
  int curveB = 0;
  const KeySelection::Owner owner{2, &curveA, 8};
  struct Case {
    const char* what;
    KeySelection::Owner next;
    bool kept;
  };
  const Case cases[] = {
      {"the same curve", owner, true},
      {"another place in the list", {3, &curveA, 8}, false},
      {"another curve at that place", {2, &curveB, 8}, false},
      {"a keyframe added", {2, &curveA, 9}, false},
      {"a keyframe removed", {2, &curveA, 7}, false},
      {"no curve", {-1, nullptr, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeySelection selection;
    // The result says whether selected numbers were lost, not whether the owner changed.
    EXPECT_FALSE(selection.Follow(owner)) << "nothing was selected";
    selection.Set(Numbers({1, 5, 8}));
    // A changed count drops the whole selection, even the numbers that would still fit: with 9
    // keyframes, 1, 5 and 8 all exist, yet none is kept.
    EXPECT_EQ(selection.Follow(c.next), !c.kept);
    EXPECT_EQ(selection.Numbers(), c.kept ? Numbers({1, 5, 8}) : Numbers({}));
    // The new owner is taken on in every case, also when the selection was cleared.
    EXPECT_TRUE(selection.Of() == c.next);
  }
}

TEST(KeySelectionTest, TheNearestSelectedNumber) {
  KeySelection selection;
  selection.Follow({0, &selection, 20});
  // Keyframe numbers start at 1, so 0 is free to mean none.
  EXPECT_EQ(selection.Nearest(5), 0) << "nothing selected";
  selection.Set(Numbers({4, 8, 15}));
  struct Case {
    int number, nearest;
  };
  for (const Case& c :
       {Case{1, 4}, Case{4, 4}, Case{5, 4}, Case{6, 4}, Case{7, 8}, Case{12, 15}, Case{11, 8}, Case{20, 15}}) {
    // A tie goes to the lower number: 6 is two away from both 4 and 8 and gives 4. Of 8 and 15, 11
    // is nearer to 8 and 12 nearer to 15. Before the first or past the last, the end one is given.
    EXPECT_EQ(selection.Nearest(c.number), c.nearest) << c.number;
  }
}

}  // namespace
}  // namespace orbel::ui
