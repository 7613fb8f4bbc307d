#pragma once

#include <QObject>
#include <QWidget>

namespace kestrova::widgets {

// The keys one window answers as a whole, taken at the key press, before any
// of its controls sees them, and only while no popup is open:
// - Esc with no Shift, Ctrl or Alt: cancelPressed(), or only the tooltip
//   hidden when one is shown. A window shortcut would not do: it is matched
//   against the window's focus, which keeps pointing into the window while a
//   popup of its own (a list, a context menu) is open, so on a real display
//   one Esc would both close the popup and press the button.
// - Ctrl+Z: undoPressed(), unless the focused edit box has typing of its own
//   to undo (an edit box claims the key even when it has nothing to undo).
// - Enter on a button with Shift, Ctrl or Alt held does nothing: the window
//   has no default button, and Enter presses only the focused one.
class WindowKeys final : public QObject {
  Q_OBJECT

 public:
  // Owned by the window; watches every key of the application for it.
  explicit WindowKeys(QWidget* window);

 signals:
  void cancelPressed();
  void undoPressed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace kestrova::widgets
