// Where a window test finds a long run's bar under the chart.
#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>
#include <utility>

#include "shell/gui/main_window.h"
#include "shell/gui/run_bar.h"

// The run bar shown in any main window; null when no run shows one.
inline RunBar* VisibleRunBar() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* window = qobject_cast<MainWindow*>(top)) {
      if (window->runBar() != nullptr && window->runBar()->isVisible()) return window->runBar();
    }
  }
  return nullptr;
}

// Runs `act` once on the run bar when it shows while this lives, from the
// run's own event loop.
class WhenRunShows {
 public:
  explicit WhenRunShows(std::function<void(RunBar*)> act) : act_(std::move(act)) {
    QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] {
      RunBar* bar = VisibleRunBar();
      if (bar == nullptr) return;
      poll_.stop();
      act_(bar);
    });
    poll_.start(10);
  }

 private:
  std::function<void(RunBar*)> act_;
  QTimer poll_;
};
