#include "shell/gui/gui_host.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>
#include <chrono>
#include <utility>

#include "platform/qt/message_box.h"
#include "platform/qt/qt_dialog.h"
#include "shell/gui/job_run.h"
#include "shell/gui/progress_text.h"

namespace {

// Runs shorter than this show no progress dialog.
constexpr std::chrono::milliseconds kQuietRun{500};
constexpr int kProgressSteps = 1000;
constexpr int kPollMilliseconds = 40;

}  // namespace

GuiHost::GuiHost(QWidget* window, std::string applicationName)
    : window_(window), applicationName_(std::move(applicationName)) {}

void GuiHost::Show(const std::string& title) {
  if (window_) window_->setWindowTitle(QString::fromStdString(title));
}

std::string GuiHost::WithFileName(const std::string& title) const {
  return fileName_.empty() || title == fileName_ ? title : fileName_ + " - " + title;
}

void GuiHost::SetTitle(const std::string& title) {
  title_ = title;
  lastTitle_ = LastTitle::Program;
  Show(WithFileName(title));
}

void GuiHost::SetDocumentTitle(const std::string& title) {
  documentTitle_ = title;
  lastTitle_ = LastTitle::Document;
  Show(WithFileName(title) + " - " + applicationName_);
}

void GuiHost::SetFileName(const std::string& name) {
  // A title that was only the file's name, or none yet, gives way to the new name.
  const bool untitled =
      documentTitle_.empty() || documentTitle_ == kUntitledTitle || documentTitle_ == fileName_;
  fileName_ = name;
  if (lastTitle_ == LastTitle::Program) {
    SetTitle(title_);
  } else if (!name.empty() && untitled) {
    SetDocumentTitle(name);
  } else if (lastTitle_ == LastTitle::Document) {
    SetDocumentTitle(documentTitle_);
  }
}

void GuiHost::ShowMessage(const std::string& text, MessageIcon icon) {
  ShowMessageBox(window_, icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::Information,
                 QString::fromStdString(applicationName_), QString::fromStdString(text));
}

void GuiHost::UpdateAllViews() {
  if (view_) view_->update();
  if (viewsUpdated_) viewsUpdated_();
}

bool GuiHost::RunDialog(DialogLogic& dialog) { return RunQtDialog(dialog, window_); }

bool GuiHost::RunJob(const std::function<void(RunControl&)>& job) {
  // The progress dialog is modal, so no second command can start a run.
  if (run_ != nullptr) return false;
  cancelled_ = false;
  JobRun run(job);
  run_ = &run;

  // A short run keeps the window as it is, as if it ran on this thread.
  if (!run.WaitFor(kQuietRun)) {
    QProgressDialog progress(window_);
    progress.setWindowTitle(QString::fromStdString(applicationName_));
    // Sized once for the whole count, so the dialog does not grow as the digits do.
    progress.setLabelText(QString::fromStdString(ProgressText(run.control(), true)));
    progress.setCancelButtonText(QStringLiteral("Cancel"));
    progress.setRange(0, kProgressSteps);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setWindowModality(Qt::ApplicationModal);

    QEventLoop loop;
    stopWaiting_ = [&] {
      run.control().RequestCancel();
      loop.quit();
    };
    QTimer poll;
    poll.setInterval(kPollMilliseconds);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (run.Done()) {
        loop.quit();
        return;
      }
      progress.setValue(static_cast<int>(run.control().Fraction() * kProgressSteps));
      progress.setLabelText(QString::fromStdString(ProgressText(run.control())));
    });
    QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&] { stopWaiting_(); });
    progress.adjustSize();
    progress.setLabelText(QString::fromStdString(ProgressText(run.control())));
    progress.show();
    poll.start();
    if (!run.Done() && !run.control().Cancelled()) loop.exec();
    poll.stop();
    stopWaiting_ = nullptr;
    progress.hide();
  }

  // After Cancel the job stops at its next check; wait for it before the
  // caller goes on, so nothing of the run outlives this call.
  run.Join();
  run_ = nullptr;
  if (closeRequested_) {
    closeRequested_ = false;
    QTimer::singleShot(0, window_.data(), [window = window_] {
      if (window) window->close();
    });
  }
  cancelled_ = run.control().Cancelled();
  if (cancelled_) return false;
  run.Rethrow();
  return true;
}

bool GuiHost::TakeCancelled() { return std::exchange(cancelled_, false); }

bool GuiHost::CloseDuringRun() {
  if (run_ == nullptr) return false;
  closeRequested_ = true;
  run_->control().RequestCancel();
  if (stopWaiting_) stopWaiting_();
  return true;
}
