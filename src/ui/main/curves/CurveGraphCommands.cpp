// The commands of the curve graph (its keys and its context menu), the box
// around the selection whose edges scale it, what lies under the pointer,
// and the readout's text.

#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <limits>

#include "CurveGraphView.h"
#include "FrameTimes.h"
#include "HermiteCurve.h"
#include "NumberText.h"
#include "TangentTools.h"

namespace orbel::ui {

namespace graph {

QString FixedText(double value, int decimals) { return QString::fromStdString(ShortFixedText(value, decimals)); }

// The sign is chosen from the finished text and not from the value, so a small positive value that
// is written as "0" gets no plus. Negative text already has its sign, and "nan" stays bare.
QString SignedText(double value, int decimals) {
  const QString text = FixedText(value, decimals);
  if (text == QStringLiteral("0") || text.startsWith(QLatin1Char('-')) || text == QStringLiteral("nan")) return text;
  return QLatin1Char('+') + text;
}

}  // namespace graph

using namespace graph;

namespace {

// A command of the keys and the context menu. A standard key (Copy, Cut,
// Paste) is every binding the platform gives it; the menu shows the first.
struct CommandEntry {
  // Separator rows carry SelectAll as a filler here, so a reader of the table has to test `text`
  // for null before it uses the command.
  CurveGraph::Command command;
  const char* text;
  QKeySequence key;
  // When set, this decides the match in CommandOfKey, and `key` then only supplies the shortcut
  // that the menu displays.
  QKeySequence::StandardKey standard = QKeySequence::UnknownKey;
};

// The context menu, in its order, and the keys of its commands; a null text
// is a separator.
const std::vector<CommandEntry>& MenuEntries() {
  using Command = CurveGraph::Command;
  // Built once, at the first call. The order of rows is both the order of the menu and the order
  // in which CommandOfKey looks for a match.
  static const std::vector<CommandEntry> entries = {
      {Command::Insert, "Insert Keyframe Here", QKeySequence(Qt::Key_I)},
      {Command::Delete, "Delete Keyframes", QKeySequence(Qt::Key_Delete)},
      {Command::SelectAll, nullptr, {}},
      {Command::Cut, "Cut", QKeySequence::Cut, QKeySequence::Cut},
      {Command::Copy, "Copy", QKeySequence::Copy, QKeySequence::Copy},
      {Command::Paste, "Paste Here", QKeySequence::Paste, QKeySequence::Paste},
      {Command::SelectAll, nullptr, {}},
      {Command::FlatTangents, "Flat Tangents", QKeySequence(Qt::Key_T)},
      {Command::LinearTangents, "Linear Tangents", QKeySequence(Qt::Key_L)},
      {Command::SmoothTangents, "Smooth Tangents", QKeySequence(Qt::Key_S)},
      {Command::AlignTangents, "Align Tangents", QKeySequence(Qt::SHIFT | Qt::Key_A)},
      {Command::SelectAll, nullptr, {}},
      {Command::SelectAll, "Select All", QKeySequence(Qt::Key_A)},
      {Command::FrameSelection, "Frame Selection", QKeySequence(Qt::Key_F)},
      {Command::FrameAll, "Frame All", QKeySequence(Qt::Key_Home)},
  };
  return entries;
}

}  // namespace

// Looks a key press up in the menu's own table, so a command added there gets its key and its menu
// item together. Modifiers have to match exactly: A selects all, Shift+A aligns tangents, and
// Ctrl+A matches no row.
std::optional<CurveGraph::Command> CurveGraph::CommandOfKey(const QKeyEvent& event) {
  // The keypad flag is dropped so that Delete and Home on the number pad equal the plain keys of
  // the table.
  const QKeySequence pressed(QKeyCombination(event.modifiers() & ~Qt::KeypadModifier, Qt::Key(event.key())));
  for (const CommandEntry& entry : MenuEntries()) {
    if (entry.text == nullptr) continue;
    // A standard key goes through QKeyEvent::matches, which knows all the platform's bindings for
    // it; comparing with `entry.key` would accept just the first one.
    if (entry.standard != QKeySequence::UnknownKey ? event.matches(entry.standard) : pressed == entry.key) {
      return entry.command;
    }
  }
  return std::nullopt;
}

// Wraps the command in RunAction so that everything it changes belongs to one user action. `at` is
// the place the command was asked for; left empty, Insert falls back to the hovered point and then
// the playhead, and Paste to the playhead.
void CurveGraph::Run(Command command, std::optional<QPointF> at) {
  RunAction([this, command, at] { RunCommand(command, at); });
}

// Brings the view and the selection in line with the current document before it reads either,
// since the curve may have changed since the last paint. Keyframe numbers count from 1 here and in
// the callbacks, while `keys[...]` counts from 0.
void CurveGraph::RunCommand(Command command, std::optional<QPointF> at) {
  const CurveGraphInput input = Input();
  Sync(input);
  FollowSelection(input);
  const int n = DrawnCount(input);
  // During a running gesture just the two framing commands go on. The others are dropped, not
  // queued, so no second edit or change of selection gets mixed into a drag.
  if (gestures_.Running() && command != Command::FrameAll && command != Command::FrameSelection) return;
  // The keyframes a command acts on: the selection, or the current keyframe.
  std::vector<int> numbers = selection_.Numbers();
  // The fallback to the current keyframe serves Copy and Cut. Delete looks at the selection alone,
  // and the tangent commands build their own list.
  if (numbers.empty() && input.current >= 1 && input.current <= n) numbers.push_back(input.current);
  switch (command) {
    case Command::SelectAll:
      if (n >= 2 && selection_.SelectAll()) update();
      return;
    case Command::FrameSelection:
      FrameSelection();
      return;
    case Command::FrameAll:
      FrameAll();
      return;
    case Command::Delete:
      // Without a selection Delete does nothing, unlike Cut, which would take the current
      // keyframe.
      if (n >= 2 && !selection_.Empty() && actions_.removeKeyframes) {
        // A list of its own, so the numbers stay as they were while the callback changes the
        // curve.
        const std::vector<int> selected = selection_.Numbers();
        actions_.removeKeyframes(selected);
        update();
      }
      return;
    case Command::Copy:
      if (n >= 2 && !numbers.empty() && actions_.copyKeyframes) actions_.copyKeyframes(numbers);
      return;
    case Command::Cut:
      if (n >= 2 && !numbers.empty() && actions_.cutKeyframes) {
        actions_.cutKeyframes(numbers);
        update();
      }
      return;
    // A curve with fewer than two drawn keyframes can still be pasted into, but then there is no
    // layout to turn a point into a time, so the playhead decides. The copied times are relative
    // to their first keyframe: keys copied from 1.0 and 1.5 s and pasted at 3.0 s land at 3.0 and
    // 3.5 s.
    case Command::Paste: {
      if (input.curve == nullptr || !actions_.pasteKeyframes) return;
      // At the time under the menu, else at the playhead.
      double time = input.currentTime;
      if (at && n >= 2) time = LayoutFor(input).Unmap(*at).time;
      if (!Finite(time)) return;
      // Fixes the range on show as the zoom before the document changes. Done after the paste, or
      // not at all, the range could be worked out from the new keyframes and the picture would
      // shift.
      if (!ZoomApplies(input) && n >= 2) SetZoom(input, RangeFor(input));
      const std::vector<int> pasted = actions_.pasteKeyframes(time);
      // An empty result means nothing was pasted, and the old selection is kept.
      if (!pasted.empty()) SelectKeyframes(pasted);
      update();
      return;
    }
    // Chooses a time, takes the keyframe that KeyframeOnCurve gives for it, and has the callback
    // insert that one. The new keyframe then becomes both the selection and the current one.
    case Command::Insert: {
      if (n < 2 || !actions_.insertKeyframe) return;
      const Layout& layout = LayoutFor(input);
      const MadKeyframe* keys = input.curve->Keyframes.Data();
      // Under the pointer when it is in the plot (on a frame when snapping);
      // else at the playhead.
      std::optional<QPointF> where = at;
      // The hovered point counts only inside the plot; over the axis or the marker strip its time
      // would be a surprise, so the playhead is used there.
      if (!where && hoverAt_ && layout.plot.contains(*hoverAt_)) where = hoverAt_;
      double time = input.currentTime;
      if (where) {
        time = layout.Unmap(*where).time;
        // Only a time taken from the pointer is snapped; the playhead's time is used as it is. At
        // 30 frames per second, 1.02 s is frame 30.6 and goes to frame 31, about 1.0333 s.
        if (input.snap) time = NearestFrameTime(time, input.document->FramesPerSecond);
      }
      const std::optional<MadKeyframe> key = KeyframeOnCurve(keys, n, time);
      if (!key) {
        // A keyframe is there already: it becomes the one shown.
        const int there = SegmentStartAt(keys, n, time);
        // Selects the existing keyframe only on an exactly equal time, and only when the times are
        // in order, which a search by time depends on. If there was no keyframe to insert for
        // another reason, nothing changes.
        if (there >= 0 && keys[there].Time == time && TimesNeverGoBack(keys, n)) {
          SelectKeyframes({there + 1});
          SetCurrent(there + 1);
        }
        return;
      }
      // As for Paste, the range has to be fixed before the insertion alters the curve.
      if (!ZoomApplies(input)) SetZoom(input, RangeFor(input));
      const int number = actions_.insertKeyframe(*key);
      // The callback returns 0 when nothing was inserted; keyframe numbers start at 1.
      if (number > 0) {
        SelectKeyframes({number});
        SetCurrent(number);
      }
      update();
      return;
    }
    case Command::FlatTangents:
    case Command::LinearTangents:
    case Command::SmoothTangents:
    case Command::AlignTangents:
      SetTangentsOfSelection(input, command);
      return;
  }
}

// Works out a full record for each affected keyframe first and then hands them over in one call,
// so the command is one step of the history under its own name.
void CurveGraph::SetTangentsOfSelection(const CurveGraphInput& input, Command command) {
  const int n = DrawnCount(input);
  if (n < 2 || !actions_.setKeyframes) return;
  std::vector<int> numbers = selection_.Numbers();
  if (numbers.empty() && input.current >= 1 && input.current <= n) numbers.push_back(input.current);
  if (numbers.empty()) return;
  TangentTool tool = TangentTool::Flat;
  QString name;
  switch (command) {
    case Command::LinearTangents:
      tool = TangentTool::Linear;
      name = QStringLiteral("Linear Tangents");
      break;
    case Command::SmoothTangents:
      tool = TangentTool::Smooth;
      name = QStringLiteral("Smooth Tangents");
      break;
    case Command::AlignTangents:
      tool = TangentTool::Align;
      name = QStringLiteral("Align Tangents");
      break;
    // Flat is the tool set at the start, so this branch has only the name to fill in.
    default:
      name = QStringLiteral("Flat Tangents");
      break;
  }
  const MadKeyframe* keys = input.curve->Keyframes.Data();
  // Each from the curve as it is: a tool reads its neighbours' times and
  // values only, which no tool changes.
  std::vector<CurveGraphActions::KeyRecord> records;
  records.reserve(numbers.size());
  // The tool takes a zero-based index, the record the one-based number: keyframe 3 is read at
  // index 2 and written back as number 3.
  for (int number : numbers) records.push_back({number, WithTangentTool(keys, n, number - 1, tool)});
  actions_.setKeyframes(name, records);
  update();
}

// Selects what was clicked, then builds the menu from the command table and runs it. With fewer
// than two drawn keyframes, or during a gesture, no menu opens.
void CurveGraph::contextMenuEvent(QContextMenuEvent* event) {
  const CurveGraphInput input = Input();
  if (DrawnCount(input) < 2 || gestures_.Running()) return;
  const QPointF at = event->pos();
  // A right click on a keyframe that is not selected selects it, as a click does.
  RunAction([this, at] {
    // Read again inside the action, so the click works on the state at that moment and not on the
    // copy taken for the check above.
    const CurveGraphInput now = Input();
    Sync(now);
    FollowSelection(now);
    const int number = KeyframeAt(at);
    // A keyframe that is already selected is left alone; clicking it plainly could reduce a
    // selection of several to that one just before a command is meant for all of them.
    if (number > 0 && !selection_.Contains(number)) ClickKeyframe(now, number, Qt::NoModifier);
  });
  // Takes a fresh input, because the action above may have changed the selection and the current
  // keyframe.
  const bool inPlot = LayoutFor(Input()).plot.contains(at);
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("mnuCURVGraph"));
  const bool anySelected = !SelectedKeyframes().empty();
  for (const CommandEntry& entry : MenuEntries()) {
    if (entry.text == nullptr) {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(QString::fromLatin1(entry.text));
    action->setShortcut(entry.key);
    action->setShortcutContext(Qt::WidgetShortcut);  // shown only: the graph's keys run the commands
    // Matches RunCommand, where Delete needs a selection. Cut and Copy stay enabled because they
    // can fall back to the current keyframe.
    if (entry.command == Command::Delete) action->setEnabled(anySelected);
    // Outside the plot the pointer's position is no sensible place for a keyframe, so the two
    // commands that use it are greyed out.
    if ((entry.command == Command::Insert || entry.command == Command::Paste) && !inPlot) action->setEnabled(false);
    const Command command = entry.command;
    const bool atPointer = entry.command == Command::Insert || entry.command == Command::Paste;
    // `at` is captured by value and passed on only to Insert and Paste, so they act where the menu
    // was opened, not where the pointer ends up on the menu item.
    connect(action, &QAction::triggered, this,
            [this, command, atPointer, at] { Run(command, atPointer ? std::optional<QPointF>(at) : std::nullopt); });
  }
  // Blocks until the menu closes, so the menu on the stack outlives the command it triggers.
  menu.exec(event->globalPos());
  event->accept();
}

// The range of times and plotted values that the selected keyframes span, or nothing when there is
// no selection or none of its keyframes has a finite time and value.
std::optional<CurveGraph::Extent> CurveGraph::SelectionExtent(const CurveGraphInput& input) const {
  const int n = DrawnCount(input);
  if (n < 2 || selection_.Empty()) return std::nullopt;
  const MadKeyframe* keys = input.curve->Keyframes.Data();
  const double inf = std::numeric_limits<double>::infinity();
  // Starts inside out, so the first finite keyframe sets all four limits.
  Extent extent{inf, -inf, inf, -inf};
  for (int number : selection_.Numbers()) {
    // Stopping at the first number past the end relies on the selection's numbers being in
    // ascending order.
    if (number > n) break;
    const MadKeyframe& key = keys[number - 1];
    const double value = PlottedValue(key.Value, input.rotation);
    if (!Finite(key.Time) || !Finite(value)) continue;
    extent.timeLow = std::min(extent.timeLow, key.Time);
    extent.timeHigh = std::max(extent.timeHigh, key.Time);
    extent.valueLow = std::min(extent.valueLow, value);
    extent.valueHigh = std::max(extent.valueHigh, value);
  }
  // Still inside out means that every keyframe was skipped.
  if (!(extent.timeLow <= extent.timeHigh)) return std::nullopt;
  return extent;
}

// The highest value belongs to the top edge because pixels count downwards.
QRectF CurveGraph::BoxOf(const Layout& layout, const Extent& extent) const {
  return QRectF(layout.Map(extent.timeLow, extent.valueHigh), layout.Map(extent.timeHigh, extent.valueLow))
      .normalized();
}

// Follows the curve first, so that a selection made on another curve does not give a box here.
// Fewer than two selected keyframes give an empty rectangle, as there is nothing to scale.
QRectF CurveGraph::SelectionBox() const {
  const CurveGraphInput input = Input();
  Sync(input);
  selection_.Follow({input.listIndex, input.curve, DrawnCount(input)});
  if (selection_.Count() < 2) return QRectF();
  const std::optional<Extent> extent = SelectionExtent(input);
  if (!extent) return QRectF();
  return BoxOf(LayoutFor(input), *extent);
}

// Returns 0 for the left edge, 1 for the right, 2 for the top, 3 for the bottom and -1 for none.
// Hover relies on the numbering: below 2 means a horizontal drag.
int CurveGraph::ScaleEdgeAt(const CurveGraphInput& input, QPointF at) const {
  if (selection_.Count() < 2) return -1;
  const std::optional<Extent> extent = SelectionExtent(input);
  if (!extent) return -1;
  const QRectF box = BoxOf(LayoutFor(input), *extent);
  // An edge scales only when the box has room along its axis.
  const bool times = box.width() >= 1.0;
  // Two keyframes with equal values make a box without height, which leaves only the left and
  // right edges to grip.
  const bool values = box.height() >= 1.0;
  const QRectF reach = box.adjusted(-kEdgeReach, -kEdgeReach, kEdgeReach, kEdgeReach);
  if (!reach.contains(at)) return -1;
  int edge = -1;
  double nearest = kEdgeReach;
  const auto consider = [&](int which, double distance) {
    // On a tie the edge considered later wins: exactly on the top left corner both distances are
    // 0, and the top edge is returned.
    if (distance <= nearest) {
      nearest = distance;
      edge = which;
    }
  };
  if (times) {
    consider(0, std::abs(at.x() - box.left()));
    consider(1, std::abs(at.x() - box.right()));
  }
  if (values) {
    consider(2, std::abs(at.y() - box.top()));
    consider(3, std::abs(at.y() - box.bottom()));
  }
  return edge;
}

// Returns the number of the keyframe whose tangent handle is nearest within kPickRadius, or 0.
// `out` tells which of its two handles it is and is written only on a hit, so the caller has to
// initialise it.
int CurveGraph::HandleAt(const CurveGraphInput& input, QPointF at, bool& out) const {
  const int n = DrawnCount(input);
  if (n < 2) return 0;
  const Layout& layout = LayoutFor(input);
  const MadKeyframe* keys = input.curve->Keyframes.Data();
  int found = 0;
  double nearest = kPickRadius;
  const auto consider = [&](int number) {
    const std::optional<Handles> handles = HandlesOf(keys[number - 1], input.rotation, layout.mapping);
    if (!handles) return;
    const double toOut = std::hypot(handles->outEnd.x() - at.x(), handles->outEnd.y() - at.y());
    const double toIn = std::hypot(handles->inEnd.x() - at.x(), handles->inEnd.y() - at.y());
    // The out-handle accepts an equal distance and the in-handle below needs a smaller one, so
    // where both ends coincide the out-handle is taken.
    if (toOut <= nearest) {
      nearest = toOut;
      found = number;
      out = true;
    }
    if (toIn < nearest) {
      nearest = toIn;
      found = number;
      out = false;
    }
  };
  // The current keyframe's handles first: they are drawn over the others.
  if (input.current >= 1 && input.current <= n) consider(input.current);
  // A large selection is not searched: beyond kGrippedHandles only the current keyframe's handles
  // can be picked.
  if (found > 0 || static_cast<std::size_t>(selection_.Count()) > kGrippedHandles) return found;
  for (int number : selection_.Numbers()) {
    if (number > n) break;
    consider(number);
  }
  return found;
}

// Joins time, frame and value with " · ", leaving the frame out when the document has no frame
// rate. At 30 frames per second a time of 1.5 s is frame 45. The tooltip in event() cuts the value
// off at the last separator, so the value has to stay the last part.
QString CurveGraph::PointText(const CurveGraphInput& input, double time, double value) const {
  QString text = FixedText(time, 4) + QStringLiteral(" s");
  const int rate = input.document != nullptr ? input.document->FramesPerSecond : 0;
  if (rate > 0) text += QStringLiteral(" · frame ") + FixedText(time * rate, 2);
  text += QStringLiteral(" · ") + FixedText(value, 4) + (input.rotation ? QStringLiteral("°") : QString());
  return text;
}

// Finds what lies under the pointer, in the order handle, keyframe, edge of the selection box, and
// sets the cursor, the highlight and the readout from it. Below two drawn keyframes it clears the
// readout and shows the plain arrow.
void CurveGraph::Hover(QPointF at) {
  const CurveGraphInput input = Input();
  const int n = DrawnCount(input);
  int key = 0;
  bool handle = false;
  bool out = false;
  QString text;
  Qt::CursorShape cursor = Qt::ArrowCursor;
  if (n >= 2) {
    Sync(input);
    FollowSelection(input);
    const Layout& layout = LayoutFor(input);
    key = HandleAt(input, at, out);
    handle = key > 0;
    if (key == 0) key = KeyframeAt(at);
    if (key == 0) {
      const int edge = ScaleEdgeAt(input, at);
      if (edge >= 0) cursor = edge < 2 ? Qt::SizeHorCursor : Qt::SizeVerCursor;
    }
    if (layout.strip.contains(at)) {
      // Over a marker's bar: which part a drag would move.
      const int marker = MarkerBarAt(at);
      MarkerTimes times{};
      const MarkerGrip part = marker >= 0 ? MarkerPartUnder(input, at, marker, times) : MarkerGrip::None;
      if (part == MarkerGrip::Body) cursor = Qt::SizeAllCursor;
      if (part != MarkerGrip::None && part != MarkerGrip::Body) cursor = Qt::SizeHorCursor;
    }
    if (key > 0 && !handle) {
      const MadKeyframe& k = input.curve->Keyframes.Data()[key - 1];
      text = QStringLiteral("Keyframe %1: ").arg(key) + PointText(input, k.Time, PlottedValue(k.Value, input.rotation));
    } else if (layout.plot.contains(at)) {
      const CurvePoint point = layout.Unmap(at);
      text = PointText(input, point.time, point.value);
    } else {
      text = PlayheadText(input);
    }
  }
  // Kept for the Insert key, which has no position of its own.
  hoverAt_ = at;
  if (cursor == Qt::ArrowCursor) {
    unsetCursor();
  } else {
    setCursor(cursor);
  }
  if (key != hoverKey_ || handle != hoverHandle_ || out != hoverOut_) {
    // The ring around what was under the pointer, and around what is now.
    const auto ring = [&](int number, bool isHandle, bool isOut) {
      // The keyframe hovered before may have been removed since, so its number is checked against
      // the present count.
      if (number < 1 || number > n) return QRect();
      const std::optional<Handles> handles =
          HandlesOf(input.curve->Keyframes.Data()[number - 1], input.rotation, LayoutFor(input).mapping);
      if (!handles) return QRect();
      const QPointF centre = !isHandle ? handles->pixel : isOut ? handles->outEnd : handles->inEnd;
      // A square of 20 pixels around the point, so that moving between keyframes repaints two
      // small areas instead of the whole graph.
      return QRectF(centre - QPointF(10, 10), QSizeF(20, 20)).toAlignedRect();
    };
    update(ring(hoverKey_, hoverHandle_, hoverOut_));
    hoverKey_ = key;
    hoverHandle_ = handle;
    hoverOut_ = out;
    update(ring(hoverKey_, hoverHandle_, hoverOut_));
  }
  SetReadout(text);
}

// The hovered point is forgotten even during a gesture, so Insert then goes to the playhead. The
// highlight and the readout stay while a gesture runs, as the drag may still be using them.
void CurveGraph::leaveEvent(QEvent* event) {
  hoverAt_.reset();
  if (!gestures_.Running()) {
    if (hoverKey_ > 0) update();
    hoverKey_ = 0;
    hoverHandle_ = false;
    SetReadout(PlayheadText(Input()));
  }
  QWidget::leaveEvent(event);
}

// Repaints the area of the old text before readoutRect_ is replaced, then the area of the new one;
// without the first update a longer old text would leave its end on screen.
void CurveGraph::SetReadout(const QString& text) {
  if (text == readout_) return;
  readout_ = text;
  update(readoutRect_);
  const CurveGraphInput input = Input();
  if (DrawnCount(input) < 2 || text.isEmpty()) {
    readoutRect_ = QRect();
    return;
  }
  readoutRect_ = ReadoutRect(LayoutFor(input), text);
  update(readoutRect_);
}

QRect CurveGraph::ReadoutRect(const Layout& layout, const QString& text) const {
  const QFontMetricsF metrics(font());
  // The box starts 6 pixels inside the plot and is capped to leave 6 on the right: a text 100
  // pixels wide wants 112, but a plot of 90 allows 78. For a plot narrower than 12 the limit turns
  // negative, hence the clamp to 0 below.
  const double width = std::min(metrics.horizontalAdvance(text) + 12.0, layout.plot.width() - 12.0);
  const double height = std::ceil(metrics.height() + 6.0);
  return QRectF(layout.plot.left() + 6.0, layout.plot.bottom() - 6.0 - height, std::max(width, 0.0), height)
      .toAlignedRect();
}

bool CurveGraph::Snaps(const CurveGraphInput& input, Qt::KeyboardModifiers modifiers) {
  const int rate = input.document != nullptr ? input.document->FramesPerSecond : 0;
  if (rate <= 0) return false;
  // Ctrl reverses the setting: with snapping on it frees the drag, with snapping off it snaps.
  // Without a frame rate there is nothing to snap to.
  return input.snap != ((modifiers & Qt::ControlModifier) != 0);
}

void CurveGraph::ShowSnap(const CurveGraphInput& input) {
  const int rate = input.document != nullptr ? input.document->FramesPerSecond : 0;
  snapButton_->setEnabled(rate > 0);
  if (snapButton_->isChecked() != input.snap) snapButton_->setChecked(input.snap);
}

// Everything below the plot down to the widget's bottom edge, across the plot's width; the height
// is held at 0 if the plot reaches that far.
QRectF CurveGraph::TimeAxisRect() const {
  const QRectF plot = SyncedLayout(Input()).plot;
  return QRectF(plot.left(), plot.bottom() + 1.0, plot.width(), std::max(height() - plot.bottom() - 1.0, 0.0));
}

void CurveGraph::Scrub(const CurveGraphInput& input, double x, Qt::KeyboardModifiers modifiers) {
  if (DrawnCount(input) < 2 || !actions_.setCurrentTime) return;
  const Layout& layout = LayoutFor(input);
  // Only x matters for the time; the plot's middle merely supplies a valid y for Unmap.
  double time = layout.Unmap(QPointF(x, layout.plot.center().y())).time;
  if (Snaps(input, modifiers)) time = NearestFrameTime(time, input.document->FramesPerSecond);
  if (!Finite(time)) return;
  actions_.setCurrentTime(time);
  // Reads the input again because `input` still holds the time from before the callback.
  SetReadout(PlayheadText(Input()));
}

// The area the playhead covers, empty when it lies more than a pixel outside the plot. It begins
// at the marker strip when there is one.
QRect CurveGraph::PlayheadBounds(const CurveGraphInput& input, const Layout& layout) const {
  if (DrawnCount(input) < 2 || !Finite(input.currentTime)) return QRect();
  const double x = layout.mapping.MapTime(input.currentTime);
  if (!Finite(x) || x < layout.plot.left() - 1.0 || x > layout.plot.right() + 1.0) return QRect();
  const double top = layout.strip.isEmpty() ? layout.plot.top() : layout.strip.top();
  // For a playhead at x = 100 this spans 97 to 103, from 1 pixel above the top to 7 below the
  // plot.
  return QRectF(x - 3.0, top - 1.0, 6.0, layout.plot.bottom() - top + 8.0).toAlignedRect();
}

// Fills `times` from the marker and returns the part that would be gripped. For a position outside
// the document's markers it returns None and leaves `times` untouched.
MarkerGrip CurveGraph::MarkerPartUnder(const CurveGraphInput& input, QPointF at, int position,
                                       MarkerTimes& times) const {
  if (input.document == nullptr || position < 0 || position >= input.document->Markers.Size()) return MarkerGrip::None;
  // Positions count from 0, the document's markers from 1.
  const MadMarker& marker = input.document->Markers(position + 1);
  times = {marker.StartTime, marker.EndTime, marker.LoopStartTime, marker.LoopEndTime};
  const Layout& layout = LayoutFor(input);
  bool inLoop = false;
  for (const MarkerBar& bar : picture_.markerBars) {
    // The loop is drawn along the bottom of the bar.
    if (bar.position == position) inLoop = at.y() >= bar.Bar().bottom() - 5.0;
  }
  return MarkerGripAt(times, {layout.Unmap(at).time, layout.mapping.PixelsPerTime(), inLoop});
}

int CurveGraph::MarkerBarAt(QPointF at) const {
  // The last drawn is on top.
  for (auto bar = picture_.markerBars.rbegin(); bar != picture_.markerBars.rend(); ++bar) {
    // Widened by a pixel on either side so that a very short marker can still be hit.
    if (bar->Bar().adjusted(-1.0, 0.0, 1.0, 0.0).contains(at)) return bar->position;
  }
  return -1;
}

QString CurveGraph::PlayheadText(const CurveGraphInput& input) const {
  const int n = DrawnCount(input);
  if (n < 2 || !Finite(input.currentTime)) return QString();
  const MadKeyframe* keys = input.curve->Keyframes.Data();
  // With times that go backwards the curve has no clear value at a given time, so only the time is
  // shown.
  if (!TimesNeverGoBack(keys, n)) return QStringLiteral("Playhead: ") + FixedText(input.currentTime, 4) + " s";
  return QStringLiteral("Playhead: ") +
         PointText(input, input.currentTime, CurveValueAt(keys, n, input.currentTime, input.rotation));
}

bool CurveGraph::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // Over the time axis: the time under the pointer in seconds, its frame too.
    auto* help = static_cast<QHelpEvent*>(event);
    const CurveGraphInput input = Input();
    if (DrawnCount(input) >= 2 && TimeAxisRect().contains(help->pos())) {
      const double time = FromPixel(help->pos()).time;
      // The value 0.0 is a filler that section() removes again with the last part, leaving the
      // seconds and, if there is a rate, the frame.
      QToolTip::showText(help->globalPos(), PointText(input, time, 0.0).section(QStringLiteral(" · "), 0, -2), this);
      return true;
    }
    // Takes down a time left showing when the pointer has moved off the axis.
    QToolTip::hideText();
  }
  return QWidget::event(event);
}

}  // namespace orbel::ui
