// What a document needs from the window it lives in. The GUI, the command
// line and the tests each provide one.
#pragma once

#include <functional>
#include <string>

class RunControl;
class RunWatch;

class DialogLogic;

enum class MessageIcon { Information, Warning };

class Host {
 public:
  virtual ~Host() = default;
  // Title of the application's main window.
  virtual void SetTitle(const std::string& title) = 0;
  // Title of the document; the main window then reads "<title> - <application name>".
  virtual void SetDocumentTitle(const std::string& title) = 0;
  // A modal message box with an OK button, titled with the application's name.
  virtual void ShowMessage(const std::string& text, MessageIcon icon) = 0;
  // Repaint every view of the document.
  virtual void UpdateAllViews() = 0;
  // Run a dialog modally; true when it ended with OK (the dialog's members
  // then hold the confirmed values).
  virtual bool RunDialog(DialogLogic& dialog) = 0;
  // Run an experiment's computation to its end. The GUI runs it on a worker
  // thread, with its progress and Cancel in a bar under the chart (shown
  // after about half a second); false when the user cancelled, and the
  // caller then discards the run's result. The job touches no document member: the document takes its
  // result over after a true return.
  virtual bool RunJob(const std::function<void(RunControl&)>& job) = 0;
  // The same run watched: the host hands `watch` to the run's control, and
  // while the run goes calls `show` on this thread at most ten times a
  // second; when it returns true (the document's display now shows the run
  // so far, from the watch), every view is repainted. A host that shows
  // nothing during a run simply runs the job, unwatched.
  // Whether the document's display is painted once a run ends: a window's
  // is, the command line's only when asked for a chart. A document does the
  // work its completed display needs on the run's thread only for a host
  // that paints it; safe to call from that thread.
  virtual bool PaintsCompletedRuns() const { return false; }
  virtual bool WatchJob(const std::function<void(RunControl&)>& job, RunWatch& watch,
                        const std::function<bool()>& show) {
    static_cast<void>(watch);
    static_cast<void>(show);
    return RunJob(job);
  }
};
