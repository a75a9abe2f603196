// Experiment runs through the window's host: on a worker thread, quiet when
// short, with a bar of progress and Cancel under the chart when long, the
// window usable meanwhile; Cancel and closing the window leave the document
// as it was; a job's exception comes back to the caller. A fake document runs whatever job the test gives it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include "common/run_control.h"
#include "geometric/app/dunmere_program.h"
#include "platform/document.h"
#include "platform/surface.h"
#include "power/app/quillet_program.h"
#include "shell/gui/chart_view.h"
#include "shell/gui/main_window.h"
#include "shell/gui/program.h"
#include "tests/qt_shell_support.h"
#include "tests/run_bar_support.h"

namespace {

// The only command id RunDocument answers. The tests also dereference the window's action for it,
// so it must be an id that has an action in the definition from QuilletResources().
constexpr int kRun = 32780;
// Upper bound for jobs that wait for the test, so a fault cannot hang the suite.
constexpr auto kPatience = std::chrono::seconds(30);

// The shape of a document's experiment command: the run computes into a
// local result that the document takes over only when the run completed.
class RunDocument : public Document {
 public:
  using Document::Document;
  // An exception from the job leaves this method at RunJob, so result keeps its old value and the
  // views are not updated. A cancelled run still returns true, since the command was handled.
  bool OnCommand(int id) override {
    if (id != kRun) return false;
    int computed = -1;
    // The job writes to a local of this frame by reference, which is valid only because RunJob
    // does not return before the job has ended. WaitingJob returns normally when cancelled, so
    // computed becomes 99 even then; RunJob's return value alone keeps that 99 out of the
    // document.
    completed = host().RunJob([&](RunControl& control) {
      job(control);
      computed = 99;
    });
    if (completed) result = computed;
    host().UpdateAllViews();
    return true;
  }

  // Must be set before kRun is dispatched; calling an empty std::function throws
  // std::bad_function_call.
  std::function<void(RunControl&)> job;
  // Starts at 7, unlike both the -1 and the 99 of OnCommand, so a test can tell an untouched
  // document from one that took over either value.
  int result = 7;
  bool completed = false;
};

class CountingView : public View {
 public:
  // Draws nothing; a count that grows during a run shows that paint events still reach the view.
  void OnDraw(Surface&) override { ++paints; }
  std::atomic<int> paints{0};
};

struct Window {
  Window() : main(Definition()) {
    main.show();
    // EXPECT, not ASSERT: the fatal macros return from the function, which a constructor does not
    // allow.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&main));
  }
  // Keeps the menus and actions of a real program and swaps in only the two factories. The casts
  // in doc() and view() rely on exactly these types being made here.
  static ProgramDefinition Definition() {
    ProgramDefinition def = QuilletResources();
    def.makeDocument = [](Host& host) { return std::make_unique<RunDocument>(host); };
    def.makeView = [](Document&, Host&) { return std::make_unique<CountingView>(); };
    return def;
  }
  RunDocument& doc() { return *static_cast<RunDocument*>(main.document()); }
  CountingView& view() { return *static_cast<CountingView*>(main.view()); }
  MainWindow main;
};

// Notes every run bar or modal window that is shown.
class ProgressWatch : public QObject {
 public:
  ProgressWatch() { qApp->installEventFilter(this); }
  ~ProgressWatch() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Sees the events of the whole application, so any object shown while a modal window is active
    // counts too, not just the modal window itself.
    if (event->type() == QEvent::Show &&
        (qobject_cast<RunBar*>(watched) != nullptr || QApplication::activeModalWidget() != nullptr))
      shown = true;
    // False passes the event on, so watching does not change what the window does.
    return false;
  }
  bool shown = false;
};

// A job that reports half its work done and then waits until it is cancelled
// or released.
std::function<void(RunControl&)> WaitingJob(std::atomic<bool>& release, std::atomic<bool>& sawCancel) {
  // Both flags are held by reference and must outlive the run. The job ends in one of three ways:
  // cancelled, which sets sawCancel; released; or out of patience after 30 seconds, which looks
  // like a normal end to the caller.
  return [&release, &sawCancel](RunControl& control) {
    control.SetTotal(100);
    // 50 of 100 is the half that the progress bar test waits for.
    control.AddDone(50);
    const auto giveUp = std::chrono::steady_clock::now() + kPatience;
    while (!release && std::chrono::steady_clock::now() < giveUp) {
      if (control.Cancelled()) {
        sawCancel = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
}

TEST(ShellRun, ShortRunShowsNothingAndTheDocumentTakesItsResult) {
  Window w;
  ProgressWatch watch;
  w.doc().job = [](RunControl&) {};
  EXPECT_TRUE(w.main.Dispatch(kRun));
  EXPECT_TRUE(w.doc().completed);
  EXPECT_EQ(w.doc().result, 99);
  EXPECT_FALSE(watch.shown);
}

TEST(ShellRun, LongRunShowsProgressKeepsPaintingAndCancelLeavesTheDocument) {
  Window w;
  const QString title = w.main.windowTitle();
  std::atomic<bool> release{false}, sawCancel{false};
  w.doc().job = WaitingJob(release, sawCancel);
  bool seen = false;
  // Set up before Dispatch, which returns only when the run is over; the handler's checks
  // therefore happen while the job is still waiting.
  WhenRunShows handler([&](RunBar* bar) {
    seen = true;
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no modal window over the chart";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return bar->progressBar()->value() == bar->progressBar()->maximum() / 2; }, 10000))
        << "progress follows the run's fraction";
    EXPECT_FALSE(w.main.action(kRun)->isEnabled()) << "no second run meanwhile";
    EXPECT_FALSE(w.main.action(command::kFileOpen)->isEnabled());
    EXPECT_TRUE(w.main.action(command::kViewToolbar)->isEnabled());
    EXPECT_FALSE(w.main.Dispatch(kRun));
    // Read before update(), so only a paint that comes later can satisfy the wait.
    const int paints = w.view().paints;
    w.main.chartView()->update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.view().paints > paints; }, 10000)) << "the window repaints";
    // Comes last because it ends the job, and the checks above need a run in progress.
    bar->cancelButton()->click();
  });
  EXPECT_TRUE(w.main.Dispatch(kRun));
  EXPECT_TRUE(seen);
  EXPECT_TRUE(sawCancel) << "the worker was told to stop and had stopped";
  EXPECT_FALSE(w.doc().completed);
  EXPECT_EQ(w.doc().result, 7);
  EXPECT_EQ(w.main.windowTitle(), title);
  EXPECT_FALSE(w.main.runBar()->isVisible());
  EXPECT_TRUE(w.main.action(kRun)->isEnabled()) << "the commands come back";
  EXPECT_TRUE(w.main.action(command::kFileOpen)->isEnabled());
}

TEST(ShellRun, LongRunThatEndsHidesItsBar) {
  Window w;
  std::atomic<bool> release{false}, sawCancel{false};
  w.doc().job = WaitingJob(release, sawCancel);
  bool seen = false;
  WhenRunShows handler([&](RunBar* bar) {
    seen = true;
    EXPECT_EQ(bar->label()->text(), "Running the experiment...");
    // Lets the job leave its loop without a cancel, so the run completes and the document takes
    // 99.
    release = true;
  });
  EXPECT_TRUE(w.main.Dispatch(kRun));
  EXPECT_TRUE(seen);
  EXPECT_TRUE(w.doc().completed);
  EXPECT_EQ(w.doc().result, 99);
  EXPECT_FALSE(sawCancel);
  EXPECT_FALSE(w.main.runBar()->isVisible());
}

TEST(ShellRun, ClosingTheWindowDuringARunCancelsItFirst) {
  Window w;
  std::atomic<bool> release{false}, sawCancel{false};
  w.doc().job = WaitingJob(release, sawCancel);
  // The close request arrives while Dispatch is still on the stack; the run has to unwind through
  // it first, which is why the window's disappearance is waited for afterwards.
  WhenRunShows handler([&](RunBar*) { w.main.close(); });
  EXPECT_TRUE(w.main.Dispatch(kRun));
  EXPECT_TRUE(sawCancel);
  EXPECT_FALSE(w.doc().completed);
  EXPECT_EQ(w.doc().result, 7);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w.main.isVisible(); }, 10000)) << "and then closes";
}

TEST(ShellRun, ExceptionsOfTheJobReachTheCaller) {
  struct Row {
    const char* name;
    bool wait;  // long enough for the run bar
  };
  for (const Row& row : {Row{"short", false}, Row{"long", true}}) {
    SCOPED_TRACE(row.name);
    Window w;
    std::atomic<bool> release{false};
    WhenRunShows handler([&](RunBar*) { release = true; });
    const auto job = [&](RunControl&) {
      const auto giveUp = std::chrono::steady_clock::now() + kPatience;
      // The short row skips this loop and throws at once; the long row stays here until the bar is
      // shown and the handler sets release.
      while (row.wait && !release && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      throw std::runtime_error("d.f. == 0");
    };
    try {
      // Calls the host directly, without the document's command, so the exception can be caught
      // here instead of ending in a message box.
      w.main.host().RunJob(job);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "d.f. == 0");
    }
    // The running state must be cleared on the exception path too, not only after a normal return.
    EXPECT_FALSE(w.main.host().Running());
  }
}

TEST(ShellRun, AnExceptionOutOfACommandIsShownNotPassedToQt) {
  Window w;
  w.doc().job = [](RunControl&) { throw std::runtime_error("d.f. == 0!"); };
  QString text;
  // Installed before the trigger, because the message box blocks until its button is clicked. The
  // text is copied out for the check after the box has closed.
  WhenModal handler([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    text = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  // Goes through the action as a user's click would, so the exception passes through OnCommand
  // before the window shows it.
  w.main.action(kRun)->trigger();
  EXPECT_EQ(text, "d.f. == 0!");
  EXPECT_EQ(w.doc().result, 7);
}

}  // namespace

int main(int argc, char** argv) { return RunShellTests(argc, argv); }
