// Windows kept inside the screen's available area when they are shown.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "support/qt_printers.h"
#include "support/row_name.h"
#include "widgets/ScreenFit.h"

namespace kestrova::widgets {
namespace {

using testing::RowName;

// A window's place and size as fractions of the available area's width and
// height, plus pixels to its width.
struct PlaceRow {
  const char* name;
  double x, y, width, height;
  int extra_width = 0;
};

const std::vector<PlaceRow> kPlaces = {
    {"InsideStays", 0.1, 0.1, 0.5, 0.5},
    // 150 % on 1024 × 768: the main window's own position put its right part off.
    {"PastTheRightEdge", 0.57, 0.5, 0.85, 0.3},
    {"PastTheBottomEdge", 0.1, 0.8, 0.3, 0.4},
    {"PastBothEdges", 0.9, 0.9, 0.5, 0.5},
    {"LeftOfTheArea", -0.2, 0.1, 0.5, 0.5},
    {"AboveTheArea", 0.1, -0.3, 0.5, 0.5},
    {"WiderThanTheArea", 0.3, 0.1, 1.0, 0.5, 40},
    {"TallerThanTheArea", 0.1, 0.2, 0.5, 1.2},
    {"ExactlyTheArea", 0.0, 0.0, 1.0, 1.0},
};

// Where an edge from `low`, `length` long, lands inside `first` to `last`:
// where it was when it fits, else as little moved as it takes; the low edge
// (the title bar, the window's left) when it cannot fit.
int Expected(int low, int length, int first, int last) {
  if (length > last - first + 1) return first;
  return std::clamp(low, first, last - length + 1);
}

class KeepInsideScreenTest : public ::testing::TestWithParam<PlaceRow> {};

TEST_P(KeepInsideScreenTest, MovesTheWindowInsideTheAvailableArea) {
  const PlaceRow& row = GetParam();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget window;
  const QSize size(int(row.width * area.width()) + row.extra_width,
                   int(row.height * area.height()));
  window.resize(size);
  window.move(area.topLeft() + QPoint(int(row.x * area.width()), int(row.y * area.height())));
  window.winId();
  const QRect before = window.frameGeometry();

  KeepInsideScreen(window);

  const QRect after = window.frameGeometry();
  EXPECT_EQ(window.size(), size);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(after.left(), Expected(before.left(), before.width(), area.left(), area.right()));
  EXPECT_EQ(after.top(), Expected(before.top(), before.height(), area.top(), area.bottom()));
  if (after.width() <= area.width() && after.height() <= area.height()) {
    EXPECT_TRUE(area.contains(after));
  }
}

INSTANTIATE_TEST_SUITE_P(Places, KeepInsideScreenTest, ::testing::ValuesIn(kPlaces), RowName());

}  // namespace
}  // namespace kestrova::widgets
