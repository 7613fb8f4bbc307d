#include "widgets/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace kestrova::widgets {

namespace {

// How far an edge from `low` to `high` moves to lie inside `first` to `last`;
// the low edge wins when it cannot fit.
int Shift(int low, int high, int first, int last) {
  if (high > last) return std::max(last - high, first - low);
  if (low < first) return first - low;
  return 0;
}

}  // namespace

void KeepInsideScreen(QWidget& window) {
  // Where the system tells a frame before the window is shown (Windows), the
  // native window knows it once made.
  window.winId();
  QScreen* screen = QGuiApplication::screenAt(window.geometry().center());
  if (screen == nullptr) screen = window.screen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QRect frame = window.frameGeometry();
  const QPoint shift(Shift(frame.left(), frame.right(), area.left(), area.right()),
                     Shift(frame.top(), frame.bottom(), area.top(), area.bottom()));
  // The inner geometry moves with the frame, on every platform alike.
  if (!shift.isNull()) window.setGeometry(window.geometry().translated(shift));
}

}  // namespace kestrova::widgets
