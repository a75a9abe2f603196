// Experiment runs through the window's host: on a worker thread, quiet when
// short, behind a progress dialog with Cancel when long; Cancel and closing
// the window leave the document as it was; a job's exception comes back to
// the caller. A fake document runs whatever job the test gives it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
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

namespace {

// QuilletResources() lists this id as its "Sample test" menu item, so the tests can send it
// through Dispatch or by triggering the window's own action.
constexpr int kRun = 32780;
// Upper bound for jobs that wait for the test, so a fault cannot hang the suite.
constexpr auto kPatience = std::chrono::seconds(30);

// The shape of a document's experiment command: the run computes into a
// local result that the document takes over only when the run completed.
class RunDocument : public Document {
 public:
  using Document::Document;
  bool OnCommand(int id) override {
    if (id != kRun) return false;
    int computed = -1;
    // RunJob hands back its verdict after the run is over, so the lambda may hold computed by
    // reference. If the job throws, the assignment is skipped as well: completed and result keep
    // the values they had before the command.
    completed = host().RunJob([&](RunControl& control) {
      job(control);
      // This line runs even after a cancel, because WaitingJob then returns normally. The 99 is
      // therefore no sign of success; the flag returned by RunJob decides whether result moves
      // from 7 to 99.
      computed = 99;
    });
    if (completed) result = computed;
    host().UpdateAllViews();
    return true;
  }

  std::function<void(RunControl&)> job;
  int result = 7;
  bool completed = false;
};

class CountingView : public View {
 public:
  void OnDraw(Surface&) override { ++paints; }
  std::atomic<int> paints{0};
};

struct Window {
  Window() : main(Definition()) {
    main.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&main));
  }
  static ProgramDefinition Definition() {
    ProgramDefinition def = QuilletResources();
    // Quillet's menus and tables stay in use and just the two factories are replaced. The static
    // casts in doc() and view() rely on that: any other type made here would turn them into
    // undefined behaviour.
    def.makeDocument = [](Host& host) { return std::make_unique<RunDocument>(host); };
    def.makeView = [](Document&, Host&) { return std::make_unique<CountingView>(); };
    return def;
  }
  RunDocument& doc() { return *static_cast<RunDocument*>(main.document()); }
  CountingView& view() { return *static_cast<CountingView*>(main.view()); }
  MainWindow main;
};

// Notes every progress dialog that is shown.
class ProgressWatch : public QObject {
 public:
  // The dialog does not exist yet when the watch is set up, so the filter sits on the application,
  // which sees the events of its widgets before they do. Returning false lets every event travel
  // on.
  ProgressWatch() { qApp->installEventFilter(this); }
  ~ProgressWatch() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && qobject_cast<QProgressDialog*>(watched) != nullptr) shown = true;
    return false;
  }
  bool shown = false;
};

// A job that reports half its work done and then waits until it is cancelled
// or released.
std::function<void(RunControl&)> WaitingJob(std::atomic<bool>& release, std::atomic<bool>& sawCancel) {
  // Both flags are held by reference and touched from the worker, so they are atomic and must
  // outlive the run. The 50 of 100 gives the dialog a fraction of one half to show. After
  // kPatience the loop ends as if released.
  return [&release, &sawCancel](RunControl& control) {
    control.SetTotal(100);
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

QPushButton* CancelButton(QWidget* progress) {
  // QProgressDialog has no getter for its cancel button, so it is looked up by its text; null
  // means that no such button was found.
  for (QPushButton* button : progress->findChildren<QPushButton*>()) {
    if (button->text() == "Cancel") return button;
  }
  return nullptr;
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
  // Dispatch does not return before the run ends, so the answer has to be in place first. A failed
  // ASSERT leaves this lambda alone, not the test; the job then runs on until its patience is
  // over.
  WhenModal handler([&](QWidget* modal) {
    auto* progress = qobject_cast<QProgressDialog*>(modal);
    ASSERT_NE(progress, nullptr);
    seen = true;
    EXPECT_EQ(progress->windowTitle(), "Quillet0.2b");
    EXPECT_TRUE(QTest::qWaitFor([&] { return progress->value() == progress->maximum() / 2; }, 10000))
        << "progress follows the run's fraction";
    // The count is taken before update() and must grow while the job is still waiting, which needs
    // a GUI thread that keeps handling events during the run.
    const int paints = w.view().paints;
    w.main.chartView()->update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.view().paints > paints; }, 10000)) << "the window repaints";
    QPushButton* cancel = CancelButton(progress);
    ASSERT_NE(cancel, nullptr);
    cancel->click();
  });
  EXPECT_TRUE(w.main.Dispatch(kRun));
  EXPECT_TRUE(seen);
  EXPECT_TRUE(sawCancel) << "the worker was told to stop and had stopped";
  EXPECT_FALSE(w.doc().completed);
  EXPECT_EQ(w.doc().result, 7);
  EXPECT_EQ(w.main.windowTitle(), title);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ShellRun, LongRunThatEndsClosesItsProgressDialog) {
  Window w;
  std::atomic<bool> release{false}, sawCancel{false};
  w.doc().job = WaitingJob(release, sawCancel);
  WhenModal handler([&](QWidget* modal) {
    EXPECT_NE(qobject_cast<QProgressDialog*>(modal), nullptr);
    release = true;
  });
  EXPECT_TRUE(w.main.Dispatch(kRun));
  EXPECT_TRUE(w.doc().completed);
  EXPECT_EQ(w.doc().result, 99);
  EXPECT_FALSE(sawCancel);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ShellRun, ClosingTheWindowDuringARunCancelsItFirst) {
  Window w;
  std::atomic<bool> release{false}, sawCancel{false};
  w.doc().job = WaitingJob(release, sawCancel);
  // The close request comes from inside the dialog's event loop, while OnCommand is still on the
  // stack. The job has to see the cancel and return before the window goes away, hence the wait
  // for it to be hidden at the end.
  WhenModal handler([&](QWidget*) { w.main.close(); });
  EXPECT_TRUE(w.main.Dispatch(kRun));
  EXPECT_TRUE(sawCancel);
  EXPECT_FALSE(w.doc().completed);
  EXPECT_EQ(w.doc().result, 7);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w.main.isVisible(); }, 10000)) << "and then closes";
}

TEST(ShellRun, ExceptionsOfTheJobReachTheCaller) {
  struct Row {
    const char* name;
    bool wait;  // long enough for the progress dialog
  };
  for (const Row& row : {Row{"short", false}, Row{"long", true}}) {
    SCOPED_TRACE(row.name);
    Window w;
    std::atomic<bool> release{false};
    WhenModal handler([&](QWidget*) { release = true; });
    // The job goes straight to the host instead of through a command, so the exception lands in
    // this test's own catch. The short row skips the loop and throws at once; the long one throws
    // after the handler has seen the dialog and set release.
    const auto job = [&](RunControl&) {
      const auto giveUp = std::chrono::steady_clock::now() + kPatience;
      while (row.wait && !release && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      throw std::runtime_error("d.f. == 0");
    };
    try {
      w.main.host().RunJob(job);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "d.f. == 0");
    }
    // A run that ended by throwing must not leave the host marked as busy.
    EXPECT_FALSE(w.main.host().Running());
  }
}

TEST(ShellRun, AnExceptionOutOfACommandIsShownNotPassedToQt) {
  Window w;
  w.doc().job = [](RunControl&) { throw std::runtime_error("d.f. == 0!"); };
  QString text;
  WhenModal handler([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    text = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  // Triggering the action takes the path of a real menu click, through Qt's signal code, which
  // exceptions must not cross. The text is expected in a message box, and result stays 7 since
  // OnCommand was left before its assignment.
  w.main.action(kRun)->trigger();
  EXPECT_EQ(text, "d.f. == 0!");
  EXPECT_EQ(w.doc().result, 7);
}

}  // namespace

int main(int argc, char** argv) { return RunShellTests(argc, argv); }
