#pragma once

#include <QMargins>
#include <QObject>
#include <QWidget>

namespace kestrova::widgets {

// Keeps a control at the bottom of its parent whatever the parent's size: the
// control keeps its height and its distances to the parent's left, right and
// bottom edges as laid out when it was anchored.
class BottomAnchor final : public QObject {
 public:
  // Owned by the control; anchor it while its parent still has the size the
  // control was laid out in.
  explicit BottomAnchor(QWidget* control);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fit();

  QWidget* control_;
  int height_;
  QMargins margins_;  // to the parent's edges; the top one unused
};

}  // namespace kestrova::widgets
