/*
 * Lets the mouse set a column's width in two steps: moving only shifts a dotted bar, and the
 * layout changes at the release. A press records where in the splitter it fell, moves and the
 * release work out a width from that, and setColumnWidth() hands the result to the layout and the
 * signal. attach() has to come first, as a press without a column starts no drag.
 */
#include "widgets/Splitter.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "widgets/AlignLayout.h"

namespace kestrova::widgets {
namespace {

// The bar that shows where the column's edge will be on release.
class DragBar : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QBrush(Qt::black, Qt::Dense4Pattern));
  }
};

}  // namespace

Splitter::Splitter(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::SplitHCursor);
}

void Splitter::attach(AlignLayout* layout, QWidget* column, QWidget* rest) {
  layout_ = layout;
  column_ = column;
  rest_ = rest;
}

int Splitter::resolveWidth(int requested) const {
  if (column_ == nullptr) return 0;
  const int rest_width = rest_ != nullptr ? rest_->width() : 0;
  // With a column of 200 and a rest of 300, a request of 500 gives 470 and one of 25 gives 0, or
  // the column's minimum width if it has one.
  int width = std::min(requested, column_->width() + rest_width - kMinSize);
  if (width <= kMinSize) width = 0;
  return std::max(width, column_->minimumWidth());
}

void Splitter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
}

int Splitter::requestedWidth(const QMouseEvent* event) const {
  // Without the press offset the edge would jump to the mouse: a press 3 pixels in, then the mouse
  // at x 253, puts it at 250.
  const int edge = mapToParent(event->position().toPoint()).x() - press_offset_;
  return edge - column_->x();
}

void Splitter::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || column_ == nullptr || parentWidget() == nullptr) {
    QWidget::mousePressEvent(event);
    return;
  }
  press_offset_ = event->position().toPoint().x();
  dragging_ = true;
  if (drag_bar_ == nullptr) {
    drag_bar_ = new DragBar(parentWidget());
    drag_bar_->setObjectName(objectName() + QStringLiteral("DragBar"));
  }
  drag_bar_->setGeometry(geometry());
  drag_bar_->show();
  drag_bar_->raise();
}

void Splitter::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  // The bar stays within the widths a release can give.
  const int widest = column_->width() + (rest_ != nullptr ? rest_->width() : 0) - kMinSize;
  const int width = std::clamp(requestedWidth(event), 0, std::max(0, widest));
  drag_bar_->move(column_->x() + width, y());
}

void Splitter::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_ || event->button() != Qt::LeftButton) return;
  dragging_ = false;
  drag_bar_->hide();
  const int before = column_->width();
  const int width = resolveWidth(requestedWidth(event));
  // A click on a column already collapsed finds 0 here and must not overwrite the width a
  // double-click restores.
  if (width == 0 && before > 0) width_before_collapse_ = before;
  setColumnWidth(width);
}

void Splitter::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || column_ == nullptr || column_->width() > 0 ||
      width_before_collapse_ == 0) {
    return;
  }
  dragging_ = false;
  setColumnWidth(resolveWidth(width_before_collapse_));
}

void Splitter::setColumnWidth(int width) {
  if (layout_ != nullptr) layout_->setExtent(column_, width);
  emit moved(width);
}

}  // namespace kestrova::widgets
