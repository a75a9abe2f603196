// What the two programs' window tests share: a script that answers the modal
// windows a command opens, the typing and clicking of a student, the program's
// window with its real document, and a main that runs the suite offscreen.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/threads.h"
#include "common/uniform.h"
#include "platform/qt/qt_dialog.h"
#include "shell/gui/app_settings.h"
#include "shell/gui/chart_view.h"
#include "shell/gui/main_window.h"
#include "shell/gui/program.h"
#include "tests/run_bar_support.h"

inline constexpr QRgb kWhite = qRgb(255, 255, 255);
inline constexpr QRgb kBlack = qRgb(0, 0, 0);

// Answers the modal windows a command opens, one step per window in the order
// they appear; a window that comes back to the front after a nested one
// closed (a dialog after its warning box) is the next step's, and so is a
// long run's bar under the chart when a step asks for it. Each step runs
// from the event loop, so it may open further modal windows. A run no step
// asks for is left to finish; any window no step expects is noted and
// closed, so a fault cannot hang the test.
class ModalScript {
 public:
  struct Step {
    const QMetaObject* kind;
    std::function<void(QWidget*)> act;
  };

  explicit ModalScript(std::vector<Step> steps = {}) : steps_(std::move(steps)) {
    QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] { Poll(); });
    poll_.start(10);
  }

  bool Done() const { return next_ == steps_.size(); }
  // Leaves later windows alone, for the next script.
  void Stop() { poll_.stop(); }
  std::size_t StepsRun() const { return next_; }
  const std::vector<std::string>& Unexpected() const { return unexpected_; }

 private:
  void Poll() {
    // A long run's bar under the chart is a step too, once each time it shows.
    if (next_ < steps_.size() && steps_[next_].kind == &RunBar::staticMetaObject) {
      RunBar* bar = VisibleRunBar();
      if (bar == nullptr) barHandled_ = nullptr;
      if (bar != nullptr && bar != barHandled_ && QApplication::activeModalWidget() == nullptr) {
        barHandled_ = bar;
        std::function<void(QWidget*)> act = steps_[next_++].act;
        QMetaObject::invokeMethod(
            bar, [act, bar] { act(bar); }, Qt::QueuedConnection);
        return;
      }
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || modal == handled_) return;
    handled_ = modal;
    if (next_ < steps_.size() && modal->metaObject()->inherits(steps_[next_].kind)) {
      std::function<void(QWidget*)> act = steps_[next_++].act;
      QMetaObject::invokeMethod(
          modal, [act, modal] { act(modal); }, Qt::QueuedConnection);
      return;
    }
    unexpected_.push_back(std::string(modal->metaObject()->className()) + " \"" +
                          modal->windowTitle().toStdString() + "\"");
    QMetaObject::invokeMethod(
        modal,
        [modal] {
          if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
          } else {
            modal->close();
          }
        },
        Qt::QueuedConnection);
  }

  std::vector<Step> steps_;
  std::size_t next_ = 0;
  QPointer<QWidget> handled_;
  QPointer<QWidget> barHandled_;
  std::vector<std::string> unexpected_;
  QTimer poll_;
};

#define EXPECT_SCRIPT_DONE(script)                                                              \
  do {                                                                                          \
    (script).Stop();                                                                            \
    EXPECT_TRUE((script).Done()) << "steps run: " << (script).StepsRun();                       \
    EXPECT_EQ((script).Unexpected(), std::vector<std::string>{}) << "windows no step expected"; \
  } while (false)

inline QtDialog* AsDialog(QWidget* modal) {
  auto* dialog = qobject_cast<QtDialog*>(modal);
  EXPECT_NE(dialog, nullptr) << modal->metaObject()->className();
  return dialog;
}

inline QLineEdit* Edit(QtDialog* dialog, int id) {
  auto* edit = qobject_cast<QLineEdit*>(dialog->Control(id));
  EXPECT_NE(edit, nullptr) << id;
  return edit;
}

// The entry is complete, as when the field loses the focus (an offscreen
// window may never have it to lose): the change handler runs, with any
// message box it shows, before this returns.
inline void LeaveField(QLineEdit* edit) {
  emit edit->editingFinished();
  QApplication::processEvents();
}

// Selects the field's text, types over it key by key and leaves the field.
inline void Type(QtDialog* dialog, int id, const QString& text) {
  QLineEdit* edit = Edit(dialog, id);
  edit->setFocus(Qt::MouseFocusReason);
  edit->selectAll();
  QTest::keyClicks(edit, text);
  LeaveField(edit);
}

// The whole text replaced at once, as a paste does, and the field left.
inline void Paste(QtDialog* dialog, int id, const QString& text) {
  QLineEdit* edit = Edit(dialog, id);
  edit->setFocus(Qt::MouseFocusReason);
  edit->selectAll();
  edit->insert(text);
  LeaveField(edit);
}

// The field emptied with the Backspace key, and left.
inline void Erase(QtDialog* dialog, int id) {
  QLineEdit* edit = Edit(dialog, id);
  edit->setFocus(Qt::MouseFocusReason);
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  LeaveField(edit);
}

// A radio button clicked on its indicator, OK or Cancel in their middle.
inline void ClickRadio(QtDialog* dialog, int id) {
  QWidget* radio = dialog->Control(id);
  QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, QPoint(6, radio->height() / 2));
}
inline void ClickButton(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }

inline QPushButton* ButtonWithText(QWidget* window, const QString& text) {
  for (QPushButton* button : window->findChildren<QPushButton*>()) {
    if (button->text() == text) return button;
  }
  ADD_FAILURE() << "no button " << text.toStdString();
  return nullptr;
}

struct SeenBox {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// A step that notes a message box and presses its OK.
inline ModalScript::Step Box(SeenBox& seen) {
  return {&QMessageBox::staticMetaObject, [&seen](QWidget* modal) {
            auto* box = static_cast<QMessageBox*>(modal);
            seen = {box->windowTitle(), box->text(), box->icon()};
            ClickButton(box->button(QMessageBox::Ok));
          }};
}

inline ModalScript::Step OnDialog(const std::function<void(QtDialog*)>& act) {
  return {&QtDialog::staticMetaObject, [act](QWidget* modal) {
            if (QtDialog* dialog = AsDialog(modal)) act(dialog);
          }};
}

// A program's window, shown and active. The random state is set once the
// window has made its document, so a test's runs are the same every time.
template <class Doc>
struct ProgramWindow {
  ProgramWindow(ProgramDefinition program, std::uint32_t seed) : main(std::move(program)) {
    g_randomState = seed;
    main.show();
    main.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
    QApplication::processEvents();
  }
  Doc& doc() { return static_cast<Doc&>(*main.document()); }
  // The chart as the widget paints it now.
  QImage Chart() { return main.chartView()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  // A command through its action, as the menu bar, the toolbar or a key sends it.
  void Command(int id) {
    QAction* action = main.action(id);
    ASSERT_NE(action, nullptr) << id;
    action->trigger();
    QApplication::processEvents();
  }
  // An item of the menu bar itself, not of one of its menus.
  void MenuBarItem(int id) {
    for (QAction* item : main.menuBar()->actions()) {
      if (item->menu() == nullptr && item->data().toInt() == id) {
        item->trigger();
        QApplication::processEvents();
        return;
      }
    }
    ADD_FAILURE() << "no menu bar item " << id;
  }
  // The same command clicked on its toolbar button.
  void ToolbarClick(int id) {
    ClickButton(main.toolBar()->widgetForAction(main.action(id)));
    QApplication::processEvents();
  }
  // File New from its key, with the window active; no window may open.
  void NewFromItsKey() {
    ModalScript none;
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QTest::keyClick(&main, Qt::Key_N, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_SCRIPT_DONE(none);
  }
  // A step for a long run's bar under the chart: waits until the chart shows
  // the run so far and notes it in `during`, then presses Cancel;
  // `cancelShown` tells whether the button was there.
  ModalScript::Step CancelRun(QImage& during, bool& cancelShown) {
    return {&RunBar::staticMetaObject, [this, &during, &cancelShown](QWidget* progress) {
              EXPECT_TRUE(QTest::qWaitFor([&] { return main.document()->Provisional(); }, 20000))
                  << "the chart draws the run as it goes";
              during = Chart();
              QPushButton* cancel = ButtonWithText(progress, "Cancel");
              cancelShown = cancel != nullptr;
              if (cancel != nullptr) ClickButton(cancel);
            }};
  }
  MainWindow main;
};

// Whether p or a pixel next to it has colour c (lines of 1 or 2 pixels).
inline bool Near(const QImage& image, QPoint p, QRgb c) {
  for (int y = p.y() - 1; y <= p.y() + 1; ++y) {
    for (int x = p.x() - 1; x <= p.x() + 1; ++x) {
      if (image.valid(x, y) && image.pixel(x, y) == c) return true;
    }
  }
  return false;
}

// A chart for a person to look at, in the artefacts folder when one is named.
inline void SaveArtifact(const QImage& image, const QString& name) {
  const QString dir = qEnvironmentVariable("SIM_ARTIFACTS");
  if (dir.isEmpty() || !QDir().mkpath(dir)) return;
  image.save(QDir(dir).filePath(name));
}

// Keeps the runs on one thread for the test, so a long run is long everywhere.
struct OneThread {
  OneThread() { SetThreadCount(1); }
  ~OneThread() { SetThreadCount(0); }
};

// Offscreen unless the environment names a platform; test-mode paths; the C
// numeric locale and the settings names the program's start-up gives; the
// application stays when a test closes its last window.
inline int RunAppTests(int argc, char** argv, const char* application) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  QCoreApplication::setOrganizationName(kSettingsOrganization);
  QCoreApplication::setApplicationName(application);
  QApplication::setQuitOnLastWindowClosed(false);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
