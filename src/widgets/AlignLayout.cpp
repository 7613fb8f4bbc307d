/*
 * Keeps a list of items, each with a side and an extent, and turns it into rectangles in
 * setGeometry: bars first, since they fix the height left over, then columns from the left, then
 * the client in the remaining width. arrangeChildren fills the list from widgets already
 * positioned in a parent; addAligned and addItem append to it directly. Within a side, list order
 * is placement order. Changes to the list or an extent call invalidate(), so that cached sizes are
 * worked out again.
 */
#include "widgets/AlignLayout.h"

#include <QString>
#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace kestrova::widgets {

AlignLayout::AlignLayout(QWidget* parent) : QLayout(parent) {
  setContentsMargins(0, 0, 0, 0);
  setSpacing(0);
}

AlignLayout::~AlignLayout() = default;

AlignLayout* AlignLayout::arrangeChildren(QWidget* area) {
  struct Aligned {
    QWidget* widget;
    Align side;
    int extent;
    int order;  // from the edge inwards, the client last
  };
  std::vector<Aligned> aligned;
  for (QWidget* child : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const QString side = child->property("align").toString();
    const QRect at = child->geometry();
    // Bottom bars sort by the negated edge so that the lowest comes first: bars with bottom() 599
    // and 579 get -599 and -579, and the first is placed against the edge. Children with any other
    // "align" value are left out of the layout.
    if (side == QLatin1String("top"))
      aligned.push_back({child, Align::Top, at.height(), at.top()});
    else if (side == QLatin1String("bottom"))
      aligned.push_back({child, Align::Bottom, at.height(), -at.bottom()});
    else if (side == QLatin1String("left"))
      aligned.push_back({child, Align::Left, at.width(), at.left()});
    else if (side == QLatin1String("client"))
      aligned.push_back({child, Align::Client, 0, 0});
  }
  // Sides are mixed in this order, which is harmless because each side advances its own edge in
  // setGeometry; stable, so children at equal positions keep their child order.
  std::stable_sort(aligned.begin(), aligned.end(),
                   [](const Aligned& a, const Aligned& b) { return a.order < b.order; });
  auto* layout = new AlignLayout(area);
  for (const Aligned& entry : aligned) layout->addAligned(entry.widget, entry.side, entry.extent);
  return layout;
}

void AlignLayout::addAligned(QWidget* widget, Align side, int extent) {
  addChildWidget(widget);
  entries_.push_back({std::make_unique<QWidgetItem>(widget), side, extent});
  invalidate();
}

void AlignLayout::addItem(QLayoutItem* item) {
  entries_.push_back({std::unique_ptr<QLayoutItem>(item), Align::Client, 0});
  invalidate();
}

AlignLayout::Entry* AlignLayout::find(QWidget* widget) {
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [widget](const Entry& e) { return e.item->widget() == widget; });
  return it == entries_.end() ? nullptr : &*it;
}

const AlignLayout::Entry* AlignLayout::find(QWidget* widget) const {
  return const_cast<AlignLayout*>(this)->find(widget);
}

int AlignLayout::extent(QWidget* widget) const {
  const Entry* entry = find(widget);
  return entry == nullptr ? 0 : entry->extent;
}

void AlignLayout::setExtent(QWidget* widget, int extent) {
  Entry* entry = find(widget);
  // A widget that is not in the layout is ignored, and an unchanged extent costs no new layout
  // pass.
  if (entry == nullptr || entry->extent == extent) return;
  entry->extent = extent;
  invalidate();
  // Now, not at the next layout request: a splitter's release shows the result at once.
  activate();
}

int AlignLayout::count() const {
  return int(entries_.size());
}

QLayoutItem* AlignLayout::itemAt(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  return entries_[std::size_t(index)].item.get();
}

QLayoutItem* AlignLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  // Released before the erase, which would otherwise delete the item; the caller owns it from
  // here.
  QLayoutItem* item = entries_[std::size_t(index)].item.release();
  entries_.erase(entries_.begin() + index);
  invalidate();
  return item;
}

namespace {

// A widget's own minimum width, not the layout's guess from its size hints.
int MinimumWidth(const QLayoutItem& item) {
  return item.widget() != nullptr ? item.widget()->minimumWidth() : item.minimumSize().width();
}

}  // namespace

int AlignLayout::columnWidth(const Entry& entry) {
  return std::max(entry.extent, MinimumWidth(*entry.item));
}

// The client is left out: columns of 150 and 200 with bars of 20 and 30 give 350 by 50, plus
// margins. sizeHint adds the client's minimum width.
QSize AlignLayout::minimumSize() const {
  int width = 0;
  int height = 0;
  for (const Entry& entry : entries_) {
    if (entry.align == Align::Left) width += columnWidth(entry);
    if (entry.align == Align::Top || entry.align == Align::Bottom) height += entry.extent;
  }
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize AlignLayout::sizeHint() const {
  QSize size = minimumSize();
  for (const Entry& entry : entries_) {
    if (entry.align == Align::Client) size.rwidth() += MinimumWidth(*entry.item);
  }
  return size;
}

void AlignLayout::setGeometry(const QRect& rect) {
  // The base class stores the rectangle that contentsRect() then reads, so this call comes first.
  QLayout::setGeometry(rect);
  const QRect area = contentsRect();
  int top = area.top();
  // One past the last row, unlike QRect::bottom(), so bar heights subtract without a correction.
  int bottom = area.top() + area.height();
  for (const Entry& entry : entries_) {
    if (entry.align == Align::Top) {
      entry.item->setGeometry(QRect(area.left(), top, area.width(), entry.extent));
      top += entry.extent;
    } else if (entry.align == Align::Bottom) {
      bottom -= entry.extent;
      entry.item->setGeometry(QRect(area.left(), bottom, area.width(), entry.extent));
    }
  }
  // Below the height of the two bars the scroll area takes over; the columns
  // then have no height left.
  const int height = std::max(0, bottom - top);
  int left = area.left();
  for (const Entry& entry : entries_) {
    if (entry.align != Align::Left) continue;
    const int width = columnWidth(entry);
    entry.item->setGeometry(QRect(left, top, width, height));
    left += width;
  }
  const int rest = area.left() + area.width() - left;
  for (const Entry& entry : entries_) {
    if (entry.align != Align::Client) continue;
    // With 500 wide and columns taking 450, a client whose minimum is 120 gets 120, not 50, and
    // runs 70 past the edge. Several clients would share the same rectangle.
    const int width = std::max(rest, MinimumWidth(*entry.item));
    entry.item->setGeometry(QRect(left, top, width, height));
  }
}

}  // namespace kestrova::widgets
