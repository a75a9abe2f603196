#include "shell/gui/screenshot.h"

#include <QApplication>
#include <QDialog>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <exception>

#include "shell/gui/main_window.h"

namespace {

constexpr int kSettleMilliseconds = 300;
constexpr int kDialogPollMilliseconds = 100;

// Presses the default button of whatever modal dialog is open (or accepts it).
void ConfirmModalDialog() {
  auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
  if (dialog == nullptr || qobject_cast<QProgressDialog*>(dialog) != nullptr) return;
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    if (button->isDefault()) {
      button->click();
      return;
    }
  }
  dialog->accept();
}

}  // namespace

ScreenshotRequest ScreenshotFromEnvironment() {
  ScreenshotRequest request;
  request.path = qEnvironmentVariable("SIM_SCREENSHOT");
  const QString commands = qEnvironmentVariable("SIM_SCREENSHOT_COMMANDS");
  for (const QString& part : commands.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int id = part.trimmed().toInt(&ok);
    if (ok) request.commands.push_back(id);
  }
  return request;
}

void ScheduleScreenshot(MainWindow& window, const ScreenshotRequest& request) {
  if (request.path.isEmpty()) return;
  auto* confirm = new QTimer(&window);
  QObject::connect(confirm, &QTimer::timeout, &window, &ConfirmModalDialog);
  confirm->start(kDialogPollMilliseconds);
  QTimer::singleShot(kSettleMilliseconds, &window, [&window, request, confirm] {
    for (int id : request.commands) {
      try {
        window.Dispatch(id);
      } catch (const std::exception& error) {
        std::fprintf(stderr, "command %d failed: %s\n", id, error.what());
      }
    }
    confirm->stop();
    QTimer::singleShot(kSettleMilliseconds, &window, [&window, path = request.path] {
      const bool saved = window.grab().save(path, "PNG");
      if (!saved) std::fprintf(stderr, "could not write the screenshot %s\n", qPrintable(path));
      QCoreApplication::exit(saved ? 0 : 1);
    });
  });
}
