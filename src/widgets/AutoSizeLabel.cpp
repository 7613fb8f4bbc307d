/*
 * Calls adjustSize() only after QLabel has taken in the new text or font, so the size follows the
 * current content.
 */
#include "widgets/AutoSizeLabel.h"

#include <QEvent>

namespace kestrova::widgets {

AutoSizeLabel::AutoSizeLabel(QWidget* parent) : QLabel(parent) {}

void AutoSizeLabel::setText(const QString& text) {
  QLabel::setText(text);
  adjustSize();
}

void AutoSizeLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) adjustSize();
}

}  // namespace kestrova::widgets
