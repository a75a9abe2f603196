// The host of a document inside the main window: titles, message boxes,
// repaints, dialogs, and experiment runs on a worker thread with their
// progress and Cancel in a bar under the chart.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <utility>

#include "platform/host.h"

class JobRun;
class RunBar;

// The document's title while it has no file and its view has named nothing.
inline constexpr const char* kUntitledTitle = "Untitled";

class GuiHost : public Host {
 public:
  GuiHost(QWidget* window, std::string applicationName);

  // The widget UpdateAllViews repaints.
  void SetViewWidget(QWidget* view) { view_ = view; }
  // Called by every UpdateAllViews after the repaint is asked for (the
  // results panel follows the chart).
  void SetViewsUpdated(std::function<void()> updated) { viewsUpdated_ = std::move(updated); }
  // The bar that shows a long run's progress and Cancel.
  void SetRunBar(RunBar* bar);
  // Told true when a long run starts to show itself, false when it ends, so
  // that the window can turn off the commands that would start another run
  // or change the document.
  void SetRunningChanged(std::function<void(bool)> changed) { runningChanged_ = std::move(changed); }

  void SetTitle(const std::string& title) override;
  void SetDocumentTitle(const std::string& title) override;
  void ShowMessage(const std::string& text, MessageIcon icon) override;
  void UpdateAllViews() override;
  bool RunDialog(DialogLogic& dialog) override;
  bool RunJob(const std::function<void(RunControl&)>& job) override;
  bool PaintsCompletedRuns() const override { return true; }
  bool WatchJob(const std::function<void(RunControl&)>& job, RunWatch& watch,
                const std::function<bool()>& show) override;

  const std::string& documentTitle() const { return documentTitle_; }
  // The experiment file on display ("" for none). It replaces an untitled
  // document's title, and stands before every other title, also those the
  // document or view sets later.
  void SetFileName(const std::string& name);
  bool Running() const { return run_ != nullptr; }
  // The main window is being closed: cancels a run in progress and closes the
  // window once the run has stopped. False when nothing runs.
  bool CloseDuringRun();
  // Whether the last run was cancelled; asking clears it.
  bool TakeCancelled();

 private:
  QPointer<QWidget> window_;
  QPointer<QWidget> view_;
  std::string applicationName_;
  std::string documentTitle_;
  std::string fileName_;
  std::string title_;  // as the document or view set it last
  enum class LastTitle { None, Program, Document } lastTitle_ = LastTitle::None;
  void Show(const std::string& title);
  std::string WithFileName(const std::string& title) const;
  std::function<void()> viewsUpdated_;
  bool Run(const std::function<void(RunControl&)>& job, RunWatch* watch, const std::function<bool()>& show);
  QPointer<RunBar> runBar_;
  std::function<void(bool)> runningChanged_;
  JobRun* run_ = nullptr;
  std::function<void()> stopWaiting_;  // ends the run's event loop
  bool closeRequested_ = false;
  bool cancelled_ = false;
};
