// The main window as it opens, and how its layout follows resizing and the splitters.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <string>
#include <vector>

#include "support/row_name.h"
#include "support/window_fixture.h"

namespace kestrova::testing {
namespace {

// Colours the table below expects for bars and captions, compared by exact value.
const QColor kMoneyGreen(192, 220, 192);
const QColor kPurple(128, 0, 128);
const QColor kBlue(0, 0, 255);
const QColor kMaroon(128, 0, 0);
const QColor kBlack(0, 0, 0);

// The text a control shows: caption, title or content.
QString TextOf(const QWidget* control) {
  // Check boxes and radio buttons are covered by the QAbstractButton case. Panels, lists and bars
  // match no case and give a null string, which compares equal to the empty text in their rows.
  if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
  if (auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
  if (auto* group = qobject_cast<const QGroupBox*>(control)) return group->title();
  return {};
}

// Stands for a path that is known only once a test has made its temporary folder, long after this
// table is built. MatchesTheDesign swaps in the real path.
constexpr const char* kTheFolder = "<the working folder>";
constexpr const char* kNoText = "";

// One control as the table expects it. The last three fields have defaults, so a row may end after
// its text when the control is enabled and its colour is of no interest.
struct ControlRow {
  const char* name;
  // Tested with inherits(), so a subclass of the named class passes too.
  const char* kind;
  const char* parent;
  // In the parent's coordinates, not the window's: Edit1 at (94, 6) is measured from the corner of
  // Panel1.
  QRect geometry;  // for labels the size is that of their text
  const char* text;
  bool enabled = true;
  QPalette::ColorRole role = QPalette::NoRole;
  // The default colour is invalid, and that makes the test skip the colour check, so the role is
  // then never used.
  QColor colour = {};
};

// The window at its design size, every control as the window opens.
const std::vector<ControlRow> kControls = {
    {"Splitter1",
     "kestrova::widgets::Splitter",
     "ClientArea",
     {160, 32, 2, 281},
     kNoText,
     true,
     QPalette::Window,
     kMoneyGreen},
    {"Splitter2",
     "kestrova::widgets::Splitter",
     "ClientArea",
     {342, 32, 2, 281},
     kNoText,
     true,
     QPalette::Window,
     kMoneyGreen},
    {"Panel1", "QFrame", "ClientArea", {0, 0, 589, 32}, kNoText},
    {"Label1",
     "QLabel",
     "Panel1",
     {10, 10, 84, 12},
     "当前工作目录：",
     true,
     QPalette::WindowText,
     kPurple},
    {"Edit1", "QLineEdit", "Panel1", {94, 6, 489, 20}, kTheFolder},
    {"Panel2", "QFrame", "ClientArea", {0, 32, 160, 281}, kNoText},
    {"Label2",
     "QLabel",
     "Panel2",
     {10, 12, 96, 12},
     "改变当前工作目录",
     true,
     QPalette::WindowText,
     kBlue},
    {"DriveComboBox1", "kestrova::widgets::DriveComboBox", "Panel2", {10, 28, 142, 18}, kNoText},
    {"DirectoryListBox1",
     "kestrova::widgets::DirectoryListBox",
     "Panel2",
     {1, 52, 158, 228},
     kNoText},
    {"Panel3", "QFrame", "ClientArea", {0, 313, 589, 32}, kNoText},
    {"ProgressBar1", "kestrova::widgets::ProgressBar", "Panel3", {8, 8, 573, 16}, kNoText},
    {"Panel4", "QFrame", "ClientArea", {162, 32, 180, 281}, kNoText},
    {"btnBrowse", "QPushButton", "Panel4", {15, 9, 148, 35}, "刷新当前工作目录"},
    {"FileListBox1", "kestrova::widgets::FileListBox", "Panel4", {1, 51, 178, 229}, kNoText},
    {"Panel5", "QFrame", "ClientArea", {344, 32, 245, 281}, kNoText},
    {"Label3",
     "QLabel",
     "Panel5",
     {10, 12, 180, 12},
     "该工作目录中含（*.）文件：0 个",
     true,
     QPalette::WindowText,
     kBlue},
    {"Label4",
     "QLabel",
     "Panel5",
     {10, 36, 120, 12},
     "待更改文件的扩展名：",
     true,
     QPalette::WindowText,
     kBlack},
    {"TestButton", "QPushButton", "Panel5", {12, 242, 66, 25}, "开始更名", false},
    {"CreateButton", "QPushButton", "Panel5", {89, 242, 66, 25}, "帮\u3000助"},
    {"SelectButton", "QPushButton", "Panel5", {167, 242, 66, 25}, "退\u3000出"},
    {"Edit2", "QLineEdit", "Panel5", {134, 32, 93, 20}, kNoText},
    {"GroupBox2",
     "QGroupBox",
     "Panel5",
     {11, 64, 220, 75},
     "新文件名标示符部分设定",
     true,
     QPalette::WindowText,
     kMaroon},
    {"Label5",
     "QLabel",
     "GroupBox2",
     {20, 24, 48, 12},
     "标示符：",
     true,
     QPalette::WindowText,
     kBlack},
    {"Edit3", "QLineEdit", "GroupBox2", {76, 20, 121, 20}, "aaa-", true, QPalette::Text, kBlack},
    {"RadioButton1",
     "QRadioButton",
     "GroupBox2",
     {20, 48, 80, 17},
     "标示符前置",
     true,
     QPalette::WindowText,
     kBlack},
    {"RadioButton2",
     "QRadioButton",
     "GroupBox2",
     {120, 48, 80, 17},
     "标示符后置",
     true,
     QPalette::WindowText,
     kBlack},
    {"GroupBox3",
     "QGroupBox",
     "Panel5",
     {11, 152, 220, 75},
     "新文件名序号部分设定",
     true,
     QPalette::WindowText,
     kMaroon},
    {"CheckBox1",
     "QCheckBox",
     "GroupBox3",
     {16, 20, 97, 17},
     "设定序号宽度",
     true,
     QPalette::WindowText,
     kBlack},
    {"CheckBox2",
     "QCheckBox",
     "GroupBox3",
     {16, 46, 97, 17},
     "设定起始序号",
     true,
     QPalette::WindowText,
     kBlack},
    {"Edit4", "QLineEdit", "GroupBox3", {124, 20, 80, 20}, "3", false, QPalette::Text, kBlack},
    {"Edit5", "QLineEdit", "GroupBox3", {124, 44, 80, 20}, "0", false, QPalette::Text, kBlack},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ControlRow. A failure then shows the control's name instead of raw bytes.
void PrintTo(const ControlRow& row, std::ostream* out) {
  *out << row.name;
}

class ControlTable : public WindowFixture<::testing::TestWithParam<ControlRow>> {};

TEST_P(ControlTable, MatchesTheDesign) {
  // The file a.txt is there on purpose: Label3 must still report 0 files, because an empty
  // extension does not choose it.
  OpenWindow({"a.txt"});
  const ControlRow& row = GetParam();
  auto* control = Control(row.name);
  // Control only records a failure for an unknown name, so the test has to stop here before using
  // the pointer.
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(control->inherits(row.kind)) << control->metaObject()->className();
  ASSERT_NE(control->parentWidget(), nullptr);
  EXPECT_EQ(control->parentWidget()->objectName(), QString::fromLatin1(row.parent));

  // The height in a label's row is not compared; the size hint decides it. The width is, and it
  // pins the font: the seven characters of Label1 at 12 pixels each make 84.
  if (auto* label = qobject_cast<QLabel*>(control)) {
    // Labels keep their corner and take the size of their text.
    EXPECT_EQ(label->pos(), row.geometry.topLeft());
    EXPECT_EQ(label->size(), label->sizeHint());
    EXPECT_EQ(label->width(), row.geometry.width());
  } else {
    EXPECT_EQ(control->geometry(), row.geometry);
  }

  // Compared by content through string_view, as comparing the two pointers would depend on how the
  // literals are stored.
  const QString text = std::string_view(row.text) == kTheFolder
                           ? QString::fromLocal8Bit(folder_.path())
                           : QString::fromUtf8(row.text);
  EXPECT_EQ(TextOf(control), text);
  EXPECT_EQ(control->isEnabled(), row.enabled);
  if (row.colour.isValid()) {
    // The group is named because a disabled control, such as Edit4, would otherwise answer with
    // its disabled colour.
    EXPECT_EQ(control->palette().color(QPalette::Active, row.role), row.colour);
  }
  EXPECT_EQ(control->font().pixelSize(), 12);
}

INSTANTIATE_TEST_SUITE_P(MainWindow, ControlTable, ::testing::ValuesIn(kControls), RowName());

class OpenedWindow : public WindowFixture<> {};

TEST_F(OpenedWindow, HasItsCaptionFrameAndStartState) {
  OpenWindow();
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Kestrova V1.1"));
  // The design size is the sum of its parts: 160 + 2 + 180 + 2 + 245 = 589 across and 32 + 281 +
  // 32 = 345 down.
  EXPECT_EQ(window_->size(), QSize(589, 345));
  EXPECT_FALSE(window_->windowIcon().isNull());
  EXPECT_EQ(window_->font().pixelSize(), 12);
  EXPECT_TRUE(window_->font().families().contains(QStringLiteral("AR PL UMing CN")));
  const Qt::WindowFlags flags = window_->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(Control<QRadioButton>("RadioButton1")->isChecked());
  EXPECT_FALSE(Control<QRadioButton>("RadioButton2")->isChecked());
  EXPECT_FALSE(Control<QAbstractButton>("CheckBox1")->isChecked());
  EXPECT_FALSE(Control<QAbstractButton>("CheckBox2")->isChecked());
  EXPECT_TRUE(Control<QLineEdit>("Edit1")->isReadOnly());
  auto* bar = Control<QProgressBar>("ProgressBar1");
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 100);
  EXPECT_EQ(bar->value(), 0);
  // The focus starts in the extension box, not in the first control of the tab order.
  EXPECT_EQ(QApplication::focusWidget(), Control("Edit2"));
  for (const char* name : {"Panel1", "Panel2", "Panel3", "Panel4", "Panel5"}) {
    auto* panel = Control<QFrame>(name);
    EXPECT_EQ(panel->frameShape(), QFrame::Panel) << name;
    EXPECT_EQ(panel->frameShadow(), QFrame::Raised) << name;
    EXPECT_EQ(panel->frameWidth(), 1) << name;
  }
  EXPECT_EQ(Control<QLabel>("Label1")->buddy(), Control("Edit1"));
}

TEST_F(OpenedWindow, TabVisitsTheControlsInTheirOrder) {
  OpenWindow();
  Control("Edit1")->setFocus();
  // TestButton, Edit4 and Edit5 are disabled; RadioButton2 is not the checked one.
  const QStringList expected = {"Edit1",        "DriveComboBox1", "DirectoryListBox1", "btnBrowse",
                                "FileListBox1", "CreateButton",   "SelectButton",      "Edit2",
                                "Edit3",        "RadioButton1",   "CheckBox1",         "CheckBox2",
                                "Edit1"};
  // Holds the starting control, so the loop begins at 1 and presses Tab twelve times for thirteen
  // names. The last press must come back to Edit1, which shows that the order is a closed ring.
  QStringList visited = {QApplication::focusWidget()->objectName()};
  for (qsizetype i = 1; i < expected.size(); ++i) {
    // The focus widget is asked for anew each time, since the previous Tab has moved it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited << QApplication::focusWidget()->objectName();
  }
  EXPECT_EQ(visited, expected);
}

TEST_F(OpenedWindow, TheRadioPairIsOneTabStopAtItsCheckedButton) {
  OpenWindow();
  Control<QRadioButton>("RadioButton1")->setFocus();
  // An arrow key inside the pair moves the focus and the check mark together, so the pair's tab
  // stop moves to RadioButton2.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  EXPECT_TRUE(Control<QRadioButton>("RadioButton2")->isChecked());
  EXPECT_EQ(QApplication::focusWidget(), Control("RadioButton2"));

  Control("Edit3")->setFocus();
  // Tab from Edit3 must pass over RadioButton1, although that comes first, because it is no longer
  // checked.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Control("RadioButton2"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Control("CheckBox1"));
  // Two steps back from CheckBox1: the first lands on RadioButton2, the second on Edit3. A second
  // stop in the pair would leave the focus on RadioButton1.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), Control("Edit3"));
}

// What stands where at one window size. Columns stand between the bars; the
// lists keep their heights at the bottom of their columns; the rest keeps its
// design position and size and is cut off.
struct SizeRow {
  const char* name;
  QSize window;
  // Only the controls worth checking at this size, each in its parent's coordinates. An empty list
  // leaves just the scroll bars to be checked.
  std::vector<std::pair<const char*, QRect>> geometries;
  bool horizontal_bar;
  bool vertical_bar;
};

// The columns take the window height less the two 32-pixel panels, and Panel5 takes the width left
// after 344. At 800 by 500 that is 500 - 64 = 436 and 800 - 344 = 456. A list ends one pixel above
// its column's bottom, so the tree starts at 436 - 1 - 228 = 207. At height 200 the column is 136
// high and the same sum gives -93: the list's top is cut off, not its height. Scroll bars appear
// only below 344 across or 64 down.
const std::vector<SizeRow> kSizes = {
    {"Design",
     {589, 345},
     {{"Panel1", {0, 0, 589, 32}},
      {"Panel3", {0, 313, 589, 32}},
      {"Panel5", {344, 32, 245, 281}},
      {"DirectoryListBox1", {1, 52, 158, 228}},
      {"FileListBox1", {1, 51, 178, 229}}},
     false,
     false},
    {"Larger",
     {800, 500},
     {{"Panel1", {0, 0, 800, 32}},
      {"Panel3", {0, 468, 800, 32}},
      {"Panel2", {0, 32, 160, 436}},
      {"Splitter1", {160, 32, 2, 436}},
      {"Panel4", {162, 32, 180, 436}},
      {"Splitter2", {342, 32, 2, 436}},
      {"Panel5", {344, 32, 456, 436}},
      {"DirectoryListBox1", {1, 207, 158, 228}},
      {"FileListBox1", {1, 206, 178, 229}},
      {"Edit1", {94, 6, 489, 20}},
      {"ProgressBar1", {8, 8, 573, 16}},
      {"TestButton", {12, 242, 66, 25}},
      {"GroupBox3", {11, 152, 220, 75}}},
     false,
     false},
    {"Shorter",
     {589, 200},
     {{"Panel2", {0, 32, 160, 136}},
      {"Panel3", {0, 168, 589, 32}},
      {"DirectoryListBox1", {1, -93, 158, 228}},
      {"FileListBox1", {1, -94, 178, 229}},
      {"TestButton", {12, 242, 66, 25}}},
     false,
     false},
    {"NarrowerThanTheColumns",
     {400, 345},
     {{"Panel5", {344, 32, 56, 281}}, {"Edit1", {94, 6, 489, 20}}},
     false,
     false},
    {"SmallestWithoutBars",
     {344, 64},
     {{"Panel2", {0, 32, 160, 0}}, {"Panel5", {344, 32, 10, 0}}},
     false,
     false},
    {"NarrowerThanTheSplitter", {343, 300}, {{"Panel5", {344, 32, 10, 222}}}, true, false},
    {"LowerThanTheBars", {589, 63}, {}, false, true},
    {"Tiny", {200, 50}, {}, true, true},
};

// Needed beside SizeRow for the same reason as the printer for ControlRow: failures name the row.
void PrintTo(const SizeRow& row, std::ostream* out) {
  *out << row.name;
}

class WindowSize : public WindowFixture<::testing::TestWithParam<SizeRow>> {};

TEST_P(WindowSize, KeepsTheArrangement) {
  OpenWindow();
  const SizeRow& row = GetParam();
  window_->resize(row.window);
  // The new geometry is settled by queued events, so reading it straight after the resize could
  // give the old values.
  FinishLayout();
  // The window could refuse a size, for instance through a minimum, and the expected geometries
  // would then mean nothing.
  ASSERT_EQ(window_->size(), row.window);
  for (const auto& [name, geometry] : row.geometries) {
    EXPECT_EQ(Control(name)->geometry(), geometry) << name;
  }
  auto* scroll = Control<QScrollArea>("ScrollBox");
  EXPECT_EQ(scroll->horizontalScrollBar()->isVisible(), row.horizontal_bar);
  EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), row.vertical_bar);
}

INSTANTIATE_TEST_SUITE_P(MainWindow, WindowSize, ::testing::ValuesIn(kSizes), RowName());

class Splitters : public WindowFixture<> {
 protected:
  // Drags a splitter so that its left edge ends at x in the client area.
  void Drag(const char* splitter, int x) {
    QWidget* bar = Control(splitter);
    // A point inside a bar that is 2 pixels wide and, at the design size, 281 high.
    const QPoint grip(1, 100);
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    // The pointer must end one pixel right of x, as it holds the bar one pixel from its left edge.
    // To bring Splitter2 from 342 to 192, the parent position 193 becomes 193 - 342 = -149 in the
    // bar's own coordinates; the height stays at 100.
    const QPoint target = bar->mapFromParent(QPoint(x + grip.x(), bar->y() + grip.y()));
    QTest::mouseMove(bar, target);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, target);
    FinishLayout();
  }
  int Width(const char* name) { return Control(name)->width(); }
  int Left(const char* name) { return Control(name)->x(); }
};

TEST_F(Splitters, TheTreeColumnStopsAtSixtyAndTheOthersMove) {
  OpenWindow();
  // Asks for a width of 0 and gets 60. The file column keeps its 180 and moves to 60 + 2 = 62, the
  // settings start at 62 + 180 + 2 = 244 and gain the freed space, 589 - 244 = 345. The tree list
  // stays one pixel inside its panel on both sides, hence 58.
  Drag("Splitter1", 0);
  EXPECT_EQ(Width("Panel2"), 60);
  EXPECT_EQ(Left("Splitter1"), 60);
  EXPECT_EQ(Width("Panel4"), 180);
  EXPECT_EQ(Left("Panel4"), 62);
  EXPECT_EQ(Left("Panel5"), 244);
  EXPECT_EQ(Width("Panel5"), 345);
  EXPECT_EQ(Control("DirectoryListBox1")->geometry(), QRect(1, 52, 58, 228));
}

TEST_F(Splitters, TheWidestDragLeavesThirtyForTheSettings) {
  OpenWindow();
  // Far beyond what fits, so the limit decides. The tree gets all the settings give up, 160 + 245
  // - 30 = 375, and 375 + 2 + 180 + 2 + 30 is again 589.
  Drag("Splitter1", 580);
  EXPECT_EQ(Width("Panel5"), 30);
  EXPECT_EQ(Width("Panel2"), 160 + 245 - 30);
}

TEST_F(Splitters, TheFileColumnCollapsesAndComesBack) {
  OpenWindow();
  // The file column starts at 162, so this asks for a width of exactly 30, which closes the column
  // instead of stopping at a minimum. The bar then stands at 162 and the settings take 589 - 164 =
  // 425.
  Drag("Splitter2", 162 + 30);
  EXPECT_EQ(Width("Panel4"), 0);
  EXPECT_EQ(Left("Splitter2"), 162);
  EXPECT_EQ(Left("Panel5"), 164);
  EXPECT_EQ(Width("Panel5"), 425);

  // A double click on the bar brings back the width from before the collapse, 180, and the list
  // inside regains its full geometry.
  QTest::mouseDClick(Control("Splitter2"), Qt::LeftButton, {}, QPoint(1, 100));
  FinishLayout();
  EXPECT_EQ(Width("Panel4"), 180);
  EXPECT_EQ(Left("Panel5"), 344);
  EXPECT_EQ(Control("FileListBox1")->geometry(), QRect(1, 51, 178, 229));
}

TEST_F(Splitters, ADragJustWiderThanThirtyKeepsTheColumn) {
  OpenWindow();
  // One pixel more than the collapsing drag in the test above. The two together fix the boundary:
  // 30 closes the column, 31 is kept as it is.
  Drag("Splitter2", 162 + 31);
  EXPECT_EQ(Width("Panel4"), 31);
  EXPECT_EQ(Left("Panel5"), 162 + 31 + 2);
}

}  // namespace
}  // namespace kestrova::testing
