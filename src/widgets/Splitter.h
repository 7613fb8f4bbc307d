#pragma once

#include <QWidget>

namespace kestrova::widgets {

class AlignLayout;

// A column splitter of the main window. While the mouse is dragged a dotted
// bar as wide as the splitter follows it (a sibling named after the
// splitter, "<name>DragBar"); on release the column on its left takes the new
// width. The widest leaves 30 pixels for `rest`; a width of 30 or less
// collapses the column, and the column's own minimumWidth() then still holds.
// A double-click on the splitter of a collapsed column gives the column back
// the width it had before.
class Splitter : public QWidget {
  Q_OBJECT

 public:
  explicit Splitter(QWidget* parent = nullptr);

  void attach(AlignLayout* layout, QWidget* column, QWidget* rest);

  // The width a drag to `requested` gives the column, by the rules above.
  int resolveWidth(int requested) const;

 signals:
  void moved(int column_width);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // The column width asked for by the mouse at `event`.
  int requestedWidth(const QMouseEvent* event) const;
  void setColumnWidth(int width);

  AlignLayout* layout_ = nullptr;
  QWidget* column_ = nullptr;
  QWidget* rest_ = nullptr;
  QWidget* drag_bar_ = nullptr;
  static constexpr int kMinSize = 30;
  int press_offset_ = 0;
  bool dragging_ = false;
  int width_before_collapse_ = 0;
};

}  // namespace kestrova::widgets
