#include "shell/gui/gui_host.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <utility>

#include "platform/qt/message_box.h"
#include "platform/qt/qt_dialog.h"
#include "shell/gui/job_run.h"
#include "shell/gui/progress_text.h"
#include "shell/gui/run_bar.h"

namespace {

// Runs shorter than this show no progress.
constexpr std::chrono::milliseconds kQuietRun{500};
constexpr int kPollMilliseconds = 40;
// A run's display so far is drawn at most ten times a second.
constexpr int kShowMilliseconds = 100;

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

void GuiHost::SetRunBar(RunBar* bar) { runBar_ = bar; }

void GuiHost::UpdateAllViews() {
  if (view_) view_->update();
  if (viewsUpdated_) viewsUpdated_();
}

bool GuiHost::RunDialog(DialogLogic& dialog) { return RunQtDialog(dialog, window_); }

bool GuiHost::RunJob(const std::function<void(RunControl&)>& job) { return Run(job, nullptr, {}); }

bool GuiHost::WatchJob(const std::function<void(RunControl&)>& job, RunWatch& watch,
                       const std::function<bool()>& show) {
  return Run(job, &watch, show);
}

bool GuiHost::Run(const std::function<void(RunControl&)>& job, RunWatch* watch,
                  const std::function<bool()>& show) {
  // One run at a time: the commands that start one are off meanwhile.
  if (run_ != nullptr) return false;
  cancelled_ = false;
  const std::function<void(RunControl&)> watched = [&](RunControl& control) {
    if (watch != nullptr) control.SetWatch(watch);
    job(control);
  };
  JobRun run(watched);
  run_ = &run;

  // A short run keeps the window as it is, as if it ran on this thread.
  if (!run.WaitFor(kQuietRun)) {
    if (runningChanged_) runningChanged_(true);
    if (runBar_) {
      runBar_->FitText(QString::fromStdString(ProgressText(run.control(), true)));
      runBar_->SetProgress(QString::fromStdString(ProgressText(run.control())), run.control().Fraction());
      runBar_->show();
    }
    QEventLoop loop;
    stopWaiting_ = [&] {
      run.control().RequestCancel();
      loop.quit();
    };
    QElapsedTimer sinceShown;
    sinceShown.start();
    QTimer poll;
    poll.setInterval(kPollMilliseconds);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (run.Done()) {
        loop.quit();
        return;
      }
      if (runBar_)
        runBar_->SetProgress(QString::fromStdString(ProgressText(run.control())), run.control().Fraction());
      if (show && sinceShown.elapsed() >= kShowMilliseconds) {
        sinceShown.restart();
        if (show()) UpdateAllViews();
      }
    });
    QMetaObject::Connection cancel;
    if (runBar_)
      cancel = QObject::connect(runBar_.data(), &RunBar::cancelled, &loop, [&] { stopWaiting_(); });
    poll.start();
    if (!run.Done() && !run.control().Cancelled()) loop.exec();
    poll.stop();
    QObject::disconnect(cancel);
    stopWaiting_ = nullptr;
    if (runBar_) runBar_->hide();
    if (runningChanged_) runningChanged_(false);
  }

  // After Cancel the job stops at its next check; wait for it before the
  // caller goes on, so nothing of the run outlives this call.
  run.Join();
  run_ = nullptr;
  // The display the run drew as it went gives way to its result, or after a
  // cancel to the one before: the document puts either in place and repaints.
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
