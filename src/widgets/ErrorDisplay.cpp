#include "widgets/ErrorDisplay.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <algorithm>

namespace kestrova::widgets {

std::function<QMessageBox::StandardButton(QMessageBox&)> Dialogs::answer;

QMessageBox::StandardButton Dialogs::exec(QMessageBox& box) {
  // Buttons show their text alone, as on the desktop the program comes from,
  // whatever pictures the style would add.
  for (QAbstractButton* button : box.buttons()) button->setIcon(QIcon());
  if (answer) return answer(box);
  const QString plain = box.textFormat() == Qt::PlainText ? box.text() : QString();
  KeepLineSpacing(box);
  // The box's height is known once it is shown and laid out.
  if (!plain.isEmpty())
    QTimer::singleShot(0, &box, [&box, plain] { FitToScreenHeight(box, plain); });
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString SpacedLines(const QString& text) {
  return QStringLiteral("<p style=\"white-space:pre-wrap; line-height:%1%\">%2</p>")
      .arg(kLineSpacingPercent)
      .arg(text.toHtmlEscaped());
}

void KeepLineSpacing(QMessageBox& box) {
  if (box.textFormat() != Qt::PlainText) return;
  const QString text = box.text();
  box.setTextFormat(Qt::RichText);
  box.setText(SpacedLines(text));
}

void FitToScreen(QMessageBox& box) {
  const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (screen == nullptr || label == nullptr) return;
  // What the box needs beside its text: the icon, the margins on both sides
  // and between, and the window's frame.
  const QStyle* style = box.style();
  const int margin = style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, &box) +
                     style->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, &box);
  const int icon = box.iconPixmap().deviceIndependentSize().toSize().width();
  const int frame = 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &box) + 16;
  const int room = screen->availableGeometry().width() - icon - 2 * margin - frame;
  // The label breaks a line where the text allows (between words, between
  // Chinese characters); a piece that cannot break and is too wide for the
  // box (a long file name) is shortened in its middle.
  const QFontMetrics metrics(label->font());
  const QString text = box.text();
  QString fitted;
  bool shortened = false;
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
  for (qsizetype from = 0; from < text.size();) {
    qsizetype to = breaks.toNextBoundary();
    if (to < 0) to = text.size();
    const QString piece = text.mid(from, to - from);
    if (metrics.horizontalAdvance(piece.trimmed()) > room) {
      fitted += metrics.elidedText(piece, Qt::ElideMiddle, room);
      shortened = true;
    } else {
      fitted += piece;
    }
    from = to;
  }
  if (!shortened) return;
  box.setText(fitted);
  box.setDetailedText(text);
}

void FitToScreenHeight(QMessageBox& box, const QString& plain) {
  const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (screen == nullptr || label == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QFontMetrics metrics(label->font());
  const double row = metrics.lineSpacing() * kLineSpacingPercent / 100.0;
  // A shorter text may narrow the box, which wraps its lines again: a few
  // rounds, each from the box as it is laid out.
  for (int round = 0; round < 4 && box.frameGeometry().height() > area.height(); ++round) {
    const int beside = box.frameGeometry().height() - label->height();
    const qsizetype rows = std::max(1, int((area.height() - beside) / row) - 1);
    QStringList lines = plain.split(QLatin1Char('\n'));
    for (QString& line : lines)
      line = metrics.elidedText(line, Qt::ElideMiddle, label->contentsRect().width());
    if (lines.size() > rows) {
      lines = lines.first(std::max<qsizetype>(1, rows - 1));
      lines << QStringLiteral("……");
    }
    box.setText(SpacedLines(lines.join(QLatin1Char('\n'))));
    if (box.detailedText().isEmpty()) box.setDetailedText(plain);
  }
  if (box.detailedText() != plain) return;
  QRect frame = box.frameGeometry();
  frame.moveCenter(area.center());
  frame.moveTop(std::max(frame.top(), area.top()));
  box.move(frame.topLeft());
}

namespace {

void CentreOnScreen(QMessageBox& box) {
  // The box must have its final size first, or the centre would be worked out for another one.
  // Without a screen it stays where it is.
  box.adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = box.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    box.move(frame.topLeft());
  }
}

}  // namespace

void ShowErrorDialog(const QString& text) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::NoButton,
                  QApplication::activeWindow());
  // File names in the text are the user's, never markup.
  box.setTextFormat(Qt::PlainText);
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  // Esc presses OK as Enter does.
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  FitToScreen(box);
  CentreOnScreen(box);
  Dialogs::exec(box);
}

bool AskYesNo(const QString& text) {
  QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                  QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
  box.button(QMessageBox::No)->setText(QStringLiteral("否"));
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  CentreOnScreen(box);
  // Esc counts as No through the escape button, so it gives false.
  return Dialogs::exec(box) == QMessageBox::Yes;
}

void ShowNotice(const QString& text) {
  QMessageBox box(QMessageBox::Information, QApplication::applicationDisplayName(), text,
                  QMessageBox::Ok, QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
  box.setEscapeButton(QMessageBox::Ok);
  CentreOnScreen(box);
  Dialogs::exec(box);
}

QString HandlerErrorText(const QString& message) {
  // Compares character codes: "Disk full" gets a full stop, "Done!" does not because "!" (0x21)
  // comes before "." (0x2E), and "Why?" becomes "Why?." because "?" is 0x3F. The empty test must
  // come first, as back() needs a character.
  if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
  return message;
}

void ShowHandlerError(const QString& message) {
  QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(),
                  HandlerErrorText(message), QMessageBox::Ok, QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  // CentreOnScreen() is not called for this box, so its position is left to Qt.
  Dialogs::exec(box);
}

}  // namespace kestrova::widgets
