/*
 * Checks the toolkit's text lists and the list widgets built on them against simple references: a
 * vector of strings, a set, and Qt's own combo box. The widget tests compare two views of the same
 * state, what the toolkit object reports at once and what the Qt widget or its model shows. They
 * also count model signals and paints, because changes made in a ListBatch or a chain of handlers
 * should reach the widget together, yet be visible if it is painted midway.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QListView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ComboBox.h"
#include "ListBatch.h"
#include "ListBox.h"
#include "TextList.h"

namespace orbel::ui {
namespace {

std::vector<std::string> Contents(const TextList& list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list.Size(); ++i) texts.emplace_back(list.At(i));
  return texts;
}

std::vector<std::string> Shown(const QComboBox& widget) {
  std::vector<std::string> texts;
  for (int i = 0; i < widget.count(); ++i) texts.push_back(widget.itemText(i).toStdString());
  return texts;
}

// Reads the model rather than the painted rows, so the view need not be shown.
std::vector<std::string> Shown(const QListView& widget) {
  std::vector<std::string> texts;
  const QAbstractItemModel* model = widget.model();
  for (int i = 0; i < model->rowCount(); ++i) texts.push_back(model->index(i, 0).data().toString().toStdString());
  return texts;
}

TEST(TextListTest, FollowsAVectorOfStringsThroughRandomEdits) {
  // The fixed seed makes a failure come back at the same step on each run.
  std::mt19937 random(14);
  TextList list;
  std::vector<std::string> expected;
  for (int step = 0; step < 4000; ++step) {
    const int size = static_cast<int>(expected.size());
    const int at = size == 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(size));
    // Texts of 0 to 40 bytes, so that some grow and some shrink the block.
    const std::string text(random() % 41, static_cast<char>('a' + step % 26));
    // An empty list has nothing to remove or replace, so it gets an append. Otherwise appends are
    // twice as likely as removals, which lets the list grow to roughly a thousand texts over the
    // 4000 steps.
    switch (size == 0 ? 0 : random() % 4) {
      case 0:
      case 1:
        list.Append(text);
        expected.push_back(text);
        break;
      case 2:
        list.Remove(at);
        expected.erase(expected.begin() + at);
        break;
      default:
        list.Replace(at, text);
        expected[static_cast<std::size_t>(at)] = text;
    }
    // Sizes are compared at each step to name the first one that goes wrong; the texts are
    // compared once, after the loop.
    ASSERT_EQ(list.Size(), static_cast<int>(expected.size())) << "step " << step;
  }
  EXPECT_EQ(Contents(list), expected);

  TextList copy;
  copy.Append("first");
  // The copy already holds a text, so the appended entries have to land behind it and not at the
  // start.
  copy.Append(list);
  expected.insert(expected.begin(), "first");
  EXPECT_EQ(Contents(copy), expected);
  list.Clear();
  EXPECT_TRUE(list.Empty());
}

TEST(DistinctTextListTest, KeepsTheFirstOfEqualTextsInOrder) {
  DistinctTextList list;
  std::vector<std::string> expected;
  std::set<std::string> seen;
  // Short, empty, case-different and long names that differ only in the middle.
  std::vector<std::string> names = {"Hip", "hip", "", "Hip", "Knee", ""};
  // The remainders make names come round again: the 6000 added here hold 1200 + 700 = 1900
  // different ones, the rest being repeats that Add has to refuse.
  for (int i = 0; i < 3000; ++i) {
    names.push_back("Joint_" + std::to_string(i % 1200));
    names.push_back("Skeleton_" + std::to_string(i % 700) + "_LeftArm_Upper");
  }
  for (const std::string& name : names) {
    // The set compares whole strings, case included, so "Hip" and "hip" are both new while the
    // second "Hip" and the second empty text are not.
    const bool added = seen.insert(name).second;
    if (added) expected.push_back(name);
    EXPECT_EQ(list.Add(name), added) << name;
  }
  EXPECT_EQ(Contents(list.Texts()), expected);
}

// A combo box over the toolkit's model, and a plain QComboBox with Qt's own
// item model, which the toolkit's selection rules follow.
struct ComboPair {
  // `widget` is declared before `combo`, so it is built first and destroyed last, and the pointer
  // stays valid for as long as `combo` lives.
  ComboPair() : combo(&widget) {}
  QComboBox widget;
  ComboBox combo;
  QComboBox reference;
};

TEST(ComboBoxModelTest, RemovingAnEntryMovesTheSelectionAsQtsOwnListDoes) {
  for (int count = 1; count <= 4; ++count) {
    // -1 stands for no selection. With it the three loops cover 2 + 6 + 12 + 20 = 40 cases, among
    // them removing the selected entry, one before it, one after it and the last one left.
    for (int selected = -1; selected < count; ++selected) {
      for (int removed = 0; removed < count; ++removed) {
        ComboPair pair;
        for (int i = 0; i < count; ++i) {
          pair.combo.AddItem("E" + std::to_string(i));
          pair.reference.addItem(QString::number(i));
        }
        pair.combo.SetListIndex(selected);
        pair.reference.setCurrentIndex(selected);
        pair.combo.RemoveItem(removed);
        pair.reference.removeItem(removed);
        const std::string where = std::to_string(count) + " entries, " + std::to_string(selected) + " selected, " +
                                  std::to_string(removed) + " removed";
        // The toolkit's index and its widget's are checked apart, since either could be right
        // while the other lags.
        EXPECT_EQ(pair.combo.ListIndex(), pair.reference.currentIndex()) << where;
        EXPECT_EQ(pair.widget.currentIndex(), pair.reference.currentIndex()) << where;
        EXPECT_EQ(pair.widget.count(), count - 1) << where;
      }
    }
  }
}

TEST(ComboBoxModelTest, ConsecutiveNumbersAndOtherTextsShowAsTheyWereGiven) {
  QComboBox widget;
  ComboBox combo(&widget);
  for (int k = 1; k <= 12; ++k) combo.AddItem(std::to_string(k));
  // Positions count from 0, so entry 11 is the twelfth number.
  EXPECT_EQ(combo.List(11), "12");
  EXPECT_EQ(widget.itemText(9), "10");
  combo.SetList(1, "2");  // the same number: still the numbers 1 to 12
  combo.RemoveItem(11);
  EXPECT_EQ(Shown(widget), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));
  // Texts that break the numbering are kept as texts, the numbers before them too.
  combo.AddItem("13");
  // Equal to 1 as a number but not as a text; the leading zero has to survive.
  combo.AddItem("01");
  combo.SetList(0, "one");
  // Eleven numbers were left and two texts came after them, which puts "13" at position 11, where
  // the numbering would have had "12".
  EXPECT_EQ(combo.ListCount(), 13);
  EXPECT_EQ(combo.List(0), "one");
  EXPECT_EQ(combo.List(11), "13");
  EXPECT_EQ(Shown(widget).back(), "01");
  combo.Clear();
  combo.AddItem("1");
  EXPECT_EQ(Shown(widget), (std::vector<std::string>{"1"}));
  // Adding an entry to a cleared list selects nothing.
  EXPECT_EQ(combo.ListIndex(), -1);
}

TEST(ComboBoxModelTest, ACascadeOfHandlersReachesTheWidgetsOnceAtItsEnd) {
  // A marker-like chain: picking in `outer` refills `inner` entry by entry,
  // selecting its first entry after each append.
  QComboBox outerWidget;
  QComboBox innerWidget;
  ComboBox outer(&outerWidget);
  ComboBox inner(&innerWidget);
  outer.AddItems({"A", "B"});
  int resets = 0;
  QObject::connect(innerWidget.model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
  std::vector<std::string> calls;
  std::vector<int> countsSeenByHandlers;
  inner.onClick = [&] {
    calls.push_back("inner " + std::to_string(inner.ListIndex()));
    countsSeenByHandlers.push_back(inner.ListCount());
  };
  outer.onClick = [&] {
    calls.push_back("outer " + std::to_string(outer.ListIndex()));
    inner.Clear();
    for (int k = 1; k <= 1000; ++k) {
      inner.AddItem(outer.Text() + std::to_string(k));
      // From the second round on entry 0 is already selected, yet the handler is expected to run
      // again each time.
      inner.SetListIndex(0);
    }
  };
  // No ListBatch is opened here: the selection itself has to hold back the widgets until its
  // handlers are done.
  outer.SetListIndex(1);

  // One call for `outer` and one for each of the 1000 entries put into `inner`.
  ASSERT_EQ(calls.size(), 1001u);
  EXPECT_EQ(calls.front(), "outer 1");
  EXPECT_EQ(calls.back(), "inner 0");
  EXPECT_EQ(countsSeenByHandlers[0], 1) << "the handlers see every change at once";
  EXPECT_EQ(countsSeenByHandlers[999], 1000);
  EXPECT_EQ(resets, 1) << "one model reset for the whole refill";
  EXPECT_EQ(innerWidget.count(), 1000);
  EXPECT_EQ(innerWidget.itemText(999), "B1000");
  EXPECT_EQ(innerWidget.currentIndex(), 0);
  EXPECT_EQ(outerWidget.currentIndex(), 1);
}

// Counts the paint events of a widget.
class PaintCounter : public QObject {
 public:
  PaintCounter(QWidget* widget, int& paints) : paints_(paints) { widget->installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints_;
    // False passes the event on, so the widget still paints itself.
    return false;
  }

 private:
  int& paints_;
};

TEST(ComboBoxModelTest, AWidgetPaintedInTheMiddleOfABatchShowsItsStateOfThatMoment) {
  QComboBox widget;
  ComboBox combo(&widget);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  // Counting starts after the window is exposed, which leaves out the paints of first showing it.
  int paints = 0;
  PaintCounter counter(&widget, paints);
  std::vector<std::string> shownAtPaint;
  // Neither a position nor the -1 of no selection, so a value that was never read cannot pass the
  // check.
  int selectedAtPaint = -2;
  {
    const ListBatch batch;
    combo.AddItems({"Hip", "Knee"});
    combo.SetListIndex(1);
    // What a message box does: the event loop paints the window.
    widget.repaint();
    // repaint() paints before it returns, whereas update() would leave the paint to the event
    // loop.
    ASSERT_EQ(paints, 1);
    shownAtPaint = Shown(widget);
    selectedAtPaint = widget.currentIndex();
    // Added after the paint but in the same batch, to show that an early update of the widget does
    // not lose later changes.
    combo.AddItem("Foot");
  }
  EXPECT_EQ(shownAtPaint, (std::vector<std::string>{"Hip", "Knee"}));
  EXPECT_EQ(selectedAtPaint, 1);
  EXPECT_EQ(Shown(widget), (std::vector<std::string>{"Hip", "Knee", "Foot"}));
  EXPECT_EQ(widget.currentIndex(), 1);
}

TEST(ListBoxModelTest, ARefillTellsTheViewOnlyOfTheRowsWhoseTextsChanged) {
  QListView widget;
  ListBox list(&widget);
  TextList names;
  for (int i = 0; i < 100; ++i) names.Append("Curve_" + std::to_string(i));
  list.AddItems(names);
  const QAbstractItemModel* model = widget.model();

  struct Case {
    const char* what;
    int changed;  // position whose text changes, or -1
    int size;     // entries after the refill
    int removed;  // rows removed at the end
    int inserted;
  };
  const Case cases[] = {{"the same entries", -1, 100, 0, 0},
                        {"one renamed", 50, 100, 0, 0},
                        {"fewer entries", -1, 60, 40, 0},
                        {"more entries", -1, 130, 0, 30}};
  for (const Case& c : cases) {
    // New spies for each case, so the signals of earlier refills are not counted.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    QSignalSpy removals(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy insertions(model, &QAbstractItemModel::rowsInserted);
    std::vector<std::string> expected;
    {
      const ListBatch batch;
      // The list is emptied and filled again as a whole; what the view hears should depend on how
      // the result differs from the old rows, not on these calls.
      list.Clear();
      for (int i = 0; i < c.size; ++i) {
        std::string text = i == c.changed ? std::string("Renamed") : "Curve_" + std::to_string(i);
        list.AddItem(text);
        expected.push_back(text);
      }
    }
    EXPECT_EQ(Shown(widget), expected) << c.what;
    EXPECT_EQ(list.ListCount(), c.size) << c.what;
    EXPECT_EQ(resets.count(), 0) << c.what << ": not shown anew";
    ASSERT_EQ(changes.count(), c.changed >= 0 ? 1 : 0) << c.what;
    if (c.changed >= 0) {
      EXPECT_EQ(changes[0][0].toModelIndex().row(), c.changed) << c.what;
    }
    const auto rows = [](const QSignalSpy& spy) {
      // Both row signals carry the parent, the first row and the last row, the last included.
      // Going from 100 entries to 60 removes rows 60 to 99: 99 - 60 + 1 = 40.
      return spy.isEmpty() ? 0 : spy[0][2].toInt() - spy[0][1].toInt() + 1;
    };
    EXPECT_EQ(rows(removals), c.removed) << c.what;
    EXPECT_EQ(rows(insertions), c.inserted) << c.what;
    // Back to the hundred, for the next case.
    const ListBatch batch;
    // This batch closes with the loop body, after the case's checks are done.
    list.Clear();
    list.AddItems(names);
  }

  // A list that changed as a whole shows its new entries too.
  QSignalSpy resets(model, &QAbstractItemModel::modelReset);
  {
    const ListBatch batch;
    list.Clear();
    // Neither text matches the row it replaces, and a reset is expected here instead of changes
    // row by row.
    list.AddItems({"Hip", "Knee"});
  }
  EXPECT_EQ(Shown(widget), (std::vector<std::string>{"Hip", "Knee"}));
  EXPECT_EQ(resets.count(), 1) << "shown anew in one go";
  EXPECT_EQ(list.List(1), "Knee");
}

}  // namespace
}  // namespace orbel::ui
