/*
 * Filters the application's key events and turns two keys into signals of one window. Qt sends a
 * ShortcutOverride ahead of the KeyPress: the first only claims Escape, the second acts on it.
 * Returning true ends an event's delivery, false lets the control have it.
 */
#include "widgets/WindowKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>

namespace kestrova::widgets {
namespace {

bool HasShiftCtrlOrAlt(const QKeyEvent& key) {
  return (key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != 0;
}

}  // namespace

WindowKeys::WindowKeys(QWidget* window) : QObject(window) {
  qApp->installEventFilter(this);
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event) {
  const bool press = event->type() == QEvent::KeyPress;
  if (!press && event->type() != QEvent::ShortcutOverride) return false;
  // The filter also sees events sent to objects that are no widgets, such as a QWindow; the cast
  // gives null for those.
  auto* widget = qobject_cast<QWidget*>(watched);
  // Keys of a popup, a dialog or another window go to widgets of those windows.
  if (!widget || widget->window() != parent() || QApplication::activePopupWidget()) return false;
  const auto& key = static_cast<const QKeyEvent&>(*event);
  if (key.key() == Qt::Key_Escape && !HasShiftCtrlOrAlt(key)) {
    if (!press) {
      // Claimed, so that no shortcut of a control takes it first.
      event->accept();
      return true;
    }
    if (QToolTip::isVisible())
      QToolTip::hideText();
    else
      emit cancelPressed();
    return true;
  }
  if (!press) return false;
  if (key.matches(QKeySequence::Undo)) {
    // False leaves the key to the edit box, which then undoes its own typing.
    if (const auto* edit = qobject_cast<QLineEdit*>(widget);
        edit && edit->isUndoAvailable() && !edit->isReadOnly())
      return false;
    emit undoPressed();
    return true;
  }
  const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
  return enter && HasShiftCtrlOrAlt(key) && qobject_cast<QPushButton*>(widget);
}

}  // namespace kestrova::widgets
