/*
 * Watches a control's events from outside and turns a left release inside its rectangle into a
 * signal, without consuming the event.
 */
#include "widgets/ReleaseClick.h"

#include <QMouseEvent>

namespace kestrova::widgets {

ReleaseClick::ReleaseClick(QWidget* control) : QObject(control) {
  control->installEventFilter(this);
}

bool ReleaseClick::eventFilter(QObject* watched, QEvent* event) {
  auto* control = static_cast<QWidget*>(watched);
  if (event->type() == QEvent::MouseButtonRelease && control->isEnabled()) {
    const auto& mouse = static_cast<const QMouseEvent&>(*event);
    // A press dragged off the control before the release gives no click.
    if (mouse.button() == Qt::LeftButton && control->rect().contains(mouse.position().toPoint()))
      emit clicked();
  }
  return false;
}

}  // namespace kestrova::widgets
