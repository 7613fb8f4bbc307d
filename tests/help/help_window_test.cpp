/*
 * Builds the help window TForm2 under a plain parent widget and checks its layout, pictures, text,
 * focus, modality and ways of closing. The HelpWindow fixture leaves the window hidden: tests of
 * its fixed properties read it as built, while those that need focus, keys, modality or laid-out
 * text call openHelp() first. Controls are found by object name, so those names are part of what
 * the tests hold fixed. Clicks on the address end in a UrlCatcher, which records them so that a
 * test can count them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QUrl>
#include <QWindow>
#include <memory>
#include <string>
#include <vector>

#include "Help.h"
#include "support/application_look.h"
#include "support/row_name.h"

namespace {

using kestrova::testing::FixedApplicationLook;
using kestrova::testing::RowName;

// Receives the addresses that the help window asks the desktop to open, in place
// of a browser.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  // Qt calls the handler by its name, so open has to stay a slot that takes one QUrl. Both schemes
  // are taken, so the catcher works whichever of them the home page uses.
  UrlCatcher() {
    for (const char* scheme : {"http", "https"})
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
  }
  // The handlers are registered for the whole process, so they are given back here and do not
  // reach into later tests.
  ~UrlCatcher() override {
    for (const char* scheme : {"http", "https"})
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  }
  // Keeps each address in order of arrival, so a test can tell one opening from two.
  std::vector<QUrl> opened;

 public slots:
  void open(const QUrl& url) { opened.push_back(url); }
};

// A stand-in main window and the help window that belongs to it.
class HelpWindow : public ::testing::Test {
 protected:
  HelpWindow() : main(std::make_unique<QWidget>()) {
    main->setGeometry(40, 40, 300, 200);
    // The parent owns the help window and deletes it, so the fixture must not. The window is not
    // shown here.
    help = new TForm2(main.get());
  }

  // findChild matches both the name and the type T, so a control of another class comes back as
  // null too. EXPECT_NE notes the failure but does not stop the test, and the null is still
  // returned; tests that go on to use the pointer can stop with an ASSERT_NE of their own.
  template <typename T>
  T* control(const char* name) {
    T* found = help->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  // The main window's help button: show the help window, modal to it.
  void openHelp() {
    // A failed ASSERT in here leaves only this helper: the calling test runs on with the failure
    // recorded. Calling it again after the window was closed is fine, as HelpClose does.
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    help->show();
    help->activateWindow();
    // A window modal to the active one counts as active before it has the
    // focus; wait for the focus itself.
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return QGuiApplication::focusWindow() == help->windowHandle(); }));
  }

  // Declared first, so it is set up before the widgets are built and goes only after they are
  // gone, since members are destroyed in reverse order.
  FixedApplicationLook look;
  std::unique_ptr<QWidget> main;
  // Does not own the window. It turns null by itself when the window is deleted, which lets tests
  // see whether closing or deleting the parent destroyed it.
  QPointer<TForm2> help;
};

TEST_F(HelpWindow, IsAFixedSizeWindowCaptionedInChinese) {
  EXPECT_EQ(help->windowTitle(), QStringLiteral("帮助说明"));
  // A widget with a parent normally lies inside it; this holds only when the window flag is set as
  // well.
  EXPECT_TRUE(help->isWindow());
  EXPECT_FALSE(help->isVisible());
  EXPECT_EQ(help->pos(), QPoint(260, 124));
  EXPECT_EQ(help->size(), QSize(443, 327));
  // Equal minimum and maximum sizes are what keep the user from resizing the window.
  EXPECT_EQ(help->minimumSize(), QSize(443, 327));
  EXPECT_EQ(help->maximumSize(), QSize(443, 327));
}

TEST_F(HelpWindow, TitleBarHasOnlyTheCloseButtonAndTheSystemMenu) {
  // Tested hint by hint, because the flags also carry the window type, which a comparison of the
  // whole value would have to include.
  const Qt::WindowFlags flags = help->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
}

struct FixedControl {
  const char* name;
  const char* className;
  QRect geometry;
  // gtest finds this by the argument's type and prints the name; without it a failing row would be
  // shown as raw bytes.
  friend void PrintTo(const FixedControl& row, std::ostream* out) { *out << row.name; }
};

class HelpFixedControl : public HelpWindow, public ::testing::WithParamInterface<FixedControl> {};

TEST_P(HelpFixedControl, HasItsKindPositionAndSize) {
  const FixedControl& row = GetParam();
  // Looked up as a plain QWidget, so a control of the wrong class is still found and the check
  // below can report its real class.
  QWidget* widget = control<QWidget>(row.name);
  ASSERT_NE(widget, nullptr);
  EXPECT_TRUE(widget->inherits(row.className)) << widget->metaObject()->className();
  // Geometry is relative to the parent, so the row's numbers are window coordinates only while the
  // window itself is the direct parent.
  EXPECT_EQ(widget->parentWidget(), help.data());
  EXPECT_EQ(widget->geometry(), row.geometry);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, HelpFixedControl,
    ::testing::Values(FixedControl{"Memo1", "QPlainTextEdit", {0, 0, 443, 241}},
                      FixedControl{"Image1", "QLabel", {16, 248, 41, 37}},
                      FixedControl{"Image2", "QLabel", {62, 296, 305, 21}},
                      FixedControl{"Button1", "QPushButton", {376, 252, 51, 25}}),
    RowName());

struct LabelRow {
  const char* name;
  QString text;
  QPoint topLeft;
  QColor colour;
  int pixelSize;
  bool bold;
  friend void PrintTo(const LabelRow& row, std::ostream* out) { *out << row.name; }
};

class HelpLabel : public HelpWindow, public ::testing::WithParamInterface<LabelRow> {};

TEST_P(HelpLabel, ShowsItsTextInItsColourSizedToTheText) {
  const LabelRow& row = GetParam();
  auto* label = control<QLabel>(row.name);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), row.text);
  EXPECT_EQ(label->pos(), row.topLeft);
  // The size depends on the font that the machine provides, so it is compared with the label's own
  // hint, and the row has no size column.
  EXPECT_EQ(label->size(), label->sizeHint());
  EXPECT_EQ(label->palette().color(QPalette::WindowText), row.colour);
  EXPECT_EQ(label->font().pixelSize(), row.pixelSize);
  EXPECT_EQ(label->font().bold(), row.bold);
  EXPECT_FALSE(label->font().underline());
  // Keeps the labels out of the Tab order, which is to hold only the text and the button.
  EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, HelpLabel,
    ::testing::Values(
        LabelRow{"Label1", QStringLiteral("Kestrova V1.1"), {64, 252}, QColor(128, 0, 0), 14, true},
        LabelRow{"Label2", QStringLiteral("免费软件"), {232, 255}, QColor(0, 128, 0), 12, false},
        LabelRow{
            "Label3", QStringLiteral(KESTROVA_HOMEPAGE), {64, 276}, QColor(0, 0, 255), 12, false}),
    RowName());

TEST_F(HelpWindow, Label3ShowsAHandPointer) {
  EXPECT_EQ(control<QLabel>("Label3")->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(HelpWindow, MemoIsAReadOnlyWrappingMoneyGreenBoxWithoutScrollBars) {
  auto* memo = control<QPlainTextEdit>("Memo1");
  ASSERT_NE(memo, nullptr);
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  // With both bars off, nothing would show that text runs past the box. The bounds on the font
  // size and the check for wrapped lines matter for that reason.
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_TRUE(memo->tabChangesFocus());
  EXPECT_EQ(memo->palette().color(QPalette::Base), QColor(192, 220, 192));
  // 14 pixels; a pixel or so less where the face's lines are taller than its
  // size, so that every line shows (measured on a real display by the lanes).
  EXPECT_LE(memo->font().pixelSize(), 14);
  EXPECT_GE(memo->font().pixelSize(), 10);
#ifndef _WIN32
  // Here no shrinking is accepted: the range above narrows to exactly 14.
  EXPECT_EQ(memo->font().pixelSize(), 14);
#endif
}

TEST_F(HelpWindow, FontsAreTheSongFaceOfTheInstalledSet) {
  const QStringList songFaces{QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN"),
                              QStringLiteral("Noto Serif CJK SC")};
  EXPECT_EQ(help->font().pixelSize(), 12);
  for (QWidget* widget : {static_cast<QWidget*>(help.data()), control<QWidget>("Memo1"),
                          control<QWidget>("Label1")}) {
    EXPECT_EQ(widget->font().families(), songFaces) << widget->objectName().toStdString();
    // families() is only the list asked for, while QFontInfo tells which face the system really
    // took. On a machine with none of the three installed another face is substituted, and the
    // test fails here.
    EXPECT_TRUE(songFaces.contains(QFontInfo(widget->font()).family()))
        << QFontInfo(widget->font()).family().toStdString();
  }
}

// The pictures are compiled in: a 32 × 32 palette icon of at most 256 colours and
// a 298 × 17 banner in 24-bit colour.
TEST_F(HelpWindow, ShowsTheProgramIconAtItsOwnSize) {
  const QImage icon(QStringLiteral(":/res/kestrova.png"));
  EXPECT_EQ(icon.size(), QSize(32, 32));
  EXPECT_EQ(icon.format(), QImage::Format_Indexed8);
  EXPECT_LE(icon.colorCount(), 256);
  auto* image1 = control<QLabel>("Image1");
  ASSERT_NE(image1, nullptr);
  // QImage's comparison takes the format into account, so both sides are brought to ARGB32 first
  // and only the pixels decide.
  EXPECT_EQ(image1->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
            icon.convertToFormat(QImage::Format_ARGB32));
  // The label is 41 by 37 and the icon 32 by 32, so the alignment decides where the spare pixels
  // go.
  EXPECT_EQ(image1->alignment(), Qt::AlignLeft | Qt::AlignTop);
}

TEST_F(HelpWindow, BannerIsA24BitPictureWhoseBackgroundShowsThrough) {
  // Read as raw bytes, because a decoded image no longer tells how many bits a pixel had in the
  // file.
  QFile file(QStringLiteral(":/res/banner.png"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray png = file.readAll();
  // IHDR: bit depth 8 and colour type 2 (RGB, no alpha) make 24 bits a pixel.
  ASSERT_GT(png.size(), 26);
  // The signature takes 8 bytes, the chunk's length and type 4 each, width and height 4 each: 24
  // bytes in all, so the bit depth is at offset 24 and the colour type at 25.
  EXPECT_EQ(png.at(24), 8);
  EXPECT_EQ(png.at(25), 2);

  const QImage banner = QImage::fromData(png);
  ASSERT_EQ(banner.size(), QSize(298, 17));
  // With 17 rows, y = 16 is the last one, so this is the bottom-left pixel, whose colour
  // WithBackgroundTransparent takes as the background. The size check above makes the coordinate
  // valid.
  const QRgb background = banner.pixel(0, 16);
  auto* image2 = control<QLabel>("Image2");
  ASSERT_NE(image2, nullptr);
  EXPECT_EQ(image2->alignment(), Qt::AlignLeft | Qt::AlignTop);
  const QImage shown = image2->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  // The loops use the banner's coordinates in both pictures, so the sizes have to agree before any
  // pixel is read.
  ASSERT_EQ(shown.size(), banner.size());
  int opaque = 0;
  for (int y = 0; y < banner.height(); ++y) {
    for (int x = 0; x < banner.width(); ++x) {
      const QRgb original = banner.pixel(x, y);
      if (original == background) {
        // An ASSERT, so the first wrong pixel ends the test instead of up to 5066 of them being
        // reported.
        ASSERT_EQ(qAlpha(shown.pixel(x, y)), 0) << x << "," << y;
      } else {
        // Setting the top byte asks for full opacity, so the colour must be unchanged and the
        // pixel not even partly transparent.
        ASSERT_EQ(shown.pixel(x, y), original | 0xff000000u) << x << "," << y;
        ++opaque;
      }
    }
  }
  // A banner of nothing but background would pass the whole loop; the count rules that out.
  EXPECT_GT(opaque, 100) << "the banner carries a credits line";
}

// The colour decides, not the position: (2, 0) does not touch the corner pixel and still turns
// transparent, while (1, 0), with red 254 instead of 255, is no exact match and stays. qRgb sets
// alpha to 255, so the last two checks also demand full opacity.
TEST(BackgroundTransparency, TakesTheColourOfTheBottomLeftPixel) {
  QImage picture(3, 2, QImage::Format_RGB32);
  picture.fill(Qt::white);
  picture.setPixel(0, 1, qRgb(255, 0, 0));  // bottom-left
  picture.setPixel(2, 0, qRgb(255, 0, 0));
  picture.setPixel(1, 0, qRgb(254, 0, 0));
  const QImage result = WithBackgroundTransparent(picture);
  EXPECT_EQ(qAlpha(result.pixel(0, 1)), 0);
  EXPECT_EQ(qAlpha(result.pixel(2, 0)), 0);
  EXPECT_EQ(result.pixel(1, 0), qRgb(254, 0, 0));
  EXPECT_EQ(result.pixel(0, 0), qRgb(255, 255, 255));
}

struct UsageLine {
  int number;  // from 1
  const char* name;
  std::string text;
  friend void PrintTo(const UsageLine& row, std::ostream* out) { *out << row.name; }
};

class HelpUsageText : public HelpWindow, public ::testing::WithParamInterface<UsageLine> {};

// Written with escapes where a character is easy to mistake: U+3000 is the
// full-width space, U+FF10 and U+FF13 the full-width digits 0 and 3, U+FF0E the
// full-width full stop.
const std::vector<UsageLine> kUsageLines{
    {1, "line01_empty", ""},
    {2, "line02_title", "    《Kestrova》V1.1 使用说明 "},
    {3, "line03_empty", ""},
    {4, "line04_purpose", "    软件用途：对批量同一类型的文件，进行有规律的编号命名。"},
    {5, "line05_method", "    使用方法：将要重新命名的同一类型批量文件（如，*.txt）放到"},
    {6, "line06", "一个子目录中，然后启动该软件，将这一子目录设置为当前工作目录；"},
    {7, "line07", "在“待更名文件的扩展名：”右边的文本框中输入这一类型文件扩展名"},
    {8, "line08_ascii_space_before_semicolon",
     "，如，txt ；在“标识符：”右边的文本框中输入新文件名的标识符部"},
    {9, "line09", "分，该标识符可选择在文件名中前置或后置。"},
    {10, "line10_fullwidth_indent",
     "\u3000\u3000如，标识符输入“A-”，前置；接下来可定义新文件名序号部分，"},
    {11, "line11_fullwidth_digits_and_stop",
     "默认宽度是\uff13，起始序号是\uff10\uff0e若要改变序号定义，如改变起始序号，"},
    {12, "line12", "可先点一下“规定起始序号：”之前的复选框使之打钩，然后便可定义"},
    {13, "line13_fullwidth_stop",
     "起始序号\uff0e定义完后，点“开始更名”按钮，该软件开始更名，若按以"},
    {14, "line14", "上对新文件名的定义，更名结果应为："},
    {15, "line15_example", "A-000.txt,A-001.txt,A-002.txt,A-003.txt,......"},
    {16, "line16_fullwidth_indent", "\u3000\u3000本软件为绿色软件，无需安装，可在任意位置运行。"},
    {17, "line17_date", std::string(39, ' ') + "2003-3-29" + std::string(3, ' ')},
};

TEST_P(HelpUsageText, LineReadsExactly) {
  auto* memo = control<QPlainTextEdit>("Memo1");
  ASSERT_NE(memo, nullptr);
  // Rows count from 1 and blocks from 0, so row 17 is block 16. A text with too few lines gives an
  // invalid block and stops at the check below.
  const QTextBlock block = memo->document()->findBlockByNumber(GetParam().number - 1);
  ASSERT_TRUE(block.isValid());
  // toStdString gives UTF-8, so the comparison is byte for byte, and spaces at the ends count: the
  // title line ends in one, the date line in three.
  EXPECT_EQ(block.text().toStdString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Memo1, HelpUsageText, ::testing::ValuesIn(kUsageLines), RowName());

TEST_F(HelpWindow, UsageTextHasSeventeenLinesAndNothingMore) {
  auto* memo = control<QPlainTextEdit>("Memo1");
  ASSERT_NE(memo, nullptr);
  // The tests of single lines would not notice text after the last one. Even a newline at the end
  // would add an empty block and make 18.
  EXPECT_EQ(memo->document()->blockCount(), 17);
}

// The margins are narrow enough that no line of the text wraps in the box.
TEST_F(HelpWindow, EveryLineOfTheTextFitsTheWidthOfTheBox) {
  // The lines are broken to the width of the box, so the window is shown before they are counted.
  // A block that has not been laid out has 0 lines and would fail the check as well.
  openHelp();
  auto* memo = control<QPlainTextEdit>("Memo1");
  ASSERT_NE(memo, nullptr);
  for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next())
    EXPECT_EQ(block.layout()->lineCount(), 1) << "line " << block.blockNumber() + 1;
}

TEST_F(HelpWindow, MemoHasTheFocusWhenFirstShown) {
  openHelp();
  EXPECT_EQ(QApplication::focusWidget(), control<QWidget>("Memo1"));
}

TEST_F(HelpWindow, TabMovesBetweenTheTextAndTheButton) {
  openHelp();
  auto* memo = control<QPlainTextEdit>("Memo1");
  auto* button = control<QPushButton>("Button1");
  QTest::keyClick(memo, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), button);
  // Only the text and the button take part in the Tab order, so the second Tab wraps round to the
  // text.
  QTest::keyClick(button, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), memo);
  EXPECT_EQ(memo->document()->blockCount(), 17) << "a Tab must not be typed into the text";
}

// The key is sent to the control named by focus, and closes tells whether the window is to be
// hidden afterwards.
struct KeyRow {
  const char* name;
  const char* focus;
  Qt::Key key;
  bool closes;
  friend void PrintTo(const KeyRow& row, std::ostream* out) { *out << row.name; }
};

class HelpKey : public HelpWindow, public ::testing::WithParamInterface<KeyRow> {};

// Only Enter on the focused OK button closes the window; Esc never does.
TEST_P(HelpKey, ClosesOnlyByEnterOnTheButton) {
  const KeyRow& row = GetParam();
  openHelp();
  auto* memo = control<QPlainTextEdit>("Memo1");
  // Taken before the key is sent, so that an Enter which got into the text as a new line would be
  // noticed.
  const QString text = memo->toPlainText();
  QWidget* target = control<QWidget>(row.focus);
  target->setFocus();
  QTest::keyClick(target, row.key);
  EXPECT_EQ(help->isVisible(), !row.closes);
  EXPECT_EQ(QApplication::activeModalWidget() == help, !row.closes);
  EXPECT_EQ(memo->toPlainText(), text);
}

// By default a QDialog closes on Esc, and Enter can press its default button from another control;
// the rows with false hold both off.
INSTANTIATE_TEST_SUITE_P(Keys, HelpKey,
                         ::testing::Values(KeyRow{"EnterInText", "Memo1", Qt::Key_Return, false},
                                           KeyRow{"KeypadEnterInText", "Memo1", Qt::Key_Enter,
                                                  false},
                                           KeyRow{"EscInText", "Memo1", Qt::Key_Escape, false},
                                           KeyRow{"EnterOnButton", "Button1", Qt::Key_Return, true},
                                           KeyRow{"EscOnButton", "Button1", Qt::Key_Escape, false}),
                         RowName());

// Modal to the main window, which keeps its look (nothing is drawn greyed).
TEST_F(HelpWindow, IsModalToTheMainWindowAndStaysUsable) {
  openHelp();
  EXPECT_EQ(help->windowModality(), Qt::WindowModal);
  // Window modality blocks a window's own parents, so it reaches the main window only through this
  // link. The window handles exist only once the windows have been shown.
  EXPECT_EQ(help->windowHandle()->transientParent(), main->windowHandle());
  EXPECT_EQ(QApplication::activeModalWidget(), help.data());
  EXPECT_TRUE(main->isEnabled());
  EXPECT_TRUE(help->isEnabled());
  EXPECT_TRUE(control<QWidget>("Button1")->isEnabled());
}

struct CloseRow {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything and get the
  // window as an argument.
  void (*close)(TForm2&);
  friend void PrintTo(const CloseRow& row, std::ostream* out) { *out << row.name; }
};

class HelpClose : public HelpWindow, public ::testing::WithParamInterface<CloseRow> {};

TEST_P(HelpClose, HidesAndGivesTheMainWindowBackInFront) {
  openHelp();
  GetParam().close(*help);
  ASSERT_FALSE(help.isNull()) << "closing only hides the help window";
  EXPECT_FALSE(help->isVisible());
  // The modal block has to end along with the window, or the main window would stay visible but
  // take no input.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // The test does not activate the main window itself; it has to come back to the front because
  // the help window was hidden.
  EXPECT_TRUE(QTest::qWaitForWindowActive(main.get()));
  // It opens again as often as asked.
  openHelp();
  EXPECT_TRUE(help->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, HelpClose,
    ::testing::Values(CloseRow{"OkButton",
                               [](TForm2& form) {
                                 QTest::mouseClick(form.findChild<QPushButton*>("Button1"),
                                                   Qt::LeftButton);
                               }},
                      CloseRow{"OkButtonBySpace",
                               [](TForm2& form) {
                                 auto* button = form.findChild<QPushButton*>("Button1");
                                 // The text has the focus when the window opens, so the button is
                                 // given it before Space is pressed.
                                 button->setFocus();
                                 QTest::keyClick(button, Qt::Key_Space);
                               }},
                      CloseRow{"TitleBarCloseButton", [](TForm2& form) { form.close(); }}),
    RowName());

TEST_F(HelpWindow, ClickOnTheAddressAsksTheDesktopToOpenIt) {
  UrlCatcher catcher;
  openHelp();
  auto* label = control<QLabel>("Label3");
  // The right button comes first, while the list is still empty, so anything it opened would be
  // seen on its own.
  QTest::mouseClick(label, Qt::RightButton);
  EXPECT_TRUE(catcher.opened.empty()) << "only the left button opens the address";
  QTest::mouseClick(label, Qt::LeftButton);
  // Exactly one: opening the address on both press and release would make two.
  ASSERT_EQ(catcher.opened.size(), 1u);
  EXPECT_EQ(catcher.opened.front(), QUrl(QStringLiteral(KESTROVA_HOMEPAGE)));
  EXPECT_TRUE(help->isVisible());
}

TEST_F(HelpWindow, GoesWithTheMainWindow) {
  // Makes sure that the pointer was set to begin with, so the null below can only come from
  // deleting the parent.
  ASSERT_FALSE(help.isNull());
  main.reset();
  EXPECT_TRUE(help.isNull());
}

}  // namespace

#include "help_window_test.moc"
