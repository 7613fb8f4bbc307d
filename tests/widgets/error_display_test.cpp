// The default display of an error that left a handler, and the guard around handlers.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/integer_text.h"
#include "engine/rename_run.h"
#include "support/application_look.h"
#include "support/dialog_answer.h"
#include "support/qt_printers.h"
#include "support/row_name.h"
#include "widgets/ErrorDisplay.h"

namespace kestrova::widgets {
namespace {

using testing::FixedApplicationLook;
using testing::RowName;
using testing::ScopedDialogAnswer;

struct EndingRow {
  const char* name;
  const char* message;
  const char* shown;
};

// A full stop is added only when the last character sorts after ".".
const std::vector<EndingRow> kEndings = {
    {"Letter", "'abc' is not a valid integer value", "'abc' is not a valid integer value."},
    {"Digit", "code 7", "code 7."},
    {"Quote", "'abc'", "'abc'"},
    {"FullStop", "done.", "done."},
    {"Exclamation", "stop!", "stop!"},
    {"Space", "trailing ", "trailing "},
    {"Comma", "a,", "a,"},
    {"ChineseCharacter", "失败", "失败."},
    {"Empty", "", ""},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EndingRow.
void PrintTo(const EndingRow& row, std::ostream* out) {
  *out << row.name;
}

class HandlerErrorEnding : public ::testing::TestWithParam<EndingRow> {};

// By character code "." is 0x2E: "7" (0x37) and letters lie above it and gain a full stop, while
// "," (0x2C), "'" (0x27), "!" (0x21) and the space (0x20) lie below and do not. A message ending
// in "." stays as it is, and an empty one has no last character to judge.
TEST_P(HandlerErrorEnding, AddsAFullStopOnlyAfterCharactersSortingAfterIt) {
  EXPECT_EQ(HandlerErrorText(QString::fromUtf8(GetParam().message)),
            QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Endings, HandlerErrorEnding, ::testing::ValuesIn(kEndings), RowName());

// What one answered box showed.
struct Shown {
  QString title;
  QString text;
  QMessageBox::Icon icon;
  QStringList buttons;
  Qt::TextFormat format;
  bool button_pictures = false;
  QString details;
  int width = 0;  // the box's, frame included
};

// Some desktops' styles put a picture on each standard dialog button.
class PicturedButtonsStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

class Boxes : public ::testing::Test {
 protected:
  FixedApplicationLook look_;
  std::optional<ScopedDialogAnswer> answer_;  // every box answered by the test
  void SetUp() override {
    answer_.emplace([this](QMessageBox& box) {
      QStringList buttons;
      bool pictures = false;
      for (QAbstractButton* button : box.buttons()) {
        buttons << button->text();
        pictures = pictures || !button->icon().isNull();
      }
      box.adjustSize();
      shown_.push_back({box.windowTitle(), box.text(), box.icon(), buttons, box.textFormat(),
                        pictures, box.detailedText(), box.frameGeometry().width()});
      escape_is_default_ = box.escapeButton() != nullptr &&
                           box.escapeButton() == static_cast<QAbstractButton*>(box.defaultButton());
      return QMessageBox::Ok;
    });
  }

  std::vector<Shown> shown_;
  bool escape_is_default_ = false;
};

TEST_F(Boxes, AConversionErrorLeavingAHandlerIsShownAndTheCallerGoesOn) {
  // ParseInteger throws, and Guarded must stop the exception after showing it; the shown text is
  // the message with the full stop added.
  EXPECT_NO_THROW(Guarded([] { engine::ParseInteger("abc"); }));
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].title, QStringLiteral("Kestrova"));
  EXPECT_EQ(shown_[0].text, QStringLiteral("'abc' is not a valid integer value."));
  EXPECT_EQ(shown_[0].icon, QMessageBox::Critical);
  EXPECT_EQ(shown_[0].buttons.size(), 1);
}

// A pasted NUL once cut the shown message short at the NUL.
TEST_F(Boxes, AConversionErrorShowsTheWholeTextPastANul) {
  // The explicit length 3 keeps the NUL and the x; without it the string would end after "3".
  Guarded([] { engine::ParseInteger(std::string("3\0x", 3)); });
  ASSERT_EQ(shown_.size(), 1u);
  // The 35 bytes are 5 for the quoted input, its NUL included, and 30 for the rest with its full
  // stop.
  EXPECT_EQ(shown_[0].text, QString::fromUtf8("'3\0x' is not a valid integer value.", 35));
}

// Names and typed texts in a box are the user's; markup in them once showed as markup.
TEST_F(Boxes, BothBoxesShowTheirTextAsPlainText) {
  // Qt's default AutoText would take such tags for markup, so the format must be set to plain text
  // on both paths.
  Guarded([] { engine::ParseInteger("<b>1</b>"); });
  ShowErrorDialog(QStringLiteral("有 1 个文件未能更名 !\n<i>a</i>.txt → aaa-000.txt：文件不存在"));
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[0].format, Qt::PlainText);
  EXPECT_EQ(shown_[1].format, Qt::PlainText);
}

TEST_F(Boxes, AHandlerThatSucceedsShowsNothing) {
  int runs = 0;
  Guarded([&] { ++runs; });
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(shown_.empty());
}

TEST_F(Boxes, TheErrorDialogHasOneOkThatEnterAndEscBothPress) {
  ShowErrorDialog(QStringLiteral("有重名错误 ! 不能更名 ! 请更改文件名标识符 ！"));
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].title, QStringLiteral("Error"));
  EXPECT_EQ(shown_[0].icon, QMessageBox::Critical);
  EXPECT_EQ(shown_[0].buttons, QStringList{QStringLiteral("OK")});
  EXPECT_TRUE(escape_is_default_);
}

TEST_F(Boxes, ButtonsShowTheirTextAloneWhateverTheStyle) {
  // The application takes ownership of the style. It asks for pictures on dialog buttons, so both
  // boxes must override it to show none.
  QApplication::setStyle(new PicturedButtonsStyle);
  Guarded([] { engine::ParseInteger("abc"); });
  ShowErrorDialog(QStringLiteral("有重名错误 ! 不能更名 ! 请更改文件名标识符 ！"));
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_FALSE(shown_[0].button_pictures);
  EXPECT_FALSE(shown_[1].button_pictures);
}

// Lines of a message once touched in the Song face, whose strikes have no
// leading: the box's text keeps a gap between its lines, and shows exactly
// what was written.
struct SpacingRow {
  const char* name;
  const char* text;
};
const std::vector<SpacingRow> kSpacedTexts = {
    {"TwoLines", "新文件名不能以 “.” 或空格结尾 !\n请更改扩展名 ！"},
    {"MarkupInANameStaysText",
     "有 1 个文件未能更名 !\n<i>a</i>&amp;.txt → aaa-000.txt：文件不存在"},
    {"SpacesKept", "  two leading,  two inside and one trailing \n\nafter an empty line"},
};

class SpacedLinesTest : public ::testing::TestWithParam<SpacingRow> {};

TEST_P(SpacedLinesTest, ShowsTheTextExactlyWithRoomBetweenItsLines) {
  const QString text = QString::fromUtf8(GetParam().text);
  QTextDocument shown;
  shown.setHtml(SpacedLines(text));
  EXPECT_EQ(shown.toPlainText(), text);

  QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text);
  box.setTextFormat(Qt::PlainText);
  KeepLineSpacing(box);
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->textFormat(), Qt::RichText);
  // Laid out unwrapped, each line takes more than the face's own line.
  label->setWordWrap(false);
  const qsizetype lines = text.count(QLatin1Char('\n')) + 1;
  EXPECT_GE(label->sizeHint().height(),
            int(double(lines) * QFontMetrics(label->font()).lineSpacing() * 1.2));
}

INSTANTIATE_TEST_SUITE_P(Texts, SpacedLinesTest, ::testing::ValuesIn(kSpacedTexts), RowName());

// A report naming a file of 255 characters was wider than a 1024-pixel screen.
TEST_F(Boxes, AReportIsNeverWiderThanTheScreenAndKeepsItsWholeTextInTheDetails) {
  const QString long_name = QString(250, QLatin1Char('a')) + QStringLiteral(".txt");
  const QString text =
      QStringLiteral("有 2 个文件未能更名 !\n") + long_name +
      QStringLiteral(" → aaa-000.txt：文件名太长\nb.txt → aaa-001.txt：文件不存在");

  ShowErrorDialog(text);

  ASSERT_EQ(shown_.size(), 1u);
  const QStringList lines = shown_[0].text.split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], QStringLiteral("有 2 个文件未能更名 !"));
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("aaaa")));
  EXPECT_TRUE(lines[1].contains(QChar(0x2026)));
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral("文件名太长")));
  EXPECT_EQ(lines[2], QStringLiteral("b.txt → aaa-001.txt：文件不存在"));
  EXPECT_EQ(shown_[0].details, text);
  EXPECT_LE(shown_[0].width, QGuiApplication::primaryScreen()->availableGeometry().width());
}

// A refusal once lost its middle ("新文件名不能以 “.” …名 ! 请更改扩展名 ！") on
// a 1024-pixel screen at 150 %: a text the box can wrap is never shortened.
TEST_F(Boxes, ATextThatCanWrapIsLeftWhole) {
  const QString device_names =
      QString::fromUtf8(engine::kDeviceNameRefusedMessage.data(),
                        qsizetype(engine::kDeviceNameRefusedMessage.size()));
  const QString chinese_line = QString(200, QChar(0x540D));  // 名名名…, which breaks anywhere
  for (const QString& text :
       {QStringLiteral("有 1 个文件未能更名 !\nb.txt → aaa-001.txt：文件不存在"), device_names,
        QString::fromUtf8(engine::kTrailingDotOrSpaceRefusedMessage.data(),
                          qsizetype(engine::kTrailingDotOrSpaceRefusedMessage.size())),
        chinese_line}) {
    shown_.clear();
    ShowErrorDialog(text);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].text, text);
    EXPECT_TRUE(shown_[0].details.isEmpty());
    EXPECT_LE(shown_[0].width, QGuiApplication::primaryScreen()->availableGeometry().width());
  }
}

// A report of twenty long Chinese names, which wrap, was three screens tall
// at 150 % on a 1024 x 768 screen, its OK out of sight. Shown for real, the
// box stays inside the screen and keeps the whole report in its details.
TEST(ShownBoxes, AReportOfLongNamesIsNeverTallerThanTheScreen) {
  FixedApplicationLook look;
  QString text = QStringLiteral("有 20 个文件未能更名 !");
  for (int i = 0; i < 20; ++i)
    text +=
        QStringLiteral("\n") + QString(60, QChar(0x540D)) + QString::number(i) +
        QStringLiteral(".txt → aaa-%1.txt：文件正被其他程序使用").arg(i, 3, 10, QLatin1Char('0'));
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QRect shown;
  QString shown_text, details;
  QTimer::singleShot(200, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    shown = box->frameGeometry();
    QTextDocument document;
    document.setHtml(box->text());
    shown_text = document.toPlainText();
    details = box->detailedText();
    box->accept();
  });
  ShowErrorDialog(text);

  EXPECT_LE(shown.height(), area.height());
  EXPECT_LE(shown.width(), area.width());
  EXPECT_TRUE(area.contains(shown)) << shown.x() << "," << shown.y();
  EXPECT_TRUE(shown_text.startsWith(QStringLiteral("有 20 个文件未能更名 !\n名名")));
  EXPECT_TRUE(shown_text.contains(QChar(0x2026)));
  EXPECT_EQ(details, text);
}

}  // namespace
}  // namespace kestrova::widgets
