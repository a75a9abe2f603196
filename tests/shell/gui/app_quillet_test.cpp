// Quillet0.2b's window with its real document and view, driven offscreen the
// way a student drives it: the Model commands from the menu and the toolbar,
// the Settings dialog typed into and confirmed or cancelled, refused values
// and the refused merge, titles and the painted chart, size limits, New, and
// long runs that are cancelled or cut short by closing the window.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <charconv>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/uniform.h"
#include "power/app/quillet_program.h"
#include "power/document/quillet_doc.h"
#include "power/model/generator.h"
#include "power/model/stacks.h"
#include "power/ui/dialog_settings.h"
#include "shell/gui/about_dialog.h"
#include "shell/gui/results_panel.h"
#include "tests/qt_app_support.h"
#include "tests/quillet_describe.h"

namespace {

// Follows each command from the window through the document to single pixels of the chart. Dialogs
// are answered by a ModalScript set up before the command that opens them. The document supplies
// both the results and m_frame, whose X() and Y() turn chart units into pixels, so the chart
// helpers compute where a bar or curve must lie and look there. That frame belongs to the last
// painted size, which is why Chart() is called before a helper reads it. Tests of refused,
// cancelled or closed runs compare Describe() and the picture with copies taken earlier.
struct App : ProgramWindow<CQuillet02bDoc> {
  App() : ProgramWindow(QuilletProgram(), 12345) {}  // the same runs every time
};

// Colours of the Quillet chart.
constexpr QRgb kRedBar = qRgb(255, 0, 0);
constexpr QRgb kGreenBar = qRgb(0, 255, 0);
// The legend's red and green are 200 where the bars have 255, so an exact match tells a legend
// square from a bar.
constexpr QRgb kLegendRed = qRgb(200, 0, 0);
constexpr QRgb kLegendGreen = qRgb(0, 200, 0);
constexpr QRgb kLegendBlue = qRgb(0, 0, 200);

// Counts the pixels that differ from c, so 0 means the region is entirely of that colour. Both
// edges of the region are included, as QRect's right() and bottom() are its last pixels.
int CountNot(const QImage& image, QRect region, QRgb c) {
  int n = 0;
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x) n += image.pixel(x, y) != c;
  }
  return n;
}

bool AllWhite(const QImage& image) { return CountNot(image, image.rect(), kWhite) == 0; }

// The axes, with their arrow heads past the last tick, in black.
void ExpectAxes(const QImage& image, const ChartFrame& f) {
  // Pixel rows grow downwards, so minus 5 is above the last tick, and plus 5 in the next line is
  // to the right of it.
  EXPECT_EQ(image.pixel(f.X(0), f.Y(f.yMax) - 5), kBlack) << "y axis above its last tick";
  EXPECT_EQ(image.pixel(f.X(f.xMax) + 5, f.Y(0)), kBlack) << "x axis past its last tick";
}

void ExpectLegend(const QImage& image, const ChartFrame& f, QRgb first, QRgb second) {
  // The legend column hangs on the right edge of the chart and its rows are fixed. At a client
  // width of 745 it starts at x = 565, and the two squares are probed at (575, 238) and (575,
  // 266).
  const int cx = f.clientWidth - 180;
  EXPECT_EQ(image.pixel(cx + 10, 238), first);
  EXPECT_EQ(image.pixel(cx + 10, 266), second);
  EXPECT_EQ(image.pixel(cx, 238), kBlack) << "the squares' outline";
}

// Rows of the caption column between the exponents and the legend.
int CaptionInk(const QImage& image, const ChartFrame& f) {
  // At a width of 745 this covers x from 565 to 734 and y from 100 to 199, which ends above the
  // legend's first square at 238.
  return CountNot(image, QRect(f.clientWidth - 180, 100, 170, 100), kWhite);
}

void ExpectSampleTestChart(App& app, const QImage& image) {
  const CQuillet02bDoc& d = app.doc();
  const ChartFrame& f = d.m_frame;
  // The pixel positions below come from the frame, so they mean something only if the frame was
  // laid out for an image of this size.
  ASSERT_EQ(f.clientWidth, image.width());
  ASSERT_EQ(f.clientHeight, image.height());
  ExpectAxes(image, f);
  // The tallest theoretical bar: red at its edge, green in its middle where
  // the narrower simulated bar covers it.
  int tallest = 0;
  // The strict comparison keeps the first of several equally tall bars.
  for (int i = 1; i < d.m_theory.count; ++i) {
    if (d.m_theory.height[i] > d.m_theory.height[tallest]) tallest = i;
  }
  const double h = d.m_theory.height[tallest];
  // Two pixels in from the left edge is still left of the narrower green bar; half the height
  // keeps the probe away from the top.
  EXPECT_EQ(image.pixel(f.X(d.m_theory.left[tallest]) + 2, f.Y(h / 2)), kRedBar);
  const double s = d.m_sample.height[tallest];
  // An empty simulated bar would have no green to find, so the probe is not made without one.
  ASSERT_GT(s, 0.0);
  // The middle is taken in chart units and converted once, unlike the p-level bars below, where
  // the two pixel positions are averaged.
  EXPECT_EQ(image.pixel(f.X((d.m_sample.left[tallest] + d.m_sample.right[tallest]) / 2), f.Y(s / 2)),
            kGreenBar);
  ExpectLegend(image, f, kLegendRed, kLegendGreen);
  EXPECT_GT(CaptionInk(image, f), 0) << "statistic, d.f., p-value and sample size";
}

void ExpectPLevelsChart(App& app, const QImage& image) {
  const CQuillet02bDoc& d = app.doc();
  const ChartFrame& f = d.m_frame;
  ExpectAxes(image, f);
  // White bars outlined in black, and the red diagonal over them.
  const int i = d.m_pvDist.count / 2;
  // A quarter of the bar's height gives a row that crosses both its outline and its interior.
  const int y = f.Y(d.m_pvDist.height[i] / 4);
  EXPECT_EQ(image.pixel(f.X(d.m_pvDist.left[i]), y), kBlack);
  EXPECT_EQ(image.pixel((f.X(d.m_pvDist.left[i]) + f.X(d.m_pvDist.right[i])) / 2, y), kWhite);
  // The diagonal runs from the origin to the corner of the last ticks, so averaging the pixel
  // positions of those two corners gives its middle.
  const QPoint middle((f.X(0) + f.X(f.xMax)) / 2, (f.Y(0) + f.Y(f.yMax)) / 2);
  EXPECT_TRUE(Near(image, middle, kLegendRed)) << "the diagonal's middle";
  // The bars are white here, so the second legend square is recognised by its black outline alone.
  ExpectLegend(image, f, kLegendRed, kWhite);
  EXPECT_GT(CaptionInk(image, f), 0);
}

void ExpectSpeedtestChart(App& app, const QImage& image) {
  const CQuillet02bDoc& d = app.doc();
  const ChartFrame& f = d.m_frame;
  ExpectAxes(image, f);
  // The inverse-function curve, drawn last, through its middle point.
  ASSERT_EQ(d.m_speedInv.count, 10);
  // Index 5 is the sixth of the ten points, so the count checked just above has to hold before it
  // is read.
  EXPECT_TRUE(Near(image, QPoint(f.X(d.m_speedInv.left[5]), f.Y(d.m_speedInv.height[5])), kLegendRed));
  ExpectLegend(image, f, kLegendBlue, kLegendRed);
  EXPECT_EQ(CaptionInk(image, f), 0) << "no caption rows";
}

// Fewer draws per speed-test point and a quicker P-Levels run, so that the
// commands below end at once. Settings before any run runs P-Levels.
void QuickSettings(App& app) {
  // Sets 1000 draws per point instead of the default 1000000, and 200 tests instead of 1000.
  ModalScript script({OnDialog([](QtDialog* d) {
    Type(d, DialogSettings::kSpeedCount, "1000");
    Type(d, DialogSettings::kPvCycles, "200");
    ClickButton(d->Control(kIdOk));
  })});
  app.Command(quillet_command::kMenuSettings);
  EXPECT_SCRIPT_DONE(script);
  // Shows that OK was accepted. A failure here leaves only this helper, not the test that called
  // it.
  ASSERT_EQ(app.doc().m_speedCount, 1000);
}

TEST(QuilletApp, BeforeAnyRunTheWindowIsBlankAndNamesTheVersion) {
  App app;
  const QImage image = app.Chart();
  EXPECT_EQ(app.main.windowTitle(), "Quillet 1.1");
  // A mode of -1 means that nothing is on display; 0, 1 and 2 are the sample test, P-Levels and
  // the speed test.
  EXPECT_EQ(app.doc().m_mode, -1);
  EXPECT_EQ(image.size(), QSize(745, 405)) << "the chart's first client size";
  EXPECT_TRUE(AllWhite(image));
}

TEST(QuilletApp, ModelCommandsFromTheMenuAndTheToolbar) {
  struct Row {
    const char* name;
    int id;
    bool toolbar;  // clicked on its toolbar button
    int mode;
    const char* title;
    void (*expect)(App&, const QImage&);
  };
  // A command has one id in the menu and another on the toolbar, and both must end in the same
  // mode: 32780 and 32776 both give mode 0.
  const Row rows[] = {
      {"menu Sample test", 32780, false, 0, "Sample test - Quillet 1.1", ExpectSampleTestChart},
      {"menu PLevels", 32781, false, 1, "P-Levels - Quillet 1.1", ExpectPLevelsChart},
      {"menu Speedtest", 32782, false, 2, "Speedtest - Quillet 1.1", ExpectSpeedtestChart},
      {"toolbar Sample test", 32776, true, 0, "Sample test - Quillet 1.1", ExpectSampleTestChart},
      {"toolbar P-Levels", 32779, true, 1, "P-Levels - Quillet 1.1", ExpectPLevelsChart},
      {"toolbar Speedtest", 32778, true, 2, "Speedtest - Quillet 1.1", ExpectSpeedtestChart},
  };
  // One window serves all six rows, so each row also checks that the display and title of the row
  // before are replaced.
  App app;
  QuickSettings(app);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A script without steps: these commands are expected to run without opening a dialog.
    ModalScript none;
    if (row.toolbar) {
      ClickButton(app.main.toolBar()->widgetForAction(app.main.action(row.id)));
      QApplication::processEvents();
    } else {
      app.Command(row.id);
    }
    EXPECT_SCRIPT_DONE(none);
    EXPECT_EQ(app.doc().m_mode, row.mode);
    const QImage image = app.Chart();
    EXPECT_EQ(app.main.windowTitle(), row.title);
    row.expect(app, image);
    // The toolbar rows repeat the three modes, so saving only the menu rows gives one picture per
    // mode.
    if (!row.toolbar) SaveArtifact(image, QString("quillet_mode%1.png").arg(row.mode));
  }
}

TEST(QuilletApp, SettingsTypedIntoTheDialogWithRefusalsAndFocus) {
  App app;
  QStringList shown;
  SeenBox sampleSize, step, alpha;
  // OK reports one refused field at a time and leaves the dialog open with the focus on it. Three
  // refusals therefore make three boxes, and the dialog is seen four times.
  ModalScript script({
      OnDialog([&](QtDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Settings");
        // The expected texts further down follow this order, in which 1008, the number of
        // intervals, comes between 1003 and 1004.
        for (int id : {1000, 1001, 1002, 1003, 1008, 1004, 1005, 1006, 1007}) shown << Edit(d, id)->text();
        EXPECT_TRUE(d->Checked(DialogSettings::kPerMax));
        EXPECT_TRUE(d->Checked(DialogSettings::kEqualWidth));
        Type(d, DialogSettings::kSampleSize, "9");
        // Wrong from the start like the 9 above it, but the first OK names only the sample size;
        // 99 is reported by the second OK, once the size is right.
        Type(d, DialogSettings::kSpeedStep, "99");
        ClickButton(d->Control(kIdOk));
      }),
      Box(sampleSize),
      OnDialog([&](QtDialog* d) {
        EXPECT_EQ(d->focusWidget(), d->Control(DialogSettings::kSampleSize));
        EXPECT_EQ(Edit(d, DialogSettings::kSampleSize)->selectedText(), "9");
        // The upper limit itself is accepted, while the 9 before it was one below the lower limit
        // of 10.
        Type(d, DialogSettings::kSampleSize, "10000");
        ClickButton(d->Control(kIdOk));
      }),
      Box(step),
      OnDialog([&](QtDialog* d) {
        EXPECT_EQ(d->focusWidget(), d->Control(DialogSettings::kSpeedStep));
        Type(d, DialogSettings::kSpeedStep, "1");
        Type(d, DialogSettings::kAlpha, "abc");
        ClickButton(d->Control(kIdOk));
      }),
      Box(alpha),
      OnDialog([&](QtDialog* d) {
        EXPECT_EQ(d->focusWidget(), d->Control(DialogSettings::kAlpha));
        Type(d, DialogSettings::kAlpha, "0.5");
        Type(d, DialogSettings::kPvCycles, "100");
        Type(d, DialogSettings::kIntervals, "12abc");  // read as 12
        // The two radio buttons belong to separate groups: choosing one generator clears kPerMax
        // but leaves the chopping alone, which the next click changes.
        ClickRadio(d, DialogSettings::kPerInverse);
        ClickRadio(d, DialogSettings::kQuantile);
        EXPECT_FALSE(d->Checked(DialogSettings::kPerMax));
        ClickButton(d->Control(kIdOk));
      }),
  });
  app.Command(quillet_command::kMenuSettings);
  EXPECT_SCRIPT_DONE(script);
  EXPECT_EQ(shown, (QStringList{"100", "1000", "5", "5", "10", "50", "1000000", "0.2", "2"}));
  EXPECT_EQ(sampleSize.text, "Please enter an integer between 10 and 10000.");
  // The boxes carry the name Quillet0.2b, while the main window's title says Quillet 1.1.
  EXPECT_EQ(sampleSize.title, "Quillet0.2b");
  EXPECT_EQ(sampleSize.icon, QMessageBox::Warning);
  EXPECT_EQ(step.text, "Please enter an integer between 1 and 50.");
  EXPECT_EQ(alpha.text, "Please enter a number.");

  const CQuillet02bDoc& d = app.doc();
  EXPECT_EQ(d.m_sampleSize, 10000);
  EXPECT_EQ(d.m_pvCycles, 100);
  EXPECT_EQ(d.m_intervals, 12);
  EXPECT_EQ(d.m_speedStep, 1);
  EXPECT_EQ(d.m_alpha, 0.5);
  EXPECT_EQ(d.m_method, 1);
  EXPECT_EQ(d.m_chopping, 1);
  // The numbers alone would not show that the model was rebuilt, so the types of the generator and
  // stacks objects are checked as well.
  EXPECT_NE(dynamic_cast<const GeneratorF_1*>(d.m_generator.get()), nullptr);
  EXPECT_NE(dynamic_cast<const StacksQ*>(d.m_stacks.get()), nullptr);
  // Confirmed before any run: P-Levels ran, yet nothing is on display.
  EXPECT_EQ(d.m_mode, -1);
  // The reject rate differs from -1 once P-Levels has filled it, which proves the run although the
  // window stays blank.
  EXPECT_NE(d.m_rejectRate, -1.0);
  EXPECT_EQ(d.m_pvDist.count, 50);
  EXPECT_TRUE(AllWhite(app.Chart()));
  EXPECT_EQ(app.main.windowTitle(), "Quillet 1.1");

  // Opened again it shows the confirmed values; Cancel after typing changes nothing.
  const std::string before = Describe(d);
  QStringList again;
  ModalScript cancel({OnDialog([&](QtDialog* dialog) {
    for (int id : {1000, 1001, 1008, 1006, 1007}) again << Edit(dialog, id)->text();
    EXPECT_TRUE(dialog->Checked(DialogSettings::kPerInverse));
    EXPECT_TRUE(dialog->Checked(DialogSettings::kQuantile));
    // Both a typed value and a radio button are changed, so Cancel is tested for either kind of
    // control.
    Type(dialog, DialogSettings::kSampleSize, "500");
    ClickRadio(dialog, DialogSettings::kPerMax);
    ClickButton(dialog->Control(kIdCancel));
  })});
  // The toolbar's id for Settings opens the same dialog as the menu's id used above.
  app.Command(quillet_command::kToolSettings);
  EXPECT_SCRIPT_DONE(cancel);
  EXPECT_EQ(again, (QStringList{"10000", "100", "12", "0.5", "1"}));
  EXPECT_EQ(Describe(d), before);
}

TEST(QuilletApp, RefusedMergeShowsItsTextOverTheNewHistogram) {
  App app;
  // The sample test has to be on display first, because confirming Settings then repeats that test
  // with the new values instead of running P-Levels.
  app.Command(quillet_command::kMenuSampleTest);
  const CQuillet02bDoc& d = app.doc();
  ASSERT_EQ(d.m_df, 4);
  // Copies, because d refers to the live document and would show the values after the refusal.
  const double chi2 = d.m_chi2, yMax = d.m_frame.yMax;
  SeenBox refusal;
  ModalScript script({OnDialog([](QtDialog* dialog) {
                        // Ten variates over five intervals average two per interval; the merge of
                        // thin intervals then leaves no degrees of freedom.
                        Type(dialog, DialogSettings::kSampleSize, "10");
                        Type(dialog, DialogSettings::kIntervals, "5");
                        ClickButton(dialog->Control(kIdOk));
                      }),
                      Box(refusal)});
  app.Command(quillet_command::kMenuSettings);
  EXPECT_SCRIPT_DONE(script);
  EXPECT_EQ(refusal.text, "d.f. == 0!");
  // An Information box, not the Warning of a refused field: the dialog accepted the values and the
  // refusal came from the computation.
  EXPECT_EQ(refusal.icon, QMessageBox::Information);
  EXPECT_EQ(refusal.title, "Quillet0.2b");
  // The histogram of the ten variates with the previous statistic and axes.
  EXPECT_EQ(d.m_mode, 0);
  EXPECT_EQ(d.m_sample.count, 5);
  // The histogram is new but the statistic, the degrees of freedom and the axis are those of the
  // test before, so the chart mixes the two on purpose of keeping the last valid figures.
  EXPECT_EQ(d.m_chi2, chi2);
  EXPECT_EQ(d.m_df, 4);
  EXPECT_EQ(d.m_frame.yMax, yMax);
  const QImage image = app.Chart();
  EXPECT_EQ(app.main.windowTitle(), "Sample test - Quillet 1.1");
  ExpectAxes(image, d.m_frame);
  ExpectLegend(image, d.m_frame, kLegendRed, kLegendGreen);
}

TEST(QuilletApp, FrameAndApplicationCommands) {
  App app;
  QToolBar* toolBar = app.main.toolBar();
  app.Command(command::kViewToolbar);
  // isHidden() tells whether the bar itself was hidden, whatever the state of the window around
  // it.
  EXPECT_TRUE(toolBar->isHidden());
  EXPECT_FALSE(app.main.action(command::kViewToolbar)->isChecked());
  app.Command(command::kViewToolbar);
  EXPECT_FALSE(toolBar->isHidden());
  app.Command(command::kViewStatusBar);
  EXPECT_TRUE(app.main.statusBar()->isHidden());
  app.Command(command::kViewStatusBar);
  EXPECT_FALSE(app.main.statusBar()->isHidden());

  // About, from the Help menu and from the toolbar's last button.
  for (bool fromToolbar : {false, true}) {
    SCOPED_TRACE(fromToolbar ? "toolbar" : "menu");
    QString caption;
    ModalScript script({{&AboutDialog::staticMetaObject, [&](QWidget* about) {
                           caption = about->windowTitle();
                           ClickButton(ButtonWithText(about, "OK"));
                         }}});
    if (fromToolbar) {
      ClickButton(toolBar->widgetForAction(app.main.action(command::kAppAbout)));
    } else {
      app.Command(command::kAppAbout);
    }
    // Both ways of opening About share this wait of up to 5 seconds, so it does not matter whether
    // the dialog is already finished when the click or command returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return script.Done(); }, 5000));
    QApplication::processEvents();
    EXPECT_SCRIPT_DONE(script);
    EXPECT_EQ(caption, "About Quillet");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
  EXPECT_EQ(app.doc().m_mode, -1) << "none of these runs anything";

  // Comes last because it closes the window the other checks need.
  app.Command(command::kAppExit);
  EXPECT_FALSE(app.main.isVisible());
}

TEST(QuilletApp, SizeLimitsAndTheChartFollowsTheClientSize) {
  App app;
  // The whole window is the chart's, down to the smallest size.
  app.main.resultsPanel()->hide();
  EXPECT_EQ(app.main.minimumSize(), QSize(600, 400));
  // QWIDGETSIZE_MAX is Qt's value for no upper limit.
  EXPECT_EQ(app.main.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  app.Command(quillet_command::kMenuSampleTest);
  for (QSize asked : {QSize(100, 100), QSize(1400, 900)}) {
    SCOPED_TRACE(asked.width());
    app.main.resize(asked);
    QApplication::processEvents();
    // expandedTo takes the larger value in each direction, so 100 by 100 becomes 600 by 400 and
    // 1400 by 900 stays as asked.
    EXPECT_EQ(app.main.size(), asked.expandedTo(QSize(600, 400)));
    const QImage image = app.Chart();
    EXPECT_EQ(image.size(), app.main.chartView()->size());
    ExpectSampleTestChart(app, image);
  }
}

TEST(QuilletApp, NewKeepsTheResults) {
  App app;
  app.Command(quillet_command::kMenuSampleTest);
  const std::string before = Describe(app.doc());
  const QImage chart = app.Chart();
  app.NewFromItsKey();
  EXPECT_EQ(Describe(app.doc()), before);
  EXPECT_EQ(app.Chart(), chart);
}

// P-Levels with N' = 5000 tests of 10000 variates, each the maximum of 10000
// uniforms: tens of seconds on one thread, stopped within one test.
void LongSettings(QtDialog* d) {
  // The three values multiply to 5000 * 10000 * 10000 = 500,000,000,000 uniforms, which keeps the
  // run going until a script step stops it.
  Type(d, DialogSettings::kPvCycles, "5000");
  Type(d, DialogSettings::kSampleSize, "10000");
  Type(d, DialogSettings::kNEmp, "10000");
  ClickButton(d->Control(kIdOk));
}

TEST(QuilletApp, CancelOfALongRunLeavesTheDocumentAndTheDisplay) {
  OneThread oneThread;
  App app;
  // Puts P-Levels on display with the default settings, so that confirming the long settings
  // starts P-Levels again and there is a chart to return to.
  app.Command(quillet_command::kMenuPLevels);
  const std::string before = Describe(app.doc());
  const QImage chart = app.Chart();
  const QString title = app.main.windowTitle();
  QImage during;
  bool cancelShown = false;
  ModalScript script({OnDialog(LongSettings), app.CancelRun(during, cancelShown)});
  app.Command(quillet_command::kMenuSettings);
  EXPECT_SCRIPT_DONE(script);
  EXPECT_TRUE(cancelShown);
  // While it runs, the plot draws the run's first tests.
  const QRect plot(0, 0, app.doc().m_frame.clientWidth - 190, app.doc().m_frame.clientHeight);
  // The plot stops 190 pixels short of the right edge, 10 before the legend and caption column, so
  // a changed caption alone cannot satisfy this.
  EXPECT_NE(during.copy(plot), chart.copy(plot));
  EXPECT_EQ(Describe(app.doc()), before) << "display, results and model as they were";
  EXPECT_EQ(app.Chart(), chart);
  EXPECT_EQ(app.main.windowTitle(), title);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // What OK confirmed stays, for the next dialog and the next run.
  EXPECT_EQ(app.doc().m_pvCycles, 5000);
  // These are checked one by one because the Describe() comparison above holds although they have
  // changed, so it does not cover them.
  EXPECT_EQ(app.doc().m_sampleSize, 10000);
  EXPECT_EQ(app.doc().m_nEmp, 10000);
}

TEST(QuilletApp, ClosingTheWindowDuringALongRun) {
  OneThread oneThread;
  App app;
  app.Command(quillet_command::kMenuPLevels);
  const std::string before = Describe(app.doc());
  ModalScript script(
      {OnDialog(LongSettings), {&RunBar::staticMetaObject, [&](QWidget*) { app.main.close(); }}});
  app.Command(quillet_command::kMenuSettings);
  EXPECT_SCRIPT_DONE(script);
  // The window may stay until the run has stopped, so its disappearance is awaited for up to 10
  // seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !app.main.isVisible(); }, 10000));
  EXPECT_EQ(Describe(app.doc()), before);
}

}  // namespace

// The test brings its own main, so it must not be linked with a library that supplies another,
// such as gtest_main.
int main(int argc, char** argv) { return RunAppTests(argc, argv, "Quillet0.2b"); }
