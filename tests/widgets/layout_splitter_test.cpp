/*
 * Checks, to the pixel, how a window of bars, columns and splitters is laid out and how it answers
 * resizing and dragging. One struct builds the arrangement at 589 by 345, and the expected numbers
 * follow from its sizes: bars of 32, columns of 160 and 180, splitters of 2, the client taking
 * what is left. The layout tests resize it or set a column's width directly, the resolve tests ask
 * a splitter what width a request would give, and the drag tests reach such widths with mouse
 * events. The form-file and bottom-anchor tests build widgets of their own.
 */
#include <gtest/gtest.h>

#include <QFrame>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <ostream>
#include <string>
#include <vector>

#include "support/row_name.h"
#include "widgets/AlignLayout.h"
#include "widgets/BottomAnchor.h"
#include "widgets/Splitter.h"

namespace kestrova::widgets {
namespace {

using kestrova::testing::RowName;

// The main window's arrangement: two bars, two columns with a splitter each,
// and the settings panel taking the rest.
struct Window {
  Window() {
    // The frames are created without a parent; from here on the host owns them and deletes them
    // with itself. The splitters got the host in their constructors.
    for (QWidget* w : {top, bottom, left, middle, client}) w->setParent(&host);
    // These two minimums show up in the expected numbers: 60 stops the left column in the extent,
    // resolve and drag tests, and 10 is what the client keeps in a window that is too narrow.
    left->setMinimumWidth(60);
    client->setMinimumWidth(10);
    layout->addAligned(top, Align::Top, 32);
    // Widgets on the same side are placed in the order they are added, so each splitter must
    // follow its column directly. The bars come out at full width even though the bottom one is
    // added between two columns.
    layout->addAligned(left, Align::Left, 160);
    layout->addAligned(splitter1, Align::Left, 2);
    layout->addAligned(bottom, Align::Bottom, 32);
    layout->addAligned(middle, Align::Left, 180);
    layout->addAligned(splitter2, Align::Left, 2);
    layout->addAligned(client, Align::Client, 0);
    splitter1->attach(layout, left, client);
    splitter2->attach(layout, middle, client);
    Resize(589, 345);
  }

  // Sets the layout's rectangle directly, so the geometry can be read at once, without a shown
  // window or a turn of the event loop.
  void Resize(int width, int height) {
    host.resize(width, height);
    layout->setGeometry(QRect(0, 0, width, height));
  }

  // Members are initialized in the order of declaration, so the host must stay above the layout
  // and the splitters, which take its address.
  QWidget host;
  AlignLayout* layout = new AlignLayout(&host);
  QWidget* top = new QFrame;
  QWidget* bottom = new QFrame;
  QWidget* left = new QFrame;
  QWidget* middle = new QFrame;
  QWidget* client = new QFrame;
  Splitter* splitter1 = new Splitter(&host);
  Splitter* splitter2 = new Splitter(&host);
};

struct GeometryCase {
  const char* label;
  QSize window;
  QRect top, bottom, left, splitter1, middle, splitter2, client;
};

void PrintTo(const GeometryCase& row, std::ostream* out) {
  *out << row.label;
}

class AlignLayoutTest : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(AlignLayoutTest, PlacesBarsColumnsAndClient) {
  const GeometryCase& c = GetParam();
  Window w;
  w.Resize(c.window.width(), c.window.height());
  EXPECT_EQ(w.top->geometry(), c.top);
  EXPECT_EQ(w.bottom->geometry(), c.bottom);
  EXPECT_EQ(w.left->geometry(), c.left);
  EXPECT_EQ(w.splitter1->geometry(), c.splitter1);
  EXPECT_EQ(w.middle->geometry(), c.middle);
  EXPECT_EQ(w.splitter2->geometry(), c.splitter2);
  EXPECT_EQ(w.client->geometry(), c.client);
}

// The client starts at 160 + 2 + 180 + 2 = 344 and gets 589 - 344 = 245, or 800 - 344 = 456. In a
// window 300 wide nothing would be left for it, so it keeps its minimum of 10 at x 344, beyond the
// right edge. The columns are as high as the window less both bars: 345 - 64 = 281, and 0 for a
// height of 64.
INSTANTIATE_TEST_SUITE_P(Sizes, AlignLayoutTest,
                         ::testing::ValuesIn(std::vector<GeometryCase>{
                             {"as_designed",
                              {589, 345},
                              {0, 0, 589, 32},
                              {0, 313, 589, 32},
                              {0, 32, 160, 281},
                              {160, 32, 2, 281},
                              {162, 32, 180, 281},
                              {342, 32, 2, 281},
                              {344, 32, 245, 281}},
                             {"larger",
                              {800, 500},
                              {0, 0, 800, 32},
                              {0, 468, 800, 32},
                              {0, 32, 160, 436},
                              {160, 32, 2, 436},
                              {162, 32, 180, 436},
                              {342, 32, 2, 436},
                              {344, 32, 456, 436}},
                             {"client_at_its_minimum_is_cut_off",
                              {300, 345},
                              {0, 0, 300, 32},
                              {0, 313, 300, 32},
                              {0, 32, 160, 281},
                              {160, 32, 2, 281},
                              {162, 32, 180, 281},
                              {342, 32, 2, 281},
                              {344, 32, 10, 281}},
                             {"no_height_between_bars",
                              {589, 64},
                              {0, 0, 589, 32},
                              {0, 32, 589, 32},
                              {0, 32, 160, 0},
                              {160, 32, 2, 0},
                              {162, 32, 180, 0},
                              {342, 32, 2, 0},
                              {344, 32, 245, 0}},
                         }),
                         RowName());

// The arrangement as a form file gives it: each panel names its side and
// keeps the size it was drawn with, the children in any order.
TEST(AlignLayoutFromFormTest, ArrangesTheChildrenThatNameASideAsDrawn) {
  QWidget host;
  // A null side leaves the property unset, which is how a child stays out of the arrangement. The
  // host owns each frame made here.
  const auto child = [&host](const char* side, QRect drawn) {
    auto* widget = new QFrame(&host);
    if (side != nullptr) widget->setProperty("align", QString::fromLatin1(side));
    widget->setGeometry(drawn);
    return widget;
  };
  // Created in mixed order on purpose: the left-hand widgets must be sorted by where they were
  // drawn (x 0, 160, 162, 342), not by their order among the children.
  QWidget* splitter2 = child("left", {342, 32, 2, 281});
  QWidget* client = child("client", {344, 32, 245, 281});
  QWidget* middle = child("left", {162, 32, 180, 281});
  QWidget* bottom = child("bottom", {0, 313, 589, 32});
  QWidget* loose = child(nullptr, {5, 6, 7, 8});
  QWidget* left = child("left", {0, 32, 160, 281});
  QWidget* top = child("top", {0, 0, 589, 32});
  QWidget* splitter1 = child("left", {160, 32, 2, 281});

  AlignLayout* layout = AlignLayout::arrangeChildren(&host);
  // Eight children are made, but the loose one names no side and must not be counted.
  EXPECT_EQ(layout->count(), 7);
  // A size other than the drawn one, so the rectangles below can only come from the layout and not
  // from the geometry set above.
  layout->setGeometry(QRect(0, 0, 800, 500));
  EXPECT_EQ(top->geometry(), QRect(0, 0, 800, 32));
  EXPECT_EQ(bottom->geometry(), QRect(0, 468, 800, 32));
  EXPECT_EQ(left->geometry(), QRect(0, 32, 160, 436));
  EXPECT_EQ(splitter1->geometry(), QRect(160, 32, 2, 436));
  EXPECT_EQ(middle->geometry(), QRect(162, 32, 180, 436));
  EXPECT_EQ(splitter2->geometry(), QRect(342, 32, 2, 436));
  EXPECT_EQ(client->geometry(), QRect(344, 32, 456, 436));
  EXPECT_EQ(loose->geometry(), QRect(5, 6, 7, 8)) << "a child naming no side stays put";
}

struct AnchorCase {
  std::string name;
  QSize parent;
  QRect control;
};

class BottomAnchorTest : public ::testing::TestWithParam<AnchorCase> {};

// The folder tree as drawn in its column, one pixel inside the column's edge.
TEST_P(BottomAnchorTest, KeepsHeightAndEdgesAsDrawn) {
  QWidget column;
  column.resize(160, 281);
  // A hidden widget gets its resize events only once shown.
  column.show();
  auto* control = new QFrame(&column);
  // Drawn with 160 - 159 = 1 pixel free on the right and 281 - 280 = 1 below. The expected
  // rectangles keep these gaps, so the geometry is set before the anchor is made.
  control->setGeometry(1, 52, 158, 228);
  new BottomAnchor(control);
  EXPECT_EQ(control->geometry(), QRect(1, 52, 158, 228)) << "as drawn, before any resize";
  column.resize(GetParam().parent);
  EXPECT_EQ(control->geometry(), GetParam().control);
}

// The top is the parent's height less 1 and the control's 228: 436 - 229 = 207, and 136 - 229 =
// -93, where the control runs out at the top but is not squeezed. The width is the parent's less 1
// on each side: 60 - 2 = 58, 300 - 2 = 298.
INSTANTIATE_TEST_SUITE_P(Sizes, BottomAnchorTest,
                         ::testing::ValuesIn(std::vector<AnchorCase>{
                             {"taller", {160, 436}, {1, 207, 158, 228}},
                             {"lower_than_the_control", {160, 136}, {1, -93, 158, 228}},
                             {"narrower", {60, 281}, {1, 52, 58, 228}},
                             {"wider", {300, 281}, {1, 52, 298, 228}},
                         }),
                         RowName());

TEST(AlignLayoutMinimumTest, IsLastColumnEdgeByBarHeights) {
  Window w;
  // The width is where the second splitter ends, 344, without the client's own minimum; the height
  // is the two bars, 32 + 32.
  EXPECT_EQ(w.layout->minimumSize(), QSize(344, 64));
  w.layout->setExtent(w.middle, 0);
  // With the middle column at 0 the edge moves to 160 + 2 + 0 + 2 = 164.
  EXPECT_EQ(w.layout->minimumSize(), QSize(164, 64));
}

TEST(AlignLayoutMinimumTest, ColumnNeverNarrowerThanItsMinimum) {
  Window w;
  w.layout->setExtent(w.left, 20);
  // The request for 20 is raised to the column's minimum of 60, and the splitter follows the width
  // really given.
  EXPECT_EQ(w.left->width(), 60);
  EXPECT_EQ(w.splitter1->x(), 60);
}

TEST(AlignLayoutMinimumTest, SetExtentMovesTheColumnsToItsRight) {
  Window w;
  w.layout->setExtent(w.left, 100);
  EXPECT_EQ(w.layout->extent(w.left), 100);
  EXPECT_EQ(w.splitter1->geometry(), QRect(100, 32, 2, 281));
  EXPECT_EQ(w.middle->geometry(), QRect(102, 32, 180, 281));
  // The client starts at 100 + 2 + 180 + 2 = 284 and gains what the left column gave up: 589 - 284
  // = 305.
  EXPECT_EQ(w.client->geometry(), QRect(284, 32, 305, 281));
}

struct ResolveCase {
  const char* label;
  int splitter;  // 1: the folder column (minimum 60), 2: the file column
  int requested;
  int width;
};

void PrintTo(const ResolveCase& row, std::ostream* out) {
  *out << row.label;
}

// A column and the client share their widths, and 30 must stay for the client: 160 + 245 - 30 =
// 375 at most for the first splitter, 180 + 245 - 30 = 395 for the second. At the low end a
// request of 30 or less closes the file column to 0, while 31 is granted; the folder column has a
// minimum of 60 and stops there instead.
class SplitterResolveTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(SplitterResolveTest, GivesColumnWidth) {
  Window w;
  const Splitter* splitter = GetParam().splitter == 1 ? w.splitter1 : w.splitter2;
  EXPECT_EQ(splitter->resolveWidth(GetParam().requested), GetParam().width);
}

// Folder column 160 wide, file column 180, the settings panel 245.
INSTANTIATE_TEST_SUITE_P(Requests, SplitterResolveTest,
                         ::testing::ValuesIn(std::vector<ResolveCase>{
                             {"folder_ordinary", 1, 200, 200},
                             {"folder_above_minimum", 1, 61, 61},
                             {"folder_at_minimum", 1, 60, 60},
                             {"folder_below_minimum", 1, 45, 60},
                             {"folder_collapse_keeps_minimum", 1, 30, 60},
                             {"folder_to_left_edge", 1, -20, 60},
                             {"folder_widest_leaves_30", 1, 375, 375},
                             {"folder_past_widest", 1, 1000, 375},
                             {"files_just_above_collapse", 2, 31, 31},
                             {"files_collapse_at_30", 2, 30, 0},
                             {"files_collapse_below", 2, 5, 0},
                             {"files_to_left_edge", 2, -40, 0},
                             {"files_widest_leaves_30", 2, 395, 395},
                             {"files_past_widest", 2, 700, 395},
                         }),
                         RowName());

// Mouse events in the splitter's own coordinates for a parent x position.
QPoint At(const Splitter* splitter, int parent_x) {
  // Maps from where the splitter is at the moment of the call, so a position must be worked out
  // anew after the splitter has moved. 100 pixels down is well inside its height of 281.
  return splitter->mapFromParent(QPoint(parent_x, splitter->y() + 100));
}

class SplitterDragTest : public ::testing::Test {
 protected:
  // The host has to be on screen: isVisible() of the drag bar is true only while its parent is
  // shown too.
  void SetUp() override {
    w.host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.host));
  }

  // Presses one pixel inside the splitter, moves, and releases there.
  void Drag(Splitter* splitter, int to_parent_x) {
    // The press is one pixel inside the splitter, so the move and the release add the same pixel.
    // The splitter's left edge then lands on to_parent_x itself, unless the width is limited.
    const int from = splitter->x() + 1;
    QTest::mousePress(splitter, Qt::LeftButton, {}, At(splitter, from));
    QTest::mouseMove(splitter, At(splitter, to_parent_x + 1));
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, At(splitter, to_parent_x + 1));
  }

  Window w;
};

// The dotted bar of a drag, beside the splitter; null before the first drag.
QWidget* DragBarOf(const Splitter* splitter) {
  return splitter->parentWidget()->findChild<QWidget*>(splitter->objectName() + "DragBar",
                                                       Qt::FindDirectChildrenOnly);
}

TEST_F(SplitterDragTest, DottedBarFollowsMouseAndColumnTakesWidthOnRelease) {
  QSignalSpy moved(w.splitter1, &Splitter::moved);
  QTest::mousePress(w.splitter1, Qt::LeftButton, {}, At(w.splitter1, 161));
  QTest::mouseMove(w.splitter1, At(w.splitter1, 251));
  ASSERT_NE(DragBarOf(w.splitter1), nullptr);
  EXPECT_TRUE(DragBarOf(w.splitter1)->isVisible());
  // Pressed at 161 and moved to 251, the mouse went 90 to the right, so the bar stands at 160 + 90
  // = 250.
  EXPECT_EQ(DragBarOf(w.splitter1)->geometry(), QRect(250, 32, 2, 281));
  EXPECT_EQ(w.left->width(), 160);  // nothing moves before the release

  QTest::mouseRelease(w.splitter1, Qt::LeftButton, {}, At(w.splitter1, 251));
  EXPECT_FALSE(DragBarOf(w.splitter1)->isVisible());
  EXPECT_EQ(w.left->width(), 250);
  EXPECT_EQ(w.splitter1->x(), 250);
  EXPECT_EQ(w.middle->geometry(), QRect(252, 32, 180, 281));
  // What is left of 589 after 250 + 2 + 180 + 2 = 434.
  EXPECT_EQ(w.client->width(), 155);
  ASSERT_EQ(moved.count(), 1);
  // The signal carries the column's new width, once per drag and not for each mouse move.
  EXPECT_EQ(moved.first().first().toInt(), 250);
}

TEST_F(SplitterDragTest, DragToLeftEdgeLeavesFolderColumnAtMinimum) {
  Drag(w.splitter1, 0);
  EXPECT_EQ(w.left->width(), 60);
  EXPECT_EQ(w.middle->geometry(), QRect(62, 32, 180, 281));
  EXPECT_EQ(w.client->width(), 345);
}

TEST_F(SplitterDragTest, WidestDragLeavesThirtyForTheRest) {
  // Asks for 580 - 162 = 418, more than the 395 that leaves the client its 30. The client then
  // ends on pixel 588, the last one of the window.
  Drag(w.splitter2, 580);
  EXPECT_EQ(w.middle->width(), 395);
  EXPECT_EQ(w.client->width(), 30);
  EXPECT_EQ(w.client->geometry().right(), 588);
}

TEST_F(SplitterDragTest, CollapsedColumnComesBackOnDoubleClick) {
  // The column starts at 162, so this asks for a width of 20, below the limit of 30, and the
  // column closes.
  Drag(w.splitter2, 162 + 20);
  EXPECT_EQ(w.middle->width(), 0);
  EXPECT_EQ(w.splitter2->x(), 162);  // at the column's left edge, still there to drag

  // The splitter now stands at 162, so 163 is the pixel inside it. The double click must bring
  // back the width from before the collapse, 180.
  QTest::mouseDClick(w.splitter2, Qt::LeftButton, {}, At(w.splitter2, 163));
  EXPECT_EQ(w.middle->width(), 180);
  EXPECT_EQ(w.splitter2->x(), 342);

  Drag(w.splitter2, 162);
  ASSERT_EQ(w.middle->width(), 0);
  Drag(w.splitter2, 262);  // a drag brings it back too
  EXPECT_EQ(w.middle->width(), 100);
}

TEST_F(SplitterDragTest, DoubleClickOnOpenColumnChangesNothing) {
  // The open column's splitter covers 342 and 343, so this hits it; only a closed column reacts to
  // a double click.
  QTest::mouseDClick(w.splitter2, Qt::LeftButton, {}, At(w.splitter2, 343));
  EXPECT_EQ(w.middle->width(), 180);
}

}  // namespace
}  // namespace kestrova::widgets
