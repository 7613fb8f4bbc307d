#pragma once

#include <QObject>
#include <QWidget>

namespace kestrova::widgets {

// Reports a click into a control: the left button let go over it while it is
// enabled. The click still reaches the control (an edit box places its caret).
class ReleaseClick final : public QObject {
  Q_OBJECT

 public:
  // Owned by the control.
  explicit ReleaseClick(QWidget* control);

 signals:
  void clicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace kestrova::widgets
