// Both programs' windows on a private X display with openbox as the window
// manager, driven by real events: xdotool presses keys and clicks the title
// bar's close button through the X server, and the window manager gives the
// focus, as on a desktop. Skipped where Xvfb, openbox or xdotool is missing.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageLayout>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "geometric/app/dunmere_program.h"
#include "geometric/document/dunmere_doc.h"
#include "geometric/ui/dialogs.h"
#include "platform/random_state_dialog.h"
#include "power/app/quillet_program.h"
#include "power/document/quillet_doc.h"
#include "power/ui/dialog_settings.h"
#include "shell/gui/chart_view.h"
#include "shell/gui/run_gui.h"
#include "shell/gui/step_bar.h"
#include "tests/dunmere_describe.h"
#include "tests/qt_app_support.h"
#include "tests/quillet_describe.h"
#include "tests/x11_session.h"
#include "tests/xdotool_actions.h"

namespace {

std::string g_noDisplay;  // why the session could not start; empty when it did

class X11Window : public testing::Test {
 protected:
  void SetUp() override {
    if (!g_noDisplay.empty()) GTEST_SKIP() << g_noDisplay;
  }
};

// For a key that closes the modal window the current step answers: the
// step returns at once, so that the window's own loop can end.
void KeysThenReturn(const QStringList& keys) {
  QProcess::startDetached("xdotool", QStringList{"key", "--delay", "30"} + keys);
}

void TypeText(const QString& text) { Xdo({"type", "--delay", "30", text}); }

// A click on the close button of the title bar that openbox draws round the
// window: the rightmost button of the bar, just left of the frame's edge.
void ClickCloseButton(QWidget* window) {
  const QRect client = window->geometry();
  const QRect frame = window->frameGeometry();
  ASSERT_GT(client.top(), frame.top()) << "the window manager drew no title bar";
  const int x = client.right() - 8;
  const int y = frame.top() + (client.top() - frame.top()) / 2;
  Xdo({"mousemove", "--sync", QString::number(x), QString::number(y), "click", "1"});
}

// A long run ends by itself after this, so that a fault fails the test
// instead of hanging it; a step notes whether it had to.
struct Fallback {
  explicit Fallback(QWidget* progress) {
    QTimer::singleShot(60000, progress, [this, progress] {
      used = true;
      if (QPushButton* cancel = ButtonWithText(progress, "Cancel")) cancel->click();
    });
  }
  bool used = false;
};

// A step that clicks the title bar's close button while the bar of a run
// shows under the chart.
ModalScript::Step CloseWhileRunning(QWidget* window, std::unique_ptr<Fallback>& fallback, bool& running) {
  return {&RunBar::staticMetaObject, [window, &fallback, &running](QWidget* progress) {
            fallback = std::make_unique<Fallback>(progress);
            running = progress->isVisible();
            ClickCloseButton(window);
          }};
}

TEST_F(X11Window, DunmereCloseButtonDuringARunCancelsItAndClosesTheWindow) {
  OneThread oneThread;
  ProgramWindow<CDunmereDoc> app(DunmereProgram(), 1);
  const std::string before = Describe(app.doc());
  std::unique_ptr<Fallback> fallback;
  bool running = false;
  // P-levels of 100000 samples of 100000 values: minutes on one thread.
  ModalScript script({OnDialog([](QtDialog* d) {
                        Paste(d, kEditSize, "100000");
                        Paste(d, kEditRepeats, "100000");
                        ClickButton(d->Control(kIdOk));
                      }),
                      CloseWhileRunning(&app.main, fallback, running)});
  app.Command(ID_P_LEVELS);
  EXPECT_SCRIPT_DONE(script);
  EXPECT_TRUE(running);
  ASSERT_NE(fallback, nullptr);
  EXPECT_FALSE(fallback->used) << "the close button did not stop the run";
  EXPECT_TRUE(Until([&] { return !app.main.isVisible(); })) << "the window stayed open";
  EXPECT_EQ(Describe(app.doc()), before) << "the cancelled run left its results behind";
}

TEST_F(X11Window, QuilletCloseButtonDuringARunCancelsItAndClosesTheWindow) {
  OneThread oneThread;
  ProgramWindow<CQuillet02bDoc> app(QuilletProgram(), 12345);
  app.Command(quillet_command::kMenuPLevels);
  const std::string before = Describe(app.doc());
  std::unique_ptr<Fallback> fallback;
  bool running = false;
  // P-Levels of 5000 tests of 10000 maxima of 10000 uniforms.
  ModalScript script({OnDialog([](QtDialog* d) {
                        Paste(d, DialogSettings::kPvCycles, "5000");
                        Paste(d, DialogSettings::kSampleSize, "10000");
                        Paste(d, DialogSettings::kNEmp, "10000");
                        ClickButton(d->Control(kIdOk));
                      }),
                      CloseWhileRunning(&app.main, fallback, running)});
  app.Command(quillet_command::kMenuSettings);
  EXPECT_SCRIPT_DONE(script);
  EXPECT_TRUE(running);
  ASSERT_NE(fallback, nullptr);
  EXPECT_FALSE(fallback->used) << "the close button did not stop the run";
  EXPECT_TRUE(Until([&] { return !app.main.isVisible(); })) << "the window stayed open";
  EXPECT_EQ(Describe(app.doc()), before) << "settings, results and model as they were";
}

// The checked button holds the radio group's one stop of the Tab key, and
// the arrow keys move the choice round the group in template order.
TEST_F(X11Window, DunmereSamplerChosenWithTabAndArrowKeys) {
  struct Row {
    const char* name;
    int command;
    QStringList arrows;
    int method;
    int button;
  };
  const Row rows[] = {
      {"Generate sample, Right", ID_GENERATE_SAMPLE, {"Right"}, 1, kRadioExponential},
      {"P-levels, Left round the start", ID_P_LEVELS, {"Left"}, 2, kRadioInverse},
      {"Power, Down Down Up", ID_POWER, {"Down", "Down", "Up"}, 1, kRadioExponential},
  };
  ProgramWindow<CDunmereDoc> app(DunmereProgram(), 1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    bool reached = false, chosen = false;
    ModalScript script({OnDialog([&](QtDialog* d) {
      Activate(d);
      // The group, the first field, has the focus at opening.
      reached = Until([&] { return d->focusWidget() == d->Control(kRadioBernoulli); });
      Keys(row.arrows);
      chosen = Until([&] { return d->Checked(row.button) && d->focusWidget() == d->Control(row.button); });
      Keys({"Return"});
    })});
    app.Command(row.command);
    EXPECT_SCRIPT_DONE(script);
    EXPECT_TRUE(reached) << "Tab did not reach the checked button";
    EXPECT_TRUE(chosen) << "the arrows did not move the choice";
    // The method the run used: the sample's is the document's own, the
    // repeated experiments keep theirs in their records.
    const CDunmereDoc& doc = app.doc();
    const int used = row.command == ID_P_LEVELS ? (doc.m_plev ? IndexOf(doc.m_plev->method) : -1)
                     : row.command == ID_POWER  ? (doc.m_power ? IndexOf(doc.m_power->method) : -1)
                                                : doc.m_method;
    EXPECT_EQ(used, row.method);
    app.doc().m_settings.sample.m_method = 0;  // the next dialog opens on Bernoulli again
  }
}

// A student types into the fields: the text stays as typed until the field
// is left, then the change handler clamps it.
TEST_F(X11Window, DunmereTypingADecimalKeepsIt) {
  ProgramWindow<CDunmereDoc> app(DunmereProgram(), 1);
  QString whileTyping, afterThreeTenths, afterZero;
  ModalScript script({OnDialog([&](QtDialog* d) {
    Activate(d);
    QLineEdit* p = Edit(d, kEditParameter);
    Keys({"Tab"});  // from the method group, the first field, to the parameter
    EXPECT_TRUE(Until([&] { return d->focusWidget() == p && p->selectedText() == p->text(); }));
    TypeText("0.3");
    EXPECT_TRUE(Until([&] { return p->text() == "0.3"; }));
    whileTyping = p->text();
    Keys({"Tab"});
    EXPECT_TRUE(Until([&] { return d->focusWidget() == d->Control(kEditSize); }));
    QApplication::processEvents();
    afterThreeTenths = p->text();
    Keys({"shift+Tab"});
    EXPECT_TRUE(Until([&] { return d->focusWidget() == p; }));
    TypeText("0");
    Keys({"Tab"});
    EXPECT_TRUE(Until([&] { return p->text() == "0.0001"; }));
    afterZero = p->text();
    Keys({"Return"});
  })});
  app.Command(ID_GENERATE_SAMPLE);
  EXPECT_SCRIPT_DONE(script);
  EXPECT_EQ(whileTyping, "0.3");
  EXPECT_EQ(afterThreeTenths, "0.3") << "typing 0.3 gives 0.3";
  EXPECT_EQ(afterZero, "0.0001") << "0 becomes the smallest value once the field is left";
  ASSERT_NE(app.doc().m_freq, nullptr);
  EXPECT_EQ(app.doc().m_freq->p, 0.0001);
}

// Time refuses 200000 once its field is left; the message goes away with
// Enter and the focus is back in the size field, whose value stays refused.
TEST_F(X11Window, DunmereTimeRefusesASizeAboveItsRange) {
  ProgramWindow<CDunmereDoc> app(DunmereProgram(), 1);
  const std::string before = Describe(app.doc());
  QString message;
  bool focusBack = false;
  QString sizeShown;
  ModalScript script({OnDialog([&](QtDialog* d) {
                        Activate(d);
                        // The size, the first field, has the focus at opening.
                        EXPECT_TRUE(Until([&] { return d->focusWidget() == d->Control(kEditSize); }));
                        TypeText("200000");
                        Keys({"Tab"});
                      }),
                      {&QMessageBox::staticMetaObject,
                       [&](QWidget* box) {
                         message = static_cast<QMessageBox*>(box)->text();
                         Activate(box);
                         KeysThenReturn({"Return"});
                       }},
                      OnDialog([&](QtDialog* d) {
                        focusBack = Until([&] { return d->focusWidget() == d->Control(kEditSize); });
                        sizeShown = Edit(d, kEditSize)->text();
                        Keys({"Escape"});
                      })});
  app.Command(ID_TIME);
  EXPECT_SCRIPT_DONE(script);
  EXPECT_EQ(message, "Please enter an integer between 0 and 100000.");
  EXPECT_TRUE(focusBack);
  EXPECT_EQ(sizeShown, "200000");
  EXPECT_EQ(Describe(app.doc()), before);
}

// A click in a field, its text selected with Ctrl+A, then typed over.
void ClickAndTypeOver(QWidget* field, const QString& text) {
  const QPoint at = field->mapToGlobal(field->rect().center());
  Xdo({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
  EXPECT_TRUE(Until([field] { return field->hasFocus(); }));
  Keys({"ctrl+a"});
  TypeText(text);
}

// "0,5" typed with the keyboard into a number field reads as 0.5 in both
// programs: Quillet's significance level and Dunmere's parameter.
TEST_F(X11Window, ADecimalCommaTypedIntoANumberField) {
  {
    ProgramWindow<CQuillet02bDoc> app(QuilletProgram(), 12345);
    ModalScript script({OnDialog([](QtDialog* d) {
      Activate(d);
      ClickAndTypeOver(d->Control(DialogSettings::kAlpha), "0,5");
      Keys({"Return"});
    })});
    app.Command(quillet_command::kMenuSettings);
    EXPECT_SCRIPT_DONE(script);
    EXPECT_EQ(app.doc().m_alpha, 0.5);
  }
  {
    ProgramWindow<CDunmereDoc> app(DunmereProgram(), 1);
    QString shown;
    ModalScript script({OnDialog([&](QtDialog* d) {
      Activate(d);
      ClickAndTypeOver(d->Control(kEditParameter), "0,25");
      Keys({"Tab"});
      EXPECT_TRUE(Until([&] { return Edit(d, kEditParameter)->text() == "0.25"; }));
      shown = Edit(d, kEditParameter)->text();
      Keys({"Return"});
    })});
    app.Command(ID_GENERATE_SAMPLE);
    EXPECT_SCRIPT_DONE(script);
    EXPECT_EQ(shown, "0.25") << "the change handler wrote the value back with a point";
    ASSERT_NE(app.doc().m_freq, nullptr);
    EXPECT_EQ(app.doc().m_freq->p, 0.25);
  }
}

// A click with the mouse in the middle of a control.
void ClickOn(QWidget* control) {
  const QPoint at = control->mapToGlobal(QPoint(6, control->height() / 2));
  Xdo({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

// A step that presses Escape in the window while a run's bar shows; `shown`
// tells whether it came.
ModalScript::Step EscapeTheRun(std::unique_ptr<Fallback>& fallback, bool& shown) {
  return {&RunBar::staticMetaObject, [&fallback, &shown](QWidget* progress) {
            fallback = std::make_unique<Fallback>(progress);
            shown = progress->isVisible();
            Activate(progress->window());
            KeysThenReturn({"Escape"});
          }};
}

// Settings confirmed with Enter, then the run stopped with Escape: the
// display stays as it was, and the next Settings dialog offers what was
// confirmed, so the next run takes it (the chopping stays Quantile-hist and
// P-Levels does not fail with "d.f. == 0!").
TEST_F(X11Window, QuilletCancelledRunKeepsTheConfirmedSettings) {
  OneThread oneThread;
  // Nothing on display yet: confirming Settings runs P-Levels.
  ProgramWindow<CQuillet02bDoc> app(QuilletProgram(), 12345);
  const std::string before = Describe(app.doc());
  const QImage chart = app.Chart();
  std::unique_ptr<Fallback> fallback;
  bool running = false, quantileOffered = false;
  QString sizeOffered;
  ModalScript script({OnDialog([](QtDialog* d) {
                        Activate(d);
                        ClickOn(d->Control(DialogSettings::kQuantile));
                        EXPECT_TRUE(Until([d] { return d->Checked(DialogSettings::kQuantile); }));
                        ClickAndTypeOver(d->Control(DialogSettings::kSampleSize), "10000");
                        // Long enough for the run bar: 10000 uniforms a variate.
                        ClickAndTypeOver(d->Control(DialogSettings::kNEmp), "10000");
                        Keys({"Return"});
                      }),
                      EscapeTheRun(fallback, running)});
  app.Command(quillet_command::kMenuSettings);
  EXPECT_SCRIPT_DONE(script);
  EXPECT_TRUE(running);
  ASSERT_NE(fallback, nullptr);
  EXPECT_FALSE(fallback->used) << "Escape did not stop the run";
  EXPECT_EQ(Describe(app.doc()), before) << "the display and its results as they were";
  EXPECT_EQ(app.Chart(), chart);

  ModalScript again({OnDialog([&](QtDialog* d) {
    Activate(d);
    quantileOffered = d->Checked(DialogSettings::kQuantile) && !d->Checked(DialogSettings::kEqualWidth);
    sizeOffered = Edit(d, DialogSettings::kSampleSize)->text();
    // Not first where the pointer already is: xdotool's --sync waits for a move.
    ClickAndTypeOver(d->Control(DialogSettings::kPvCycles), "100");
    ClickAndTypeOver(d->Control(DialogSettings::kNEmp), "5");
    Keys({"Return"});
  })});
  app.Command(quillet_command::kMenuSettings);
  EXPECT_SCRIPT_DONE(again);
  EXPECT_TRUE(quantileOffered) << "the next Settings offers the confirmed chopping";
  EXPECT_EQ(sizeOffered, "10000");
  // P-Levels ran (with nothing on display the mode stays as it was).
  EXPECT_EQ(app.doc().LastRefusal(), "") << "no \"d.f. == 0!\"";
  EXPECT_NE(app.doc().m_rejectRate, -1.0);
  EXPECT_EQ(app.doc().m_pvDist.count, 50);
  EXPECT_EQ(app.doc().m_shown.m_chopping, 1);
  EXPECT_EQ(app.doc().m_shown.m_sampleSize, 10000);
}

// In Dunmere the next Power dialog offers the values confirmed for the run
// that Escape stopped, not the defaults; the display stays as it was.
TEST_F(X11Window, DunmereCancelledRunKeepsTheConfirmedSettings) {
  OneThread oneThread;
  ProgramWindow<CDunmereDoc> app(DunmereProgram(), 1);
  const std::string before = Describe(app.doc());
  std::unique_ptr<Fallback> fallback;
  bool running = false;
  QString p, size, alpha, repeats;
  bool inverse = false;
  // Power of 100000 samples of 100000 values: minutes on one thread.
  ModalScript script({OnDialog([](QtDialog* d) {
                        Activate(d);
                        ClickOn(d->Control(kRadioInverse));
                        EXPECT_TRUE(Until([d] { return d->Checked(kRadioInverse); }));
                        ClickAndTypeOver(d->Control(kEditParameter), "0.3");
                        ClickAndTypeOver(d->Control(kEditSize), "100000");
                        ClickAndTypeOver(d->Control(kEditSecond), "0.1");
                        ClickAndTypeOver(d->Control(kEditRepeats), "100000");
                        Keys({"Return"});
                      }),
                      EscapeTheRun(fallback, running), OnDialog([&](QtDialog* d) {
                        Activate(d);
                        inverse = d->Checked(kRadioInverse);
                        p = Edit(d, kEditParameter)->text();
                        size = Edit(d, kEditSize)->text();
                        alpha = Edit(d, kEditSecond)->text();
                        repeats = Edit(d, kEditRepeats)->text();
                        Keys({"Escape"});
                      })});
  app.Command(ID_POWER);
  ASSERT_TRUE(Until([&] { return script.StepsRun() >= 2 && QApplication::activeModalWidget() == nullptr; }));
  EXPECT_EQ(Describe(app.doc()), before) << "the display and its results as they were";
  app.Command(ID_POWER);
  EXPECT_SCRIPT_DONE(script);
  EXPECT_TRUE(running);
  ASSERT_NE(fallback, nullptr);
  EXPECT_FALSE(fallback->used) << "Escape did not stop the run";
  EXPECT_TRUE(inverse);
  EXPECT_EQ(p, "0.3");
  EXPECT_EQ(size, "100000");
  EXPECT_EQ(alpha, "0.1");
  EXPECT_EQ(repeats, "100000");
  EXPECT_EQ(Describe(app.doc()), before) << "a cancelled dialog changes nothing";
}

// The columns of `image` holding anything but white, from the first to the last.
std::pair<int, int> InkColumns(const QImage& image) {
  int first = image.width(), last = -1;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if ((line[x] & 0xffffff) != 0xffffff) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
    }
  }
  return {first, last};
}

// Ctrl+P, then Enter in the print dialog, prints the chart scaled to the
// printable width of the page with the window's layout: rasterised, the ink
// spans the same share of that width as it does of the window.
TEST_F(X11Window, PrintFillsThePrintableWidth) {
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm is not installed";
  struct Row {
    const char* name;
    std::function<ProgramDefinition()> program;
    int command;
  };
  const Row rows[] = {
      {"Dunmere after a sample", DunmereProgram, ID_GENERATE_SAMPLE},
      {"Quillet0.2b after its sample test", QuilletProgram, quillet_command::kMenuSampleTest},
  };
  QTemporaryDir dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProgramWindow<Document> app(row.program(), 1);
    {
      ModalScript confirm({OnDialog([](QtDialog* d) { ClickButton(d->Control(kIdOk)); })});
      app.Command(row.command);
      confirm.Stop();
    }
    const QImage window = app.Chart();
    const QString pdf = dir.filePath(QString::fromStdString(row.program().applicationName) + ".pdf");
    app.main.printer().setOutputFormat(QPrinter::PdfFormat);
    app.main.printer().setOutputFileName(pdf);
    bool printDialog = false;
    ModalScript script({{&QPrintDialog::staticMetaObject, [&](QWidget* dialog) {
                           printDialog = true;
                           Activate(dialog);
                           KeysThenReturn({"Return"});
                         }}});
    Activate(&app.main);
    Keys({"ctrl+p"});
    ASSERT_TRUE(Until([&] { return script.Done() && QApplication::activeModalWidget() == nullptr; }));
    EXPECT_SCRIPT_DONE(script);
    EXPECT_TRUE(printDialog);
    ASSERT_TRUE(Until([&] { return QFileInfo(pdf).size() > 0; })) << "no PDF written";

    // One pixel a point: the page layout gives the printable area in points.
    const QString png = dir.filePath("page");
    ASSERT_EQ(QProcess::execute("pdftoppm", {"-r", "72", "-png", "-singlefile", pdf, png}), 0);
    const QImage page = QImage(png + ".png").convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());
    const QPageLayout layout = app.main.printer().pageLayout();
    const QRectF printable = layout.paintRect(QPageLayout::Point);
    const auto [windowFirst, windowLast] = InkColumns(window);
    // The chart's rows of the page, between the header and the verdict.
    const PageLayout laidOut = app.main.chartView()->PageLayoutOn(app.main.printer());
    const double points = 72.0 / app.main.printer().resolution();
    const int chartTop = static_cast<int>(printable.top() + laidOut.chart.top() * points);
    const QImage chartRows =
        page.copy(0, chartTop, page.width(), static_cast<int>(laidOut.chart.height() * points));
    const auto [pageFirst, pageLast] = InkColumns(chartRows);
    ASSERT_GE(pageLast, pageFirst) << "the page is blank";
    const double windowShare = (windowLast - windowFirst + 1.0) / window.width();
    const double pageShare = (pageLast - pageFirst + 1.0) / printable.width();
    std::printf("%s: ink %.1f of %.1f pt printable (%.3f; window %.3f), from %d pt\n", row.name,
                pageLast - pageFirst + 1.0, printable.width(), pageShare, windowShare, pageFirst);
    EXPECT_NEAR(pageShare, windowShare, 0.02) << "scaled to the printable width, aspect kept";
    EXPECT_NEAR(pageFirst - printable.left(), windowFirst * printable.width() / window.width(), 3.0)
        << "the window's layout, from the printable area's left edge";
    SaveArtifact(page, QString::fromStdString(row.program().applicationName) + "_printed.png");
  }
}

// Lock keys pressed on the keyboard: the panes show the keyboard's own
// state at start, at every key, and when the window becomes active again
// after a lock changed elsewhere.
TEST_F(X11Window, LockPanesShowTheKeyboardsLocks) {
  Keys({"Caps_Lock"});  // on before the program starts
  ProgramWindow<Document> app(QuilletProgram(), 1);
  QLabel* caps = app.main.indicatorPane(strings::kIndicatorCaps);
  QLabel* num = app.main.indicatorPane(strings::kIndicatorNum);
  QLabel* scroll = app.main.indicatorPane(strings::kIndicatorScroll);
  ASSERT_TRUE(caps && num && scroll);
  EXPECT_TRUE(caps->isEnabled()) << "Caps Lock on at start";
  EXPECT_FALSE(num->isEnabled());
  EXPECT_FALSE(scroll->isEnabled());

  Activate(&app.main);
  Keys({"Num_Lock"});
  EXPECT_TRUE(Until([&] { return num->isEnabled(); })) << "Num Lock pressed in the window";
  // Common keymaps leave the Scroll Lock light to the programs that use it;
  // lit from outside, it shows at the next key.
  ASSERT_TRUE(SetIndicator("Scroll Lock", true));
  Keys({"shift"});
  EXPECT_TRUE(Until([&] { return scroll->isEnabled(); })) << "Scroll Lock lit";

  // Caps Lock off while another window has the keyboard.
  QWidget other;
  other.setWindowTitle("another window");
  other.resize(200, 100);
  other.show();
  Activate(&other);
  Keys({"Caps_Lock"});
  QApplication::processEvents();
  Activate(&app.main);
  EXPECT_TRUE(Until([&] { return !caps->isEnabled(); })) << "read again on activation";
  EXPECT_TRUE(num->isEnabled());
  EXPECT_TRUE(scroll->isEnabled());
  SetIndicator("Scroll Lock", false);
  Keys({"Num_Lock"});  // as the next test expects the keyboard
  EXPECT_TRUE(Until([&] { return !num->isEnabled() && !scroll->isEnabled(); }));
}

// The pixels of the band's pen in a chart.
int BandPixels(const QImage& chart) {
  int n = 0;
  for (int y = 0; y < chart.height(); ++y)
    for (int x = 0; x < chart.width(); ++x) n += chart.pixel(x, y) == qRgb(0, 120, 255);
  return n;
}

// View > Show 95% Band from the keyboard, as a student opens the menu: the
// band appears around the P-levels diagonal with its count on the status
// bar, stays on for the next run and the next window, and once off again
// the chart is the same, pixel for pixel, as before.
TEST_F(X11Window, DunmereBandToggledFromTheViewMenu) {
  const QString key = QStringLiteral("view/showBand");
  struct Forget {
    QString key;
    ~Forget() { AppSettings("Dunmere").remove(key); }
  } forget{key};
  AppSettings("Dunmere").remove(key);

  ProgramWindow<CDunmereDoc> app(DunmereProgram(), 1);
  QAction* band = app.main.action(command::kViewBand);
  ASSERT_NE(band, nullptr);
  EXPECT_FALSE(band->isChecked()) << "off by default";
  ModalScript script({OnDialog([](QtDialog* d) { ClickButton(d->Control(kIdOk)); })});
  app.MenuBarItem(ID_P_LEVELS);
  EXPECT_SCRIPT_DONE(script);
  ASSERT_EQ(app.doc().m_mode, CDunmereDoc::ModePLevels);
  QApplication::processEvents();
  const QImage off = app.Chart();
  EXPECT_EQ(BandPixels(off), 0);

  Activate(&app.main);
  Keys({"alt+v", "b"});
  EXPECT_TRUE(Until([&] { return band->isChecked(); })) << "the menu item did not toggle";
  EXPECT_TRUE(Until([&] { return BandPixels(app.Chart()) > 100; })) << "no band drawn";
  const QString note = app.main.messagePane()->text();
  // The simultaneous band of 100 tests, with the curve's D and its p-value.
  EXPECT_TRUE(note.startsWith("Largest distance from the diagonal D = 0.1500, Kolmogorov-Smirnov p = "))
      << note.toStdString();
  EXPECT_TRUE(note.endsWith("the 95% band (±0.1340).")) << note.toStdString();
  EXPECT_EQ(note.count("Largest distance"), 1) << "the verdict and the band's note are one sentence";
  EXPECT_TRUE(AppSettings("Dunmere").value(key).toBool()) << "not remembered";

  {
    ProgramWindow<CDunmereDoc> next(DunmereProgram(), 1);
    EXPECT_TRUE(next.main.action(command::kViewBand)->isChecked()) << "a new window starts with the band";
  }

  Activate(&app.main);
  Keys({"alt+v", "b"});
  EXPECT_TRUE(Until([&] { return !band->isChecked(); }));
  EXPECT_TRUE(Until([&] { return app.Chart() == off; })) << "with the band off the chart is as before";

  // A run with the band on says its verdict, which is the band's note, once.
  band->trigger();
  ModalScript again({OnDialog([](QtDialog* d) { ClickButton(d->Control(kIdOk)); })});
  app.MenuBarItem(ID_P_LEVELS);
  EXPECT_SCRIPT_DONE(again);
  const QString said = app.main.messagePane()->text();
  EXPECT_TRUE(said.startsWith("Largest distance from the diagonal D = ")) << said.toStdString();
  EXPECT_EQ(said.count("Largest distance"), 1) << said.toStdString();
}

// The same in Quillet0.2b, whose View menu has the bars' items first.
TEST_F(X11Window, QuilletBandToggledFromTheViewMenu) {
  const QString key = QStringLiteral("view/showBand");
  struct Forget {
    QString key;
    ~Forget() { AppSettings("Quillet0.2b").remove(key); }
  } forget{key};
  AppSettings("Quillet0.2b").remove(key);

  ProgramWindow<CQuillet02bDoc> app(QuilletProgram(), 12345);
  app.Command(quillet_command::kMenuPLevels);
  ASSERT_EQ(app.doc().m_mode, CQuillet02bDoc::ModePLevels);
  QApplication::processEvents();
  const QImage off = app.Chart();
  EXPECT_EQ(BandPixels(off), 0);

  Activate(&app.main);
  Keys({"alt+v", "b"});
  QAction* band = app.main.action(command::kViewBand);
  EXPECT_TRUE(Until([&] { return band->isChecked(); }));
  EXPECT_TRUE(Until([&] { return BandPixels(app.Chart()) > 100; })) << "no band drawn";
  const QString note = app.main.messagePane()->text();
  EXPECT_TRUE(note.startsWith("Largest distance from the diagonal D = ")) << note.toStdString();
  EXPECT_TRUE(note.endsWith("the 95% band (±0.0428).")) << note.toStdString();
  EXPECT_EQ(note.count("Largest distance"), 1) << "the verdict and the band's note are one sentence";

  Activate(&app.main);
  Keys({"alt+v", "b"});
  EXPECT_TRUE(Until([&] { return !band->isChecked(); }));
  EXPECT_TRUE(Until([&] { return app.Chart() == off; })) << "with the band off the chart is as before";
  EXPECT_EQ(app.main.messagePane()->text().toStdString().find("95% band"), std::string::npos);
}

// A program's own settings for one test, so that the folder last used and the
// recent files of other tests running at the same time stay out of it.
struct OwnSettings {
  explicit OwnSettings(const QString& name) : before(QCoreApplication::applicationName()) {
    QCoreApplication::setApplicationName(name);
    AppSettings().clear();
  }
  ~OwnSettings() { QCoreApplication::setApplicationName(before); }
  QString before;
};

// A run confirmed with OK in its dialog, whatever its values.
template <class Doc>
void RunConfirmed(ProgramWindow<Doc>& app, int command) {
  ModalScript confirm({OnDialog([](QtDialog* d) { ClickButton(d->Control(kIdOk)); })});
  app.Command(command);
  confirm.Stop();
}

// The mouse moved to the middle of a widget, as a person rests it there.
void MouseOver(QWidget* widget) {
  const QPoint at = widget->mapToGlobal(widget->rect().center());
  Xdo({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
}

// File > Export Chart... from the keyboard: the dialog opens in the folder
// last used, the name is typed without an extension, and the PNG written is
// the chart on display.
TEST_F(X11Window, ExportChartFromTheFileMenuWritesAPng) {
  OwnSettings settings("X11 export chart test");
  QTemporaryDir dir;
  AppSettings().setValue("fileDialogs/lastFolder", dir.path());
  ProgramWindow<Document> app(DunmereProgram(), 1);
  RunConfirmed(app, ID_GENERATE_SAMPLE);
  QString folder;
  ModalScript script({{&QFileDialog::staticMetaObject, [&](QWidget* dialog) {
                         folder = static_cast<QFileDialog*>(dialog)->directory().absolutePath();
                         Activate(dialog);
                         TypeText("chart");
                         KeysThenReturn({"Return"});
                       }}});
  Activate(&app.main);
  Keys({"alt+f", "c"});
  const QString png = dir.filePath("chart.png");
  EXPECT_TRUE(Until([&] { return script.Done() && QFileInfo(png).size() > 0; }));
  EXPECT_SCRIPT_DONE(script);
  EXPECT_EQ(folder, QDir(dir.path()).absolutePath());
  const QImage written = QImage(png).convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(written, app.Chart()) << "the chart as the window shows it";
}

// Ctrl+C, and Edit > Copy Chart, put the chart on the clipboard.
TEST_F(X11Window, CopyChartFillsTheClipboard) {
  struct Row {
    const char* name;
    QStringList keys;
  };
  const Row rows[] = {{"Ctrl+C", {"ctrl+c"}}, {"Edit menu", {"alt+e", "c"}}};
  ProgramWindow<Document> app(QuilletProgram(), 12345);
  RunConfirmed(app, quillet_command::kMenuSampleTest);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QApplication::clipboard()->clear();
    Activate(&app.main);
    Keys(row.keys);
    EXPECT_TRUE(Until([] { return !QApplication::clipboard()->image().isNull(); }));
    EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), app.Chart());
  }
}

// Before any run Ctrl+P opens no print dialog, and the File menu shows
// Print, Copy and Export greyed; after a run they are there.
TEST_F(X11Window, PrintWaitsForSomethingOnDisplay) {
  ProgramWindow<Document> app(DunmereProgram(), 1);
  ModalScript none;
  Activate(&app.main);
  Keys({"ctrl+p", "ctrl+c"});
  QTest::qWait(300);
  EXPECT_SCRIPT_DONE(none);
  for (int id : {command::kFilePrint, command::kEditCopy, command::kFileExportChart, command::kFileExportCsv})
    EXPECT_FALSE(app.main.action(id)->isEnabled()) << id;
  RunConfirmed(app, ID_GENERATE_SAMPLE);
  Activate(&app.main);
  Keys({"alt+f"});
  QMenu* file = app.main.menuBar()->actions().front()->menu();
  EXPECT_TRUE(Until([&] { return file->isVisible(); }));
  for (int id : {command::kFilePrint, command::kEditCopy, command::kFileExportChart, command::kFileExportCsv})
    EXPECT_TRUE(app.main.action(id)->isEnabled()) << id;
  Keys({"Escape"});
}

// The mouse resting on each toolbar button shows its menu item's prompt in
// the status bar and its name as a tooltip.
TEST_F(X11Window, ToolbarButtonsShowTooltipAndPrompt) {
  struct Row {
    const char* name;
    std::function<ProgramDefinition()> program;
    int id;
    QString tooltip;
  };
  const Row rows[] = {
      {"Dunmere Generate sample", DunmereProgram, ID_GENERATE_SAMPLE, "Generate sample (Ctrl+1)"},
      {"Dunmere Time", DunmereProgram, 32783, "Time (Ctrl+4)"},
      {"Quillet sample test", QuilletProgram, 32776, "Sample test"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProgramWindow<Document> app(row.program(), 1);
    Activate(&app.main);
    QAction* command = app.main.action(row.id);
    ASSERT_FALSE(command->statusTip().isEmpty());
    MouseOver(app.main.toolBar()->widgetForAction(command));
    EXPECT_TRUE(Until([&] { return app.main.statusBar()->currentMessage() == command->statusTip(); }));
    EXPECT_TRUE(Until([&] { return QToolTip::isVisible() && QToolTip::text() == row.tooltip; }));
    Xdo({"mousemove", "--sync", "0", "0"});
    QToolTip::hideText();
  }
}

// Save As with a name typed bare writes an experiment file with .json; the
// next dialog starts in that folder.
TEST_F(X11Window, SaveAsAddsTheSuffixAndTheNextDialogStartsThere) {
  OwnSettings settings("X11 save as test");
  QTemporaryDir dir;
  AppSettings().setValue("fileDialogs/lastFolder", dir.path());
  ProgramWindow<Document> app(QuilletProgram(), 12345);
  RunConfirmed(app, quillet_command::kMenuSampleTest);
  QString filter, openFolder;
  ModalScript script({{&QFileDialog::staticMetaObject,
                       [&](QWidget* dialog) {
                         filter = static_cast<QFileDialog*>(dialog)->selectedNameFilter();
                         Activate(dialog);
                         TypeText("exp1");
                         KeysThenReturn({"Return"});
                       }},
                      {&QFileDialog::staticMetaObject, [&](QWidget* dialog) {
                         openFolder = static_cast<QFileDialog*>(dialog)->directory().absolutePath();
                         Activate(dialog);
                         KeysThenReturn({"Escape"});
                       }}});
  Activate(&app.main);
  Keys({"alt+f", "a"});
  EXPECT_TRUE(Until([&] { return QFileInfo(dir.filePath("exp1.json")).size() > 0; }));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("exp1")));
  EXPECT_EQ(app.main.windowTitle().left(9), "exp1.json");
  Activate(&app.main);
  Keys({"ctrl+o"});
  EXPECT_TRUE(Until([&] { return script.Done() && QApplication::activeModalWidget() == nullptr; }));
  EXPECT_SCRIPT_DONE(script);
  EXPECT_EQ(filter, "Experiment files (*.json)");
  EXPECT_EQ(openFolder, QDir(dir.path()).absolutePath());
}

// A recent file deleted since: its entry, chosen from the File menu, says so
// and leaves the list.
TEST_F(X11Window, AMissingRecentFileSaysSoAndLeavesTheList) {
  OwnSettings settings("X11 recent file test");
  ProgramDefinition program = DunmereProgram();
  program.applicationName = "X11 recent file test";  // the list is kept under the program's name
  AppSettings("X11 recent file test").clear();
  QTemporaryDir dir;
  ProgramWindow<Document> app(std::move(program), 1);
  {
    ModalScript save({{&QFileDialog::staticMetaObject, [&](QWidget* dialog) {
                         auto* files = static_cast<QFileDialog*>(dialog);
                         files->setDirectory(dir.path());
                         // (selectFile leaves the name field alone once it has the focus.)
                         files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText("gone.json");
                         static_cast<QDialog*>(files)->accept();
                       }}});
    app.Command(command::kFileSaveAs);
    EXPECT_SCRIPT_DONE(save);
  }
  ASSERT_EQ(app.main.action(command::kFileMru1)->text(), "&1 gone.json");
  ASSERT_TRUE(QFile::remove(dir.filePath("gone.json")));
  QString message;
  ModalScript script({{&QMessageBox::staticMetaObject, [&](QWidget* box) {
                         message = static_cast<QMessageBox*>(box)->text();
                         Activate(box);
                         KeysThenReturn({"Return"});
                       }}});
  Activate(&app.main);
  Keys({"alt+f", "1"});
  EXPECT_TRUE(Until([&] { return script.Done() && QApplication::activeModalWidget() == nullptr; }));
  EXPECT_SCRIPT_DONE(script);
  EXPECT_TRUE(message.contains("gone.json no longer exists")) << message.toStdString();
  EXPECT_FALSE(app.main.action(command::kFileMru1)->isEnabled()) << "the list is empty again";
}

// A long run's bar under the chart names the experiment and counts its
// tests; Cancel clicked with the mouse leaves "Cancelled" on the status bar.
TEST_F(X11Window, ProgressNamesTheRunAndCancelSaysCancelled) {
  OneThread oneThread;
  ProgramWindow<CDunmereDoc> app(DunmereProgram(), 1);
  QString counting;
  std::unique_ptr<Fallback> fallback;
  const QRegularExpression line("^P-levels: [0-9]{1,3}(,[0-9]{3})* of 100,000 tests$");
  ModalScript script({OnDialog([](QtDialog* d) {
                        Paste(d, kEditSize, "100000");
                        Paste(d, kEditRepeats, "100000");
                        ClickButton(d->Control(kIdOk));
                      }),
                      {&RunBar::staticMetaObject, [&](QWidget* progress) {
                         fallback = std::make_unique<Fallback>(progress);
                         QLabel* label = static_cast<RunBar*>(progress)->label();
                         // Wait for a count past zero, so the line is seen to move.
                         Until([&] {
                           return line.match(label->text()).hasMatch() &&
                                  !label->text().startsWith("P-levels: 0 ");
                         });
                         counting = label->text();
                         SaveArtifact(progress->window()->grab().toImage(), "dunmere_progress.png");
                         Activate(progress->window());
                         QPushButton* cancel = ButtonWithText(progress, "Cancel");
                         if (cancel != nullptr) MouseOver(cancel);
                         Xdo({"click", "1"});
                       }}});
  app.Command(ID_P_LEVELS);
  EXPECT_SCRIPT_DONE(script);
  EXPECT_TRUE(line.match(counting).hasMatch()) << counting.toStdString();
  ASSERT_NE(fallback, nullptr);
  EXPECT_FALSE(fallback->used) << "the click did not cancel";
  EXPECT_EQ(app.main.messagePane()->text(), "Cancelled");
}

// While a long run goes the window answers: the chart draws the run so far
// and moves on, a resize lays it out afresh, the commands that would start
// another run are off (a click on one opens nothing), the View menu still
// opens from the keyboard; Cancel then puts the display before the run back.
TEST_F(X11Window, ARunDrawsItsChartAsItGoesAndTheWindowAnswersMeanwhile) {
  OneThread oneThread;
  ProgramWindow<CDunmereDoc> app(DunmereProgram(), 1);
  {
    ModalScript quick({OnDialog([](QtDialog* d) { ClickButton(d->Control(kIdOk)); })});
    app.Command(ID_P_LEVELS);
    EXPECT_SCRIPT_DONE(quick);
  }
  const std::string before = Describe(app.doc());
  const QImage shownBefore = app.Chart();
  std::unique_ptr<Fallback> fallback;
  bool provisional = false, moved = false, startOff = false, resized = false, bandOn = false;
  ModalScript script({OnDialog([](QtDialog* d) {
                        Paste(d, kEditSize, "100000");
                        Paste(d, kEditRepeats, "100000");
                        ClickButton(d->Control(kIdOk));
                      }),
                      {&RunBar::staticMetaObject, [&](QWidget* bar) {
                         fallback = std::make_unique<Fallback>(bar);
                         provisional = Until([&] { return app.doc().Provisional(); });
                         QApplication::processEvents();
                         std::vector<QPointer<QLabel>> legendRows;
                         for (QLabel* label : app.main.findChild<QWidget*>("legend")->findChildren<QLabel*>())
                           legendRows.emplace_back(label);
                         const QImage first = app.Chart();
                         moved = QTest::qWaitFor([&] { return app.Chart() != first; }, 20000);
                         // The legend stays put while the run refreshes the panel.
                         EXPECT_FALSE(legendRows.empty());
                         for (const QPointer<QLabel>& row : legendRows)
                           EXPECT_TRUE(row != nullptr && row->isVisible()) << "the legend was made again";
                         SaveArtifact(app.main.grab().toImage(), "dunmere_run_in_progress.png");
                         QWidget* start = app.main.toolBar()->widgetForAction(app.main.action(ID_P_LEVELS));
                         startOff = start != nullptr && !start->isEnabled();
                         if (start != nullptr) {
                           MouseOver(start);
                           Xdo({"click", "1"});
                         }
                         const QSize size = app.main.chartView()->size();
                         Xdo({"windowsize", "--sync", QString::number(app.main.winId()),
                              QString::number(app.main.width() + 120),
                              QString::number(app.main.height() + 60)});
                         resized = Until([&] { return app.main.chartView()->size() != size; });
                         Activate(&app.main);
                         Keys({"alt+v", "b"});
                         bandOn = Until([&] { return app.main.action(command::kViewBand)->isChecked(); });
                         Keys({"alt+v", "b"});
                         Until([&] { return !app.main.action(command::kViewBand)->isChecked(); });
                         MouseOver(static_cast<RunBar*>(bar)->cancelButton());
                         Xdo({"click", "1"});
                       }}});
  app.Command(ID_P_LEVELS);
  EXPECT_SCRIPT_DONE(script);
  EXPECT_TRUE(provisional) << "the document shows the run so far";
  EXPECT_TRUE(moved) << "the chart moves on as the run goes";
  EXPECT_TRUE(startOff) << "P-levels is off during the run";
  EXPECT_TRUE(resized);
  EXPECT_TRUE(bandOn) << "View > Show 95% Band works from the keyboard during the run";
  ASSERT_NE(fallback, nullptr);
  EXPECT_FALSE(fallback->used) << "the click did not cancel";
  EXPECT_FALSE(app.doc().Provisional());
  EXPECT_EQ(Describe(app.doc()), before);
  EXPECT_EQ(app.main.messagePane()->text(), "Cancelled");
  EXPECT_TRUE(app.main.action(ID_P_LEVELS)->isEnabled()) << "and on again after it";
  EXPECT_NE(app.Chart().size(), shownBefore.size());
}

// Generate sample step by step, from the View menu with the keyboard: Step
// clicked with the mouse draws one value at a time and its line says how;
// the speed control then finishes the sample by itself, and the document
// and chart are those of the sample drawn at once. Stop after two values
// puts the display back.
TEST_F(X11Window, DunmereSampleStepByStepGrowsValueByValueAndEndsAsDrawnAtOnce) {
  OneThread oneThread;
  std::string atOnce;
  QImage atOnceChart;
  {
    ProgramWindow<CDunmereDoc> reference(DunmereProgram(), 1);
    ModalScript ok({OnDialog([](QtDialog* d) { ClickButton(d->Control(kIdOk)); })});
    reference.Command(ID_GENERATE_SAMPLE);
    EXPECT_SCRIPT_DONE(ok);
    atOnce = Describe(reference.doc());
    atOnceChart = reference.Chart();
  }
  ProgramWindow<CDunmereDoc> app(DunmereProgram(), 1);
  StepBar* bar = app.main.stepBar();
  ASSERT_NE(bar, nullptr);
  ModalScript script({OnDialog([](QtDialog* d) {
    Activate(d);
    Keys({"Return"});
  })});
  Activate(&app.main);
  Keys({"alt+v", "s"});
  ASSERT_TRUE(Until([&] { return bar->isVisible(); })) << "the step bar shows";
  EXPECT_SCRIPT_DONE(script);
  EXPECT_FALSE(app.main.action(ID_GENERATE_SAMPLE)->isEnabled()) << "no run meanwhile";
  EXPECT_TRUE(bar->label()->text().startsWith("Value 0 of 100")) << bar->label()->text().toStdString();
  const QImage empty = app.Chart();
  MouseOver(bar->stepButton());
  for (int i = 0; i < 3; ++i) Xdo({"click", "1"});
  EXPECT_TRUE(Until([&] { return bar->label()->text().startsWith("Value 3 of 100. Bernoulli: "); }))
      << bar->label()->text().toStdString();
  EXPECT_EQ(app.doc().m_freq->sampleSize, 3);
  EXPECT_NE(app.Chart(), empty) << "the histogram grows";
  SaveArtifact(app.main.grab().toImage(), "dunmere_step_by_step.png");
  // The fastest speed, chosen from the keyboard, draws the rest by itself.
  bar->speed()->setFocus(Qt::OtherFocusReason);
  EXPECT_TRUE(Until([&] { return bar->speed()->hasFocus(); }));
  Keys({"End"});
  EXPECT_TRUE(Until([&] { return !bar->isVisible(); })) << "the sample finished";
  EXPECT_EQ(Describe(app.doc()), atOnce);
  // The chart has its height back from the bar.
  EXPECT_TRUE(Until([&] { return app.Chart().size() == atOnceChart.size(); }))
      << app.Chart().height() << " " << atOnceChart.height();
  EXPECT_EQ(app.Chart(), atOnceChart);
  EXPECT_TRUE(app.main.action(ID_GENERATE_SAMPLE)->isEnabled());

  const std::string before = Describe(app.doc());
  ModalScript again({OnDialog([](QtDialog* d) { ClickButton(d->Control(kIdOk)); })});
  app.Command(ID_STEP_SAMPLE);
  EXPECT_SCRIPT_DONE(again);
  ASSERT_TRUE(bar->isVisible());
  // Not where the pointer already is: xdotool's --sync waits for a move.
  ClickOn(bar->stepButton());
  EXPECT_TRUE(Until([&] { return bar->label()->text().startsWith("Value 1 of 100."); }));
  Xdo({"click", "1"});
  EXPECT_TRUE(Until([&] { return bar->label()->text().startsWith("Value 2 of 100."); }));
  MouseOver(bar->stopButton());
  Xdo({"click", "1"});
  EXPECT_TRUE(Until([&] { return !bar->isVisible(); }));
  EXPECT_EQ(Describe(app.doc()), before);
  EXPECT_TRUE(Until([&] { return app.Chart() == atOnceChart; })) << "the display before the steps is back";
}

// A file refused at start-up shows its message box over the main window,
// not at the corner of the screen where the window manager had yet to place it.
TEST_F(X11Window, AMessageBoxAtStartUpStandsOverTheWindow) {
  QTemporaryDir dir;
  const QString bad = dir.filePath("bad.json");
  {
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an experiment");
  }
  MainWindow main(DunmereProgram());
  QRect window, box;
  ModalScript script({{&QMessageBox::staticMetaObject, [&](QWidget* shown) {
                         Activate(shown);
                         window = main.frameGeometry();
                         box = shown->frameGeometry();
                         KeysThenReturn({"Return"});
                       }}});
  ShowWindowWithFile(main, bad);
  EXPECT_TRUE(Until([&] { return script.Done() && QApplication::activeModalWidget() == nullptr; }));
  EXPECT_SCRIPT_DONE(script);
  std::printf("window %d,%d %dx%d; box %d,%d %dx%d\n", window.x(), window.y(), window.width(),
              window.height(), box.x(), box.y(), box.width(), box.height());
  EXPECT_TRUE(window.contains(box.center())) << "the box stands over the window";
  EXPECT_LE(std::abs(box.center().x() - window.center().x()), 40) << "centred across";
  EXPECT_LE(std::abs(box.center().y() - window.center().y()), 60) << "centred down";
  main.close();
}

// The window id of a process's main window, once it shows.
QString WindowOf(const QProcess& process) {
  QProcess search;
  search.start("xdotool",
               {"search", "--sync", "--onlyvisible", "--pid", QString::number(process.processId())});
  if (!search.waitForFinished(15000)) return {};
  return QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).value(0);
}

// File > Exit and the title bar's close button end the whole process within a
// moment, also after a run and a print dialog. The time is printed; the bound
// is loose, for a shared machine.
TEST_F(X11Window, TheProcessEndsSoonAfterExitOrTheCloseButton) {
  struct Row {
    const char* name;
    const char* program;
    QStringList before;  // keys in the window first
    bool closeButton;
  };
  const Row rows[] = {
      {"Quillet, File > Exit after P-Levels", QUILLET_EXE, {"alt+m", "p"}, false},
      {"Quillet, close button after the print dialog", QUILLET_EXE, {"alt+m", "s", "ctrl+p", "Escape"}, true},
      // Alt takes the menu bar: File, Edit, then Generate sample, and its dialog's OK.
      {"Dunmere, File > Exit after a sample",
       DUNMERE_EXE,
       {"alt", "Right", "Right", "Return", "Return"},
       false},
      {"Dunmere, close button", DUNMERE_EXE, {}, true},
      // A chart of many cells on display (p 0.0001, size 100000).
      {"Dunmere, close button after a sample of many cells",
       DUNMERE_EXE,
       {"alt", "Right", "Right", "Return", "Tab", "Tab", "Tab", "type:0.0001", "Tab", "type:100000",
        "Return"},
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(row.program, {});
    ASSERT_TRUE(program.waitForStarted());
    const QString window = WindowOf(program);
    ASSERT_FALSE(window.isEmpty()) << "no window";
    Xdo({"windowactivate", "--sync", window});
    for (const QString& key : row.before) {
      if (key.startsWith("type:")) {
        TypeText(key.mid(5));
      } else {
        Xdo({"key", key});
      }
      QTest::qWait(300);
    }
    Xdo({"windowactivate", "--sync", window});
    QElapsedTimer clock;
    qint64 ms = -1;
    QObject::connect(&program, &QProcess::finished, [&] { ms = clock.elapsed(); });
    if (row.closeButton) {
      int x = 0, y = 0;
      ASSERT_TRUE(CloseButtonPoint(window.toULong(), x, y));
      Xdo({"mousemove", "--sync", QString::number(x), QString::number(y)});
      clock.start();
      Xdo({"click", "1"});
    } else {
      Xdo({"key", "alt+f"});
      QTest::qWait(200);
      clock.start();
      Xdo({"key", "x"});
    }
    const bool ended = Until([&] { return ms >= 0; });
    std::printf("%s: the process ended %lld ms after the click or key\n", row.name,
                static_cast<long long>(ms));
    if (!ended) program.kill();
    EXPECT_TRUE(ended);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_LT(ms, 1500) << "a loose bound; the time itself is printed";
  }
}

// On a real display, in each program's window at its first size, the period
// note shows whole, and resting the mouse on it shows the whole sentence.
TEST_F(X11Window, ThePeriodNoteShowsWholeInTheWindow) {
  struct Row {
    const char* name;
    std::function<ProgramDefinition()> program;
  };
  const Row rows[] = {{"Quillet0.2b", QuilletProgram}, {"Dunmere", DunmereProgram}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProgramWindow<Document> app(row.program(), 1);
    // Far past the period, with eighteen digits to show.
    const std::uint64_t draws = 999'999'999'999'999'999;
    if (auto* quillet = dynamic_cast<CQuillet02bDoc*>(&app.doc())) quillet->m_draws = draws;
    if (auto* dunmere = dynamic_cast<CDunmereDoc*>(&app.doc())) dunmere->m_draws = draws;
    app.main.ShowPeriodNote();
    QApplication::processEvents();
    QLabel* pane = app.main.messagePane();
    EXPECT_TRUE(pane->text().startsWith("Drew 999,999,999,999,999,999 numbers"))
        << pane->text().toStdString();
    EXPECT_LE(pane->fontMetrics().horizontalAdvance(pane->text()), pane->contentsRect().width())
        << "cut off at the default width";
    Activate(&app.main);
    MouseOver(pane);
    EXPECT_TRUE(Until([&] { return QToolTip::isVisible() && QToolTip::text() == pane->toolTip(); }));
    EXPECT_TRUE(pane->toolTip().startsWith("This run drew 999,999,999,999,999,999 random numbers"));
    SaveArtifact(app.main.grab().toImage(), QString("%1_period_note.png").arg(row.name));
    Xdo({"mousemove", "--sync", "0", "0"});
    QToolTip::hideText();
  }
}
}  // namespace

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  X11Session session;
  // Listing the tests needs no display.
  g_noDisplay = listing ? "only listing" : session.Start();
  return RunAppTests(argc, argv, "Windows");
}

// Dunmere's four run commands open their dialogs from the keys their
// tooltips name, pressed as a user presses them.
TEST_F(X11Window, DunmereRunCommandsOpenFromTheirKeys) {
  const std::pair<QString, QString> rows[] = {
      {"ctrl+1", "Generate sample"}, {"ctrl+2", "P-levels"}, {"ctrl+3", "Power"}, {"ctrl+4", "Time"}};
  ProgramWindow<CDunmereDoc> app(DunmereProgram(), 1);
  const std::string before = Describe(app.doc());
  for (const auto& [key, caption] : rows) {
    SCOPED_TRACE(key.toStdString());
    Activate(&app.main);
    QString seen;
    // Closed from its own loop, so that a key gone astray cannot hold it open.
    ModalScript script({OnDialog([&seen](QtDialog* d) {
      seen = d->windowTitle();
      QMetaObject::invokeMethod(d, &QDialog::reject, Qt::QueuedConnection);
    })});
    KeysThenReturn({key});
    EXPECT_TRUE(Until([&] { return seen == caption && QApplication::activeModalWidget() == nullptr; }));
    EXPECT_SCRIPT_DONE(script);
  }
  EXPECT_EQ(Describe(app.doc()), before) << "Cancel ran nothing";
}

// Edit > Random State...: a student types a name, the next run starts from
// the state it gives and the experiment file keeps it; a refused entry says
// why and changes nothing.
TEST_F(X11Window, RandomStateFromANameIsUsedAndSaved) {
  ProgramWindow<CDunmereDoc> app(DunmereProgram(), 1);
  QString shown, selected;
  ModalScript named({OnDialog([&](QtDialog* d) {
    Activate(d);
    auto* entry = Edit(d, RandomStateDialog::kEntry);
    EXPECT_TRUE(Until([&] { return d->focusWidget() == entry; }));
    shown = qobject_cast<QLabel*>(d->Control(RandomStateDialog::kCurrent))->text();
    selected = entry->selectedText();
    TypeText("Maria Lopez");
    EXPECT_TRUE(Until([&] { return entry->text() == "Maria Lopez"; }));
    KeysThenReturn({"Return"});
  })});
  app.Command(command::kEditRandomState);
  EXPECT_SCRIPT_DONE(named);
  EXPECT_EQ(shown, "Current state: 1");
  EXPECT_EQ(selected, "1") << "typing replaces the state shown";
  const std::uint32_t state = RandomState::OfName("Maria Lopez");
  EXPECT_EQ(g_randomState, state);

  QString message;
  ModalScript refused(
      {OnDialog([&](QtDialog* d) {
         Activate(d);
         TypeText("3.5");
         KeysThenReturn({"Return"});
       }),
       {&QMessageBox::staticMetaObject,
        [&](QWidget* box) {
          message = static_cast<QMessageBox*>(box)->text();
          Activate(box);
          KeysThenReturn({"Return"});
        }},
       OnDialog([&](QtDialog* d) {
         EXPECT_TRUE(Until([&] { return d->focusWidget() == d->Control(RandomStateDialog::kEntry); }));
         KeysThenReturn({"Escape"});
       })});
  app.Command(command::kEditRandomState);
  EXPECT_SCRIPT_DONE(refused);
  EXPECT_EQ(message, QString::fromLatin1(kRandomStateMessage.data(), kRandomStateMessage.size()));
  EXPECT_EQ(g_randomState, state);

  ModalScript run({OnDialog([](QtDialog* d) { ClickButton(d->Control(kIdOk)); })});
  app.Command(ID_GENERATE_SAMPLE);
  EXPECT_SCRIPT_DONE(run);
  EXPECT_EQ(app.doc().m_seed, state) << "the run started from the name's state";
  QTemporaryDir dir;
  const QString path = dir.filePath("maria.json");
  const Outcome<> written = app.main.definition().saveFile(*app.main.document(), nullptr, path.toStdString());
  ASSERT_TRUE(written) << written.message();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
  EXPECT_EQ(saved.value("seed").toDouble(), static_cast<double>(state));
  EXPECT_EQ(saved.value("randomState").toDouble(), static_cast<double>(g_randomState));
}

// Quillet starts with the settings confirmed in its last run, each read back
// as a file's member is read: a value refused there is ignored, the others
// are taken; what OK confirms is stored for the next start.
TEST_F(X11Window, QuilletRemembersTheConfirmedSettingsBetweenRuns) {
  QSettings& store = AppSettings(QStringLiteral("Quillet0.2b"));
  store.setValue("settings/sampleSize", "250");
  store.setValue("settings/alpha", "7");
  store.setValue("settings/chopping", "1");
  QString offered;
  {
    ProgramWindow<CQuillet02bDoc> app(QuilletProgram(), 12345);
    EXPECT_EQ(app.doc().m_sampleSize, 250);
    EXPECT_EQ(app.doc().m_alpha, 0.2) << "a level of 7 is ignored";
    EXPECT_EQ(app.doc().m_chopping, 1);
    ModalScript script({OnDialog([&](QtDialog* d) {
      Activate(d);
      offered = Edit(d, DialogSettings::kSampleSize)->text();
      // The sample size has the focus with its text selected: typing replaces it.
      EXPECT_TRUE(Until([d] { return d->focusWidget() == d->Control(DialogSettings::kSampleSize); }));
      TypeText("300");
      Keys({"Return"});
    })});
    app.Command(quillet_command::kMenuSettings);
    EXPECT_SCRIPT_DONE(script);
    EXPECT_EQ(app.doc().m_sampleSize, 300);
  }
  EXPECT_EQ(offered, "250");
  EXPECT_EQ(store.value("settings/sampleSize").toString(), "300");
  EXPECT_EQ(store.value("settings/alpha").toString(), "0.2");
  ProgramWindow<CQuillet02bDoc> next(QuilletProgram(), 1);
  EXPECT_EQ(next.doc().m_sampleSize, 300);
  EXPECT_EQ(next.doc().m_chopping, 1);
  EXPECT_EQ(next.doc().m_alpha, 0.2);
}

// F1 opens the page on the display in view: the empty window's first, then
// the chart's once a run is on display.
TEST_F(X11Window, F1ExplainsTheChartOnDisplay) {
  ProgramWindow<CDunmereDoc> app(DunmereProgram(), 1);
  const auto pageShown = [&app](const QString& heading) {
    QString text;
    ModalScript script({{&QDialog::staticMetaObject, [&text](QWidget* page) {
                           if (auto* browser = page->findChild<QTextBrowser*>("howToRead"))
                             text = browser->toPlainText();
                           QMetaObject::invokeMethod(page, "reject", Qt::QueuedConnection);
                         }}});
    Activate(&app.main);
    KeysThenReturn({"F1"});
    EXPECT_TRUE(Until([&] { return !text.isEmpty() && QApplication::activeModalWidget() == nullptr; }));
    EXPECT_SCRIPT_DONE(script);
    EXPECT_TRUE(text.startsWith(heading + "\n")) << text.left(60).toStdString();
  };
  pageShown("Nothing is on display yet");
  ModalScript run({OnDialog([](QtDialog* d) { ClickButton(d->Control(kIdOk)); })});
  app.Command(ID_GENERATE_SAMPLE);
  EXPECT_SCRIPT_DONE(run);
  pageShown("Generate sample");
}
