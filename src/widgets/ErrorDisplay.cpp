#include "widgets/ErrorDisplay.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace kestrova::widgets {

std::function<QMessageBox::StandardButton(QMessageBox&)> Dialogs::answer;

QMessageBox::StandardButton Dialogs::exec(QMessageBox& box) {
  // Buttons show their text alone, as on the desktop the program comes from,
  // whatever pictures the style would add.
  for (QAbstractButton* button : box.buttons()) button->setIcon(QIcon());
  if (answer) return answer(box);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

namespace {

void CentreOnScreen(QMessageBox& box) {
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
  if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
  return message;
}

void ShowHandlerError(const QString& message) {
  QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(),
                  HandlerErrorText(message), QMessageBox::Ok, QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  Dialogs::exec(box);
}

}  // namespace kestrova::widgets
