#include <gtest/gtest.h>

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include "WindowFit.h"

namespace orbel::ui {
namespace {

// The opening size on screens of the common sizes, with the frames window
// managers draw: the window with its frame on the free area, as large as
// asked where the screen allows, never smaller than its layout needs.
TEST(WindowFit, TheOpeningSizeLeavesRoomForTheFrameOnTheFreeArea) {
  const QSize wanted(1000, 760);
  const QSize least(520, 310);
  const QMargins openbox(1, 20, 1, 5);
  const QMargins windows(8, 31, 8, 8);
  struct Case {
    const char* screen;
    QRect available;
    QMargins frame;
    QSize least;
    QSize size;
  };
  const Case cases[] = {
      {"1920 x 1080", {0, 0, 1920, 1080}, openbox, least, {1000, 760}},
      {"1280 x 720", {0, 0, 1280, 720}, openbox, least, {1000, 695}},
      {"1366 x 768", {0, 0, 1366, 768}, openbox, least, {1000, 743}},
      {"1366 x 768 with a task bar of 40", {0, 0, 1366, 728}, windows, least, {1000, 689}},
      {"1280 x 800 with a top bar of 27", {0, 27, 1280, 773}, kFrameEstimate, least, {1000, 725}},
      {"1024 x 600", {0, 0, 1024, 600}, windows, least, {1000, 561}},
      {"800 x 600", {0, 0, 800, 600}, kFrameEstimate, least, {784, 552}},
      {"the second of two screens", {1920, 0, 1280, 720}, openbox, least, {1000, 695}},
      {"smaller than the layout needs", {0, 0, 480, 320}, openbox, least, {520, 310}},
      {"a layout that needs more than asked", {0, 0, 1920, 1080}, openbox, {1100, 800}, {1100, 800}},
      {"no frame", {0, 0, 1000, 760}, {}, least, {1000, 760}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    const QSize size = OpeningSize(wanted, c.least, c.available, c.frame);
    EXPECT_EQ(size, c.size);
    if (size.width() > c.least.width() || size.height() > c.least.height()) {
      // Where the layout allows, the whole window fits: placed at the top left of the area.
      const QRect frame(c.available.topLeft(), size.grownBy(c.frame));
      EXPECT_TRUE(c.available.contains(frame));
    }
  }
}

TEST(WindowFit, AFrameOffTheFreeAreaMovesOntoItAsLittleAsThatTakes) {
  struct Case {
    const char* what;
    QRect frame;
    QRect available;
    QPoint place;
  };
  const Case cases[] = {
      {"on the area already", {100, 0, 1002, 720}, {0, 0, 1280, 720}, {100, 0}},
      {"past the bottom edge", {140, 30, 1002, 720}, {0, 0, 1280, 720}, {140, 0}},
      {"past the right and bottom edges", {400, 100, 1002, 700}, {0, 0, 1280, 720}, {278, 20}},
      {"above and left of it", {-50, -10, 800, 600}, {0, 0, 1280, 720}, {0, 0}},
      {"under a top bar", {10, 0, 1002, 700}, {0, 27, 1366, 741}, {10, 27}},
      {"on the second screen", {3000, 500, 1002, 785}, {1920, 0, 1280, 1024}, {2198, 239}},
      {"larger than the area", {50, 50, 900, 700}, {0, 0, 800, 600}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QPoint place = PlaceWithin(c.frame, c.available);
    EXPECT_EQ(place, c.place);
    if (c.frame.width() <= c.available.width() && c.frame.height() <= c.available.height()) {
      EXPECT_TRUE(c.available.contains(QRect(place, c.frame.size())));
    }
  }
}

}  // namespace
}  // namespace orbel::ui
