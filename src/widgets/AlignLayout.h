#pragma once

#include <QLayout>
#include <memory>
#include <vector>

namespace kestrova::widgets {

enum class Align { Top, Bottom, Left, Client };

// Lays out edge-aligned children the way the main window is drawn: bars
// across the top and the bottom keep their height, columns stand from the
// left between them with their own widths, and one client takes the rest (at
// least its minimum width, cut off beyond the window). Its minimum size is
// the right edge of the last column by the height of the two bars, so a
// scroll area around it shows scroll bars below that. The children of the
// aligned widgets keep their own positions.
class AlignLayout : public QLayout {
  Q_OBJECT

 public:
  explicit AlignLayout(QWidget* parent = nullptr);
  ~AlignLayout() override;

  // Lays out the children of `area` that name their side in the property
  // "align" ("top", "bottom", "left" or "client"), each keeping the extent it
  // was laid out with (a bar its height, a column its width). Columns stand
  // in the order of their left edges, bars from the edge inwards.
  static AlignLayout* arrangeChildren(QWidget* area);

  // extent: the height of a bar, the width of a column; ignored for Client.
  void addAligned(QWidget* widget, Align side, int extent);
  int extent(QWidget* widget) const;
  // Applies the new extent at once.
  void setExtent(QWidget* widget, int extent);

  // Items added without an alignment fill the client area.
  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  struct Entry {
    std::unique_ptr<QLayoutItem> item;
    Align align;
    int extent;
  };
  Entry* find(QWidget* widget);
  const Entry* find(QWidget* widget) const;
  // A column's width: its extent, but never below the widget's own minimum.
  static int columnWidth(const Entry& entry);

  std::vector<Entry> entries_;
};

}  // namespace kestrova::widgets
