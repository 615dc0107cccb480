// The curve graph widget: what it is given, Refresh, and its size. The
// view and its picture are in CurveGraphView.cpp, the painters in
// CurveGraphPainting.cpp, the mouse and keys in CurveGraphGestures.cpp, the
// commands, the context menu and what lies under the pointer in
// CurveGraphCommands.cpp.

#include "CurveGraph.h"

#include <QEvent>
#include <QResizeEvent>
#include <QSlider>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <utility>

#include "CurveGraphView.h"
#include "SessionSettings.h"

namespace orbel::ui {

using namespace graph;

CurveGraph::CurveGraph(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("picCURVGraph"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::ClickFocus);  // for its keys; a frame shows it
  setMouseTracking(true);          // what is under the pointer is highlighted
  frameButton_ = new QToolButton(this);
  frameButton_->setObjectName(QStringLiteral("cmdCURVGraphFrame"));
  frameButton_->setText(QStringLiteral("Frame All"));
  frameButton_->setToolTip(QStringLiteral("Show the whole curve (or double-click the graph)"));
  frameButton_->setAutoRaise(true);
  // An opaque button: pressing and releasing it repaints the button, not the plot below it.
  frameButton_->setAutoFillBackground(true);
  // A click on it takes the focus to the button, not to the graph around it:
  // the press repaints nothing of the graph.
  frameButton_->setFocusPolicy(Qt::ClickFocus);
  connect(frameButton_, &QToolButton::clicked, this, [this] { FrameAll(); });
  snapButton_ = new QToolButton(this);
  snapButton_->setObjectName(QStringLiteral("cmdCURVGraphSnap"));
  snapButton_->setText(QStringLiteral("Snap to frames"));
  snapButton_->setToolTip(QStringLiteral("Drags land on whole frames (hold Ctrl to do the other)"));
  snapButton_->setCheckable(true);
  snapButton_->setAutoRaise(true);
  snapButton_->setAutoFillBackground(true);
  snapButton_->setFocusPolicy(Qt::ClickFocus);
  // The user's choice, kept while the program runs, for every window.
  connect(snapButton_, &QToolButton::clicked, this, [this](bool on) {
    Session().snapToFrames = on;
    update();
  });
}

CurveGraph::~CurveGraph() = default;

void CurveGraph::SetSource(Source source) {
  source_ = std::move(source);
  relatedKnown_ = false;
  update();
}

void CurveGraph::SetActions(CurveGraphActions actions) { actions_ = std::move(actions); }

void CurveGraph::SetActionRunner(ActionRunner runner) { runner_ = std::move(runner); }

void CurveGraph::RunAction(const std::function<void()>& body) {
  if (runner_) {
    runner_(body);
  } else {
    body();
  }
}

void CurveGraph::SetKeyframeSlider(QSlider* slider) { slider_ = slider; }

void CurveGraph::PrepareHidden() {
  if (isVisible() || width() <= 0 || height() <= 0) return;
  const CurveGraphInput input = Input();
  if (zoom_ && !ZoomApplies(input)) zoom_.reset();
  Sync(input);
  FollowSelection(input);
  const double deviceScale = devicePixelRatioF();
  if (!sceneValid_ || sceneScale_ != deviceScale || scene_.size() != size() * deviceScale) {
    BuildScene(input, deviceScale);
  }
}

void CurveGraph::Refresh() {
  relatedKnown_ = false;  // names may have changed
  const CurveGraphInput input = Input();
  ShowSnap(input);
  // A hidden graph (another tab is in front) compares nothing now: its next
  // paint does.
  if (!isVisible()) return;
  if (zoom_ && !ZoomApplies(input)) zoom_.reset();  // another curve: shown whole again
  Sync(input);
  FollowSelection(input);
  LayoutFor(input);
  QRegion region;
  if (keysChanged_ && sceneValid_ && !scene_.isNull()) region += SelectionReach(UpdateScene(input));
  if (!sceneValid_ || scene_.isNull()) {
    update();
    return;
  }
  // The picture shows the plot: only what UpdateScene drew, the highlight
  // and the title may move.
  region += lastHighlight_;
  region += HighlightBounds(input, input.current);
  region += lastPlayhead_;
  region += PlayheadBounds(input, *layout_);
  if (!hoverAt_ || !layout_->plot.contains(*hoverAt_)) SetReadout(PlayheadText(input));
  // The box around the selection, where it was and where it is now.
  region += lastSelectionBox_;
  const QRectF box = SelectionBox();
  if (!box.isEmpty()) {
    region += box.adjusted(-kScaleHandleSize, -kScaleHandleSize, kScaleHandleSize, kScaleHandleSize)
                  .toAlignedRect()
                  .adjusted(-1, -1, 1, 1);
  }
  region += QRect(0, 0, width(), static_cast<int>(std::ceil(layout_->plot.top())));
  update(region);
}

CurveGraphInput CurveGraph::Input() const { return source_ ? source_() : CurveGraphInput{}; }

int CurveGraph::DrawnCount(const CurveGraphInput& input) {
  if (input.curve == nullptr) return 0;
  return std::max(0, std::min(input.curve->KeyframeCount, input.curve->Keyframes.Size()));
}

QSize CurveGraph::sizeHint() const { return {640, 320}; }
QSize CurveGraph::minimumSizeHint() const { return {320, 150}; }

void CurveGraph::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QSize button = frameButton_->sizeHint();
  frameButton_->setGeometry(width() - button.width() - 8, 3, button.width(), button.height());
  const QSize snap = snapButton_->sizeHint();
  snapButton_->setGeometry(frameButton_->x() - snap.width() - 6, 3, snap.width(), snap.height());
}

void CurveGraph::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange ||
      event->type() == QEvent::StyleChange) {
    layout_.reset();
    sceneValid_ = false;
  }
  QWidget::changeEvent(event);
}

}  // namespace orbel::ui
