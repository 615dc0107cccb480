/*
 * Plain rectangle arithmetic in which the limit applied last wins: the least size, or the area's
 * top left.
 */
#include "WindowFit.h"

#include <algorithm>

namespace orbel::ui {

QSize OpeningSize(QSize wanted, QSize least, const QRect& available, const QMargins& frame) {
  const QSize room = available.size().shrunkBy(frame);
  return wanted.boundedTo(room).expandedTo(least);
}

QPoint PlaceWithin(const QRect& frame, const QRect& available) {
  int x = frame.x();
  int y = frame.y();
  // QRect::right() is x + width - 1, hence the + 1: width 800 on 0 to 1919 gives 1120.
  if (frame.right() > available.right()) x = available.right() - frame.width() + 1;
  if (frame.bottom() > available.bottom()) y = available.bottom() - frame.height() + 1;
  return QPoint(std::max(x, available.left()), std::max(y, available.top()));
}

}  // namespace orbel::ui
