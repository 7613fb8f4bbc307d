/*
 * Measures a control's height and edge distances once, then reapplies them through an event filter
 * on its parent at each resize.
 */
#include "widgets/BottomAnchor.h"

#include <QEvent>

namespace kestrova::widgets {

BottomAnchor::BottomAnchor(QWidget* control)
    : QObject(control), control_(control), height_(control->height()) {
  QWidget* parent = control->parentWidget();
  const QRect at = control->geometry();
  // QRect's right() and bottom() lie inside the control, hence the - 1: bottom() 89 in a parent
  // 100 high leaves 10.
  margins_ = {at.left(), 0, parent->width() - at.right() - 1, parent->height() - at.bottom() - 1};
  parent->installEventFilter(this);
  fit();
}

bool BottomAnchor::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::Resize) fit();
  return false;
}

void BottomAnchor::fit() {
  const QWidget* parent = control_->parentWidget();
  control_->setGeometry(margins_.left(), parent->height() - margins_.bottom() - height_,
                        parent->width() - margins_.left() - margins_.right(), height_);
}

}  // namespace kestrova::widgets
