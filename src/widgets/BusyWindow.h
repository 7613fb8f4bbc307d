#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace kestrova::widgets {

// While work holds the UI thread, keeps a window alive but deaf. The work
// calls keepAlive() from time to time; that lets the window answer the
// window manager (its ping), repaint what was uncovered and refuse its close
// button, while everything typed or clicked meanwhile, into any window, is
// discarded rather than applied once the work is done. Nothing starts work
// on the window's state in between: timers wait until the work is over, and
// queued calls to the window or its controls are dropped.
class BusyWindow : public QObject {
 public:
  explicit BusyWindow(QWidget* window);
  // Handles what arrived since the last keepAlive(), so that input typed
  // during the work is discarded too.
  ~BusyWindow() override;
  BusyWindow(const BusyWindow&) = delete;
  BusyWindow& operator=(const BusyWindow&) = delete;

  void keepAlive();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool isPartOfWindow(QObject* object) const;

  QPointer<QWidget> window_;
};

}  // namespace kestrova::widgets
