#include "widgets/BusyWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QWindow>

namespace kestrova::widgets {
namespace {

bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

}  // namespace

BusyWindow::BusyWindow(QWidget* window) : window_(window) {
  QCoreApplication::instance()->installEventFilter(this);
}

BusyWindow::~BusyWindow() {
  keepAlive();
  QCoreApplication::instance()->removeEventFilter(this);
}

void BusyWindow::keepAlive() {
  // Timers are left for the event loop, after the work; the window system's
  // events (the manager's ping, exposures, close requests) and posted paints
  // are handled now, through the filter below.
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::X11ExcludeTimers);
}

// The window, its controls and whatever they own (models, shortcuts, timers).
bool BusyWindow::isPartOfWindow(QObject* object) const {
  if (!window_) return false;
  const QWindow* handle = window_->windowHandle();
  for (const QObject* o = object; o != nullptr; o = o->parent()) {
    if (o == window_ || (handle != nullptr && o == handle)) return true;
  }
  return false;
}

bool BusyWindow::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (IsInput(type)) return true;
  switch (type) {
    case QEvent::Close:
      if (!isPartOfWindow(watched)) break;
      event->ignore();
      return true;
    case QEvent::Timer:
      // Linux's dispatcher leaves every timer out (X11ExcludeTimers); Windows'
      // has no such flag, so every timer waits here, and fires again later.
      return true;
    case QEvent::MetaCall:
      // A timer fires again once the work is over; a queued call would start
      // work on a state the work is in the middle of changing.
      if (isPartOfWindow(watched)) return true;
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kestrova::widgets
