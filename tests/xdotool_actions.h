// What the window tests under X do through the X server with xdotool, and
// how they wait for the window to follow.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <functional>

// Runs xdotool; the event loop turns meanwhile, so that the window manager's
// requests to this process are answered.
inline bool Xdo(const QStringList& args) {
  QProcess xdotool;
  QEventLoop loop;
  QObject::connect(&xdotool, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&xdotool, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
  xdotool.start("xdotool", args);
  if (xdotool.state() != QProcess::NotRunning) loop.exec();
  const bool ok = xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
  EXPECT_TRUE(ok) << "xdotool " << args.join(' ').toStdString();
  return ok;
}

// Keys as xdotool names them ("Tab", "Right", "Return"), one after another.
inline void Keys(const QStringList& keys) { Xdo(QStringList{"key", "--delay", "30"} + keys); }

// Waits for `done` while the events of the X server come in; false when it
// never came.
inline bool Until(const std::function<bool()>& done) { return QTest::qWaitFor(done, 10000); }

// The window has the keyboard from the window manager.
inline void Activate(QWidget* window) {
  Xdo({"windowactivate", "--sync", QString::number(window->winId())});
  EXPECT_TRUE(Until([window] { return QApplication::activeWindow() == window; }));
}
