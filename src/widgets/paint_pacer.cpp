#include "widgets/paint_pacer.h"

#include <algorithm>
#include <utility>

namespace kestrova::widgets {

PaintPacer::PaintPacer(std::chrono::nanoseconds paint_interval, Clock clock)
    : interval_(paint_interval), clock_(std::move(clock)) {}

std::chrono::nanoseconds PaintPacer::SteadyNow() {
  return std::chrono::steady_clock::now().time_since_epoch();
}

bool PaintPacer::IsDueNow() {
  return IsDueAt(clock_());
}

void PaintPacer::Painted() {
  painted_ = true;
  painted_at_ = clock_();
}

void PaintPacer::Resume() {
  last_read_ = clock_();
  counted_ = until_read_ = 1;
}

bool PaintPacer::Read() {
  const std::chrono::nanoseconds now = clock_();
  const std::int64_t gap = (now - last_read_).count();
  // The stride that would have taken the counted steps kReadInterval apart.
  const std::int64_t fitting = gap > 0 ? counted_ * kReadInterval.count() / gap : kMaxStride;
  stride_ = std::clamp<std::int64_t>(fitting, 1, std::min(2 * stride_, kMaxStride));
  last_read_ = now;
  counted_ = until_read_ = stride_;
  return IsDueAt(now);
}

bool PaintPacer::IsDueAt(std::chrono::nanoseconds now) const {
  return !painted_ || now - painted_at_ >= interval_;
}

}  // namespace kestrova::widgets
