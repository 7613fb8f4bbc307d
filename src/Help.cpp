#include "Help.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QUrl>
#include <array>

#include "ui_Help.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/SongFont.h"

TForm2* Form2 = nullptr;

namespace {

using kestrova::widgets::Guarded;
using kestrova::widgets::SongFont;

// The instructions the help window shows, line by line. Leading and trailing spaces belong to the
// lines; U+3000 is the full-width space that indents two of them.
constexpr std::array<const char*, 17> kInstructionLines{
    "",
    "    《Kestrova》V1.1 使用说明 ",
    "",
    "    软件用途：对批量同一类型的文件，进行有规律的编号命名。",
    "    使用方法：将要重新命名的同一类型批量文件（如，*.txt）放到",
    "一个子目录中，然后启动该软件，将这一子目录设置为当前工作目录；",
    "在“待更名文件的扩展名：”右边的文本框中输入这一类型文件扩展名",
    "，如，txt ；在“标识符：”右边的文本框中输入新文件名的标识符部",
    "分，该标识符可选择在文件名中前置或后置。",
    "\u3000\u3000如，标识符输入“A-”，前置；接下来可定义新文件名序号部分，",
    "默认宽度是３，起始序号是０．若要改变序号定义，如改变起始序号，",
    "可先点一下“规定起始序号：”之前的复选框使之打钩，然后便可定义",
    "起始序号．定义完后，点“开始更名”按钮，该软件开始更名，若按以",
    "上对新文件名的定义，更名结果应为：",
    "A-000.txt,A-001.txt,A-002.txt,A-003.txt,......",
    "\u3000\u3000本软件为绿色软件，无需安装，可在任意位置运行。",
    "                                       2003-3-29   ",
};

QString InstructionsText() {
  QStringList lines;
  for (const char* line : kInstructionLines) lines << QString::fromUtf8(line);
  return lines.join(QLatin1Char('\n'));
}

void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  widget->setPalette(palette);
}

// Labels take the size of their text and keep their top-left corner.
void FitToText(QLabel* label) {
  label->resize(label->sizeHint());
}

}  // namespace

QImage WithBackgroundTransparent(const QImage& picture) {
  if (picture.isNull()) return picture;
  QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  const QRgb background = image.pixel(0, image.height() - 1);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (row[x] == background) row[x] = qRgba(0, 0, 0, 0);
  }
  return image;
}

TForm2::TForm2(QWidget* mainWindow)
    // Flags first: changing them afterwards would drop the position set by the layout.
    : QWidget(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TForm2>()),
      mainWindow_(mainWindow),
      homepage_(QStringLiteral(KESTROVA_HOMEPAGE)) {
  // The main window is its transient parent, so the window manager keeps this
  // one above it.
  setWindowModality(Qt::WindowModal);
  ui->setupUi(this);
  // The size the layout gives is the window's for good.
  setFixedSize(size());
  ApplyFontsAndColours();

  ui->Memo1->setPlainText(InstructionsText());
  ui->Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  ui->Image1->setPixmap(QPixmap(QStringLiteral(":/res/kestrova.png")));
  ui->Image2->setPixmap(
      QPixmap::fromImage(WithBackgroundTransparent(QImage(QStringLiteral(":/res/banner.png")))));
  ui->Label3->setText(homepage_);
  for (QLabel* label : {ui->Label1, ui->Label2, ui->Label3}) FitToText(label);

  // Outside a dialog a button takes Enter only when it is an auto-default one;
  // Button1 takes it while it has the focus, and nothing else does.
  ui->Button1->setAutoDefault(true);
  ui->Label3->installEventFilter(this);
  connect(ui->Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
  ui->Memo1->setFocus();
}

TForm2::~TForm2() {
  if (Form2 == this) Form2 = nullptr;
}

void TForm2::ApplyFontsAndColours() {
  setFont(SongFont(12));
  // Every line of the usage text must show: where the face's lines are taller
  // than its size (the Song face on Windows), it is made a pixel smaller
  // until they fit the box.
  QFont text = SongFont(14);
  const int room = ui->Memo1->contentsRect().height() - 2;  // the document's margins
  while (text.pixelSize() > 10 &&
         QFontMetrics(text).lineSpacing() * int(kInstructionLines.size()) > room)
    text.setPixelSize(text.pixelSize() - 1);
  ui->Memo1->setFont(text);
  QPalette memo = ui->Memo1->palette();
  memo.setColor(QPalette::Base, QColor(192, 220, 192));
  ui->Memo1->setPalette(memo);
  // The text starts right at the frame, so that a line of the usage text fits
  // the width of the window.
  ui->Memo1->document()->setDocumentMargin(1);

  QFont title = SongFont(14);
  title.setBold(true);
  ui->Label1->setFont(title);
  SetTextColour(ui->Label1, QColor(128, 0, 0));
  SetTextColour(ui->Label2, QColor(0, 128, 0));
  SetTextColour(ui->Label3, QColor(0, 0, 255));
}

void TForm2::Button1Click() {
  Guarded([this] {
    hide();
    if (!mainWindow_) return;
    // Activated again, the main window gives the focus back to the control
    // that had it when this window opened.
    mainWindow_->show();
    mainWindow_->raise();
    mainWindow_->activateWindow();
  });
}

void TForm2::FormClose() {
  Button1Click();
}

void TForm2::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

void TForm2::Label3Click() {
  Guarded([this] { QDesktopServices::openUrl(QUrl(homepage_)); });
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->Label3 && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton &&
        ui->Label3->rect().contains(mouse->position().toPoint()))
      Label3Click();
  }
  return QWidget::eventFilter(watched, event);
}
