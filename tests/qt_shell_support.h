// What the shell's window tests share: an answer to the next modal widget,
// and a main that runs the suite offscreen on one QApplication.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>

// Runs `act` on the first modal widget that shows up while it lives, from
// inside that widget's event loop.
class WhenModal {
 public:
  explicit WhenModal(std::function<void(QWidget*)> act) : act_(std::move(act)) {
    QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || !modal->isVisible()) return;
      poll_.stop();
      act_(modal);
    });
    poll_.start(10);
  }

 private:
  std::function<void(QWidget*)> act_;
  QTimer poll_;
};

// Offscreen unless the environment names a platform; test-mode paths; the
// application stays when a test closes its last window.
inline int RunShellTests(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
