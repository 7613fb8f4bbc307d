#include "widgets/ProgressBar.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <algorithm>
#include <utility>

namespace kestrova::widgets {

ProgressBar::Run::Run(ProgressBar& bar, std::function<void()> at_paint) : bar_(bar) {
  bar_.in_run_ = true;
  bar_.at_paint_ = std::move(at_paint);
}

ProgressBar::Run::~Run() {
  bar_.in_run_ = false;
  bar_.at_paint_ = nullptr;
  // Whoever looks once the run is over sees the rule's own position.
  bar_.applyRule();
}

ProgressBar::ProgressBar(QWidget* parent, platform::IntervalPacer::Clock clock)
    : QProgressBar(parent),
      pacer_(std::chrono::milliseconds(kRepaintIntervalMs), platform::IntervalPacer::Start::Due,
             std::move(clock)) {
  setTextVisible(false);
  applyRule();
}

void ProgressBar::paintEvent(QPaintEvent* event) {
  // The two drawings stand for a horizontal bar without text that fills
  // from its start; any other is Qt's to draw, a busy bar (an empty range)
  // included.
  if (orientation() != Qt::Horizontal || isTextVisible() || invertedAppearance() ||
      maximum() == minimum()) {
    QProgressBar::paintEvent(event);
  } else {
    paintFromDrawings();
  }
  pacer_.Done();
}

void ProgressBar::paintFromDrawings() {
  const Drawn& look = drawn();
  QPainter painter(this);
  painter.drawPixmap(0, 0, look.empty);
  // As far as the style fills it: the same share of the contents' width.
  const qint64 steps = std::max<qint64>(1, qint64(maximum()) - minimum());
  const qint64 done = std::clamp<qint64>(qint64(value()) - minimum(), 0, steps);
  const int filled = int(done * look.contents.width() / steps);
  if (filled <= 0) return;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // From the bar's edge, whose outline the full bar draws over the empty one's.
  QRect part(0, 0, look.contents.left() + filled, height());
  if (rtl) part.moveRight(width() - 1);
  const qreal ratio = look.full.devicePixelRatio();
  const auto draw_full = [&](const QRect& at, int from_x) {
    const QRectF from(QPointF(from_x, 0) * ratio, QSizeF(at.size()) * ratio);
    painter.drawPixmap(QRectF(at), look.full, from);
  };
  draw_full(part, part.left());
  // The fill ends in the full bar's own edge, the column at its start.
  if (part.width() < width())
    draw_full(QRect(rtl ? part.left() : part.right(), 0, 1, height()), rtl ? width() - 1 : 0);
}

void ProgressBar::changeEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
    case QEvent::LayoutDirectionChange:
      drawn_ = {};
      break;
    default:
      break;
  }
  QProgressBar::changeEvent(event);
}

void ProgressBar::resizeEvent(QResizeEvent* event) {
  drawn_ = {};
  QProgressBar::resizeEvent(event);
}

const ProgressBar::Drawn& ProgressBar::drawn() {
  if (drawn_.empty.isNull() || drawn_.empty.devicePixelRatio() != devicePixelRatioF()) {
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    drawn_.contents = style()->subElementRect(QStyle::SE_ProgressBarContents, &option, this);
    option.progress = minimum();
    drawn_.empty = drawnAs(option);
    option.progress = maximum();
    drawn_.full = drawnAs(option);
  }
  return drawn_;
}

QPixmap ProgressBar::drawnAs(const QStyleOptionProgressBar& option) const {
  QPixmap pixmap(size() * devicePixelRatioF());
  pixmap.setDevicePixelRatio(devicePixelRatioF());
  // On the background the bar stands on, so that the style's translucent
  // edges blend as they would straight onto the window.
  pixmap.fill(palette().color(backgroundRole()));
  QPainter painter(&pixmap);
  style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, this);
  return pixmap;
}

void ProgressBar::applyRule() {
  // Qt draws an equal minimum and maximum as a busy bar; the rule's empty
  // range is an empty bar.
  const int minimum = rule_.minimum();
  setRange(minimum, std::max(rule_.maximum(), minimum + 1));
  setValue(rule_.position());
}

// The run holds the UI thread, so no paint event would come before it ends:
// the bar paints itself when the interval has passed.
void ProgressBar::ruleChanged(engine::ProgressRule::Change change) {
  const bool stepped = change == engine::ProgressRule::Change::Step;
  if (!in_run_) {
    applyRule();
    if (stepped && pacer_.IsDueNow()) repaint();
    return;
  }
  // A run's settings show with its first paint.
  if (!stepped || !pacer_.IsDueNow()) return;
  // Qt's bar repaints itself when the new value moves it far enough and
  // otherwise asks for a paint, which the window's events, handled next,
  // bring; a repaint of our own on top would paint the bar twice.
  applyRule();
  if (!at_paint_) repaint();
  // A bar that cannot paint (hidden) would otherwise be due at every step.
  pacer_.Done();
  if (at_paint_) at_paint_();
}

}  // namespace kestrova::widgets
