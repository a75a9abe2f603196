// Dunmere's window with its real document and view, driven offscreen the way
// a student drives it: the four experiment commands from the menu bar and the
// toolbar, their dialogs typed and pasted into, with the change handlers'
// clamps, refused values and focus, OK and Cancel; titles and the painted
// charts, size limits, About, New, and long runs that are cancelled or cut
// short by closing the window.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/uniform.h"
#include "geometric/app/dunmere_program.h"
#include "geometric/document/dunmere_doc.h"
#include "geometric/model/timing.h"
#include "geometric/ui/dialogs.h"
#include "shell/gui/about_dialog.h"
#include "shell/gui/step_bar.h"
#include "tests/dunmere_describe.h"
#include "tests/qt_app_support.h"

namespace {

// Checks one program window from command to picture. A test builds an App, queues a ModalScript
// with one step per modal window it expects, and only then issues the command, so that the
// handlers are waiting when the dialog opens. Afterwards it compares the document's fields with
// what was entered and probes the image from Chart() at fractions of its width and height. Tests
// of abandoned work take Describe() and Chart() beforehand and demand the same text and pixels
// after Cancel or a close.
constexpr const char* kTitle = "Geometric distribution - Dunmere";

// Two windows built this way draw the same variates for the same input; the step-by-step test at
// the end relies on that when it compares a second App with the first.
struct App : ProgramWindow<CDunmereDoc> {
  App() : ProgramWindow(DunmereProgram(), 1) {}
};

// Colours of the Dunmere charts.
constexpr QRgb kPink = qRgb(255, 192, 203);
constexpr QRgb kBlue = qRgb(0, 0, 255);
// The curves use 250 where the bars use 255, so an exact colour match never takes a blue bar for
// the blue curve.
constexpr QRgb kCurveRed = qRgb(250, 0, 0);
constexpr QRgb kCurveGreen = qRgb(0, 250, 0);
constexpr QRgb kCurveBlue = qRgb(0, 0, 250);

// Pixel of the point (fx * W, fy * H), truncated as the charts truncate.
QPoint At(const QImage& image, double fx, double fy) {
  // In a 1000 by 500 image At(0.1, 0.5) is pixel (100, 250). A fraction of 1 would land one past
  // the last column or row, so callers stay below it.
  return QPoint(static_cast<int>(fx * image.width()), static_cast<int>(fy * image.height()));
}

// QRect's right() and bottom() are the last pixels inside the region, hence the <= in both loops.
// The match is exact, so an antialiased edge pixel is not counted, and the region has to lie
// inside the image.
int Count(const QImage& image, QRect region, QRgb c) {
  int n = 0;
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x) n += image.pixel(x, y) == c;
  }
  return n;
}

bool AllWhite(const QImage& image) {
  return Count(image, image.rect(), kWhite) == image.width() * image.height();
}

// The vertical axis at 0.1 W and the baseline at 0.9 H, clear of the bars.
void ExpectAxes(const QImage& image) {
  EXPECT_EQ(image.pixel(At(image, 0.1, 0.5)), kBlack);
  // The baseline ends at 0.9 W; the probe steps one pixel back from there, to x = 899 in a 1000
  // pixel wide image, so it does not depend on whether the end pixel itself is painted.
  EXPECT_EQ(image.pixel(At(image, 0.9, 0.9) - QPoint(1, 0)), kBlack);
}

// The one caption line, 15 pixels high at (0.1 W, 0.1 H).
int CaptionInk(const QImage& image) {
  const QPoint p = At(image, 0.1, 0.1);
  const QRect line(p.x(), p.y(), image.width() / 2, 15);
  // Ink is whatever is not white, so the text's colour and smoothing do not matter. For a 1000 by
  // 500 image the box is 500 by 15 pixels at (100, 50).
  return line.width() * line.height() - Count(image, line, kWhite);
}

// Share of points along the line from the origin to the top right corner of
// the plot area that are black.
double DiagonalInk(const QImage& image) {
  int black = 0, points = 0;
  // t is the share of the way along the diagonal: t = 0.5 gives the fractions (0.5, 0.55).
  // Starting at 0.1 keeps clear of the origin, where the black axes meet and would count as
  // diagonal.
  for (double t = 0.1; t < 0.9; t += 0.02, ++points) {
    black += Near(image, At(image, 0.1 + 0.8 * t, 0.9 - 0.7 * t), kBlack) ? 1 : 0;
  }
  // Without the cast this would be an integer division, and 36 black points of 40 would give 0
  // instead of 0.9.
  return static_cast<double>(black) / points;
}

// The curve passes through its 21 points in red.
void ExpectCurve(const QImage& image, const Repeats& r) {
  // Guards the indexing below. A failed ASSERT leaves only this helper, and the calling test goes
  // on.
  ASSERT_EQ(r.curve.size(), 21u);
  for (int j : {5, 10, 15}) {
    // Value 0 lies at 0.9 H and value 1 at 0.2 H; point j = 10 of 0 to 20 lies at 0.1 + 0.8 * 10 /
    // 20 = 0.5 W. The product with 0.8 comes first, so j / 20 is never an integer division.
    EXPECT_TRUE(Near(image, At(image, 0.1 + 0.8 * j / 20, 0.9 - 0.7 * r.curve[j]), kCurveRed)) << j;
  }
}

// Probes the first cell only, where a wide bar of the expected count stands behind a narrow one of
// the observed count. The frequencies must be those of the run the image shows, because the bar
// heights are worked out from them.
void ExpectSampleChart(const QImage& image, const Frequencies& f) {
  ExpectAxes(image);
  ASSERT_GT(f.cells, 0);
  // The vertical scale is the tallest count without its fraction. With a tallest count of 50.7 the
  // scale is 50, and that bar ends at 0.9 - 0.7 * 50.7 / 50 = 0.1902 H, slightly above the 0.2 H
  // line. The count has to be at least 1, or the divisions below would be by zero.
  const double top =
      std::trunc(std::max(ArrayMax(f.expected.data(), f.cells), ArrayMax(f.observed.data(), f.cells)));
  // u is a position inside cell 0, from 0 at its left edge to 1 at its right. With 8 cells u = 0.5
  // gives 0.15 W.
  const auto cellX = [&](double u) { return 0.1 + 0.8 * u / f.cells; };
  // Cell 0: pink at the edge of the wide bar, blue in the middle of the narrow one.
  EXPECT_EQ(image.pixel(At(image, cellX(0.15), 0.9 - 0.7 * f.expected[0] / top / 2)), kPink);
  // With no observation in cell 0 the blue probe would fall on the baseline and say nothing about
  // the bar, so this stops first.
  ASSERT_GT(f.observed[0], 0.0);
  EXPECT_EQ(image.pixel(At(image, cellX(0.5), 0.9 - 0.7 * f.observed[0] / top / 2)), kBlue);
  EXPECT_GT(CaptionInk(image), 0);
}

TEST(DunmereApp, BeforeAnyRunOnlyTheTitle) {
  App app;
  const QImage image = app.Chart();
  EXPECT_EQ(app.main.windowTitle(), kTitle);
  EXPECT_EQ(app.doc().m_mode, CDunmereDoc::ModeNone);
  EXPECT_EQ(image.size(), QSize(1000, 500)) << "the chart's first client size";
  // Being white throughout also rules out axes, which the charts of a run do have.
  EXPECT_TRUE(AllWhite(image));
}

TEST(DunmereApp, GenerateSampleThroughItsDialog) {
  App app;
  QStringList shown;
  SeenBox empty;
  QString sizeAfter;
  // The steps follow the order in which the modal windows come up. The same dialog takes two steps
  // because the warning box interrupts it, and the third step finds it again with its state after
  // the refusal.
  ModalScript script({
      OnDialog([&](QtDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Generate sample");
        shown << Edit(d, kEditParameter)->text() << Edit(d, kEditSize)->text();
        EXPECT_TRUE(d->Checked(kRadioBernoulli));
        // Emptying the field is enough to raise the box; OK has not been pressed yet.
        Erase(d, kEditSize);
      }),
      Box(empty),
      OnDialog([&](QtDialog* d) {
        sizeAfter = Edit(d, kEditSize)->text();
        EXPECT_EQ(d->focusWidget(), d->Control(kEditSize));
        Paste(d, kEditParameter, "0.3");
        Paste(d, kEditSize, "2000");
        ClickRadio(d, kRadioExponential);
        ClickButton(d->Control(kIdOk));
      }),
  });
  // The script has to exist before this click, since the modal dialog is answered by its steps.
  app.ToolbarClick(ID_GENERATE_SAMPLE);
  EXPECT_SCRIPT_DONE(script);
  EXPECT_EQ(shown, (QStringList{"0.5", "100"}));
  EXPECT_EQ(empty.text, "Please enter an integer.");
  EXPECT_EQ(empty.title, "Dunmere");
  EXPECT_EQ(empty.icon, QMessageBox::Warning);
  EXPECT_EQ(sizeAfter, "100") << "the emptied field's value comes back";

  const CDunmereDoc& d = app.doc();
  EXPECT_EQ(d.m_mode, CDunmereDoc::ModeSample);
  EXPECT_EQ(d.m_method, 1);
  // Comparing doubles exactly works here because the text 0.3 and the literal 0.3 convert to the
  // same nearest double.
  EXPECT_EQ(d.m_freq->p, 0.3);
  EXPECT_EQ(d.m_freq->sampleSize, 2000);
  const QImage image = app.Chart();
  EXPECT_EQ(app.main.windowTitle(), kTitle);
  ExpectSampleChart(image, *d.m_freq);
  SaveArtifact(image, "dunmere_sample.png");
}

TEST(DunmereApp, PLevelsThroughItsDialog) {
  App app;
  QStringList shown;
  SeenBox range;
  QString clamped, zero;
  ModalScript script({
      OnDialog([&](QtDialog* d) {
        EXPECT_EQ(d->windowTitle(), "P-levels");
        for (int id : {kEditParameter, kEditSize, kEditSecond, kEditRepeats}) shown << Edit(d, id)->text();
        EXPECT_TRUE(d->Checked(kRadioBernoulli));
        // 2 lies outside 0 to 1, so the change handler raises the box and puts the nearer limit,
        // 1, in the field.
        Type(d, kEditParameter, "2");
      }),
      Box(range),
      OnDialog([&](QtDialog* d) {
        // The focus is on the repeats field after this warning, not on the parameter that caused
        // it, unlike the size field in the Generate sample test, which keeps it.
        EXPECT_EQ(d->focusWidget(), d->Control(kEditRepeats));
        clamped = Edit(d, kEditParameter)->text();
        // A lone 0 becomes 1e-05 at once and without a box. A fraction typed key by key would be
        // disturbed at its leading 0, so the values below are pasted whole.
        Type(d, kEditParameter, "0");
        zero = Edit(d, kEditParameter)->text();
        // Far from the hypothesis, so the p-levels gather near 0.
        Paste(d, kEditParameter, "0.3");
        Paste(d, kEditSecond, "0.5");
        Paste(d, kEditRepeats, "200");
        ClickRadio(d, kRadioInverse);
        ClickButton(d->Control(kIdOk));
      }),
  });
  app.MenuBarItem(ID_P_LEVELS);
  EXPECT_SCRIPT_DONE(script);
  EXPECT_EQ(shown, (QStringList{"0.5", "100", "0.5", "100"}));
  EXPECT_EQ(range.text, "Please enter a number between 0 and 1.");
  EXPECT_EQ(clamped, "1");
  EXPECT_EQ(zero, "1e-05");

  const Repeats& r = *app.doc().m_plev;
  EXPECT_EQ(app.doc().m_mode, CDunmereDoc::ModePLevels);
  EXPECT_EQ(r.method, DunmereMethod::kInvF);
  EXPECT_EQ(r.p, 0.3);
  EXPECT_EQ(r.pHyp, 0.5);
  EXPECT_EQ(r.repeats, 200);
  // The size field was not touched, so the dialog's 100 must reach the run along with the four
  // changed inputs.
  EXPECT_EQ(r.sampleSize, 100);
  const QImage image = app.Chart();
  EXPECT_EQ(app.main.windowTitle(), kTitle);
  ExpectAxes(image);
  ExpectCurve(image, r);
  EXPECT_GT(DiagonalInk(image), 0.9) << "the uniform distribution function in black";
  EXPECT_GT(CaptionInk(image), 0);
  SaveArtifact(image, "dunmere_plevels.png");
}

TEST(DunmereApp, PowerThroughItsDialog) {
  App app;
  QStringList shown;
  ModalScript script({OnDialog([&](QtDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Power");
    // kEditSecond has a different meaning in each dialog: the hypothesis in P-levels, the
    // significance level alpha here, and the far end of the parameter segment in Time.
    for (int id : {kEditParameter, kEditSize, kEditSecond, kEditRepeats}) shown << Edit(d, id)->text();
    Paste(d, kEditParameter, "0.6");
    Paste(d, kEditSize, "40");
    Paste(d, kEditSecond, "0.1");
    Paste(d, kEditRepeats, "50");
    ClickRadio(d, kRadioExponential);
    ClickButton(d->Control(kIdOk));
  })});
  app.ToolbarClick(ID_POWER);
  EXPECT_SCRIPT_DONE(script);
  EXPECT_EQ(shown, (QStringList{"0.5", "100", "0.05", "100"}));

  const Repeats& r = *app.doc().m_power;
  EXPECT_EQ(app.doc().m_mode, CDunmereDoc::ModePower);
  EXPECT_EQ(r.method, DunmereMethod::kExp);
  EXPECT_EQ(r.p, 0.6);
  EXPECT_EQ(r.sampleSize, 40);
  EXPECT_EQ(r.alpha, 0.1);
  EXPECT_EQ(r.repeats, 50);
  const QImage image = app.Chart();
  EXPECT_EQ(app.main.windowTitle(), kTitle);
  ExpectAxes(image);
  ExpectCurve(image, r);
  // The P-levels chart has the black diagonal and this one does not. The test is a share and not
  // zero, so a stray black point or two would not fail it.
  EXPECT_LT(DiagonalInk(image), 0.1) << "no diagonal";
  SaveArtifact(image, "dunmere_power.png");
}

TEST(DunmereApp, TimeThroughItsDialog) {
  App app;
  QStringList shown;
  SeenBox atKey, atOk;
  QString sizeAfterKey, toClamped;
  // The size 200000 is refused twice, by the change handler as it is pasted and again by OK, so
  // the dialog appears three times and a box stands between each two.
  ModalScript script({
      OnDialog([&](QtDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Time");
        for (int id : {kEditSize, kEditParameter, kEditSecond}) shown << Edit(d, id)->text();
        // The upper limit for this field is 0.99, and going over it raises no box: the next lines
        // of this same handler still reach the dialog.
        Paste(d, kEditSecond, "1");
        toClamped = Edit(d, kEditSecond)->text();
        // Over the limit of 100000 in the message but under the 1000000 where the text is clamped,
        // so the field keeps 200000 and OK has something to refuse.
        Paste(d, kEditSize, "200000");
      }),
      Box(atKey),
      OnDialog([&](QtDialog* d) {
        sizeAfterKey = Edit(d, kEditSize)->text();
        ClickButton(d->Control(kIdOk));
      }),
      Box(atOk),
      OnDialog([&](QtDialog* d) {
        EXPECT_EQ(d->focusWidget(), d->Control(kEditSize));
        EXPECT_EQ(Edit(d, kEditSize)->selectedText(), "200000");
        Paste(d, kEditSize, "100000");
        // The start is above the end on purpose of the check further down: 0.3 to 0.05 must be
        // stored as 0.05 to 0.3.
        Paste(d, kEditParameter, "0.3");
        Paste(d, kEditSecond, "0.05");
        ClickButton(d->Control(kIdOk));
      }),
  });
  app.MenuBarItem(ID_TIME);
  EXPECT_SCRIPT_DONE(script);
  EXPECT_EQ(shown, (QStringList{"100000", "0.01", "0.2"}));
  EXPECT_EQ(atKey.text, "Please enter an integer between 0 and 100000.");
  EXPECT_EQ(sizeAfterKey, "200000") << "the clamp stops at 1000000";
  EXPECT_EQ(toClamped, "0.99");
  EXPECT_EQ(atOk.text, "Please enter an integer between 0 and 100000.");

  const CDunmereDoc& d = app.doc();
  EXPECT_EQ(d.m_mode, CDunmereDoc::ModeTime);
  EXPECT_EQ(d.m_timeSize, 100000);
  EXPECT_EQ(d.m_pFrom, 0.05) << "the segment ordered";
  EXPECT_EQ(d.m_pTo, 0.3);
  const QImage image = app.Chart();
  EXPECT_EQ(app.main.windowTitle(), kTitle);
  // The from label in 12-pixel text at the origin.
  const QPoint from = At(image, 0.09, 0.91);
  // The label's box holds 40 * 12 = 480 pixels; fewer than 480 white ones means that something is
  // written there.
  EXPECT_LT(Count(image, QRect(from, QSize(40, 12)), kWhite), 40 * 12);
  const int curves = Count(image, image.rect(), kCurveRed) + Count(image, image.rect(), kCurveGreen) +
                     Count(image, image.rect(), kCurveBlue);
  // Whether a time is measurable depends on the machine and its clock, so both outcomes are
  // accepted, each with its own picture. The sum over three colours asks for no particular curve,
  // as one may cover another.
  if (d.m_timeMax > 0) {
    EXPECT_GT(curves, 0);
  } else {
    EXPECT_EQ(curves, 0) << "no measurable time: the frame alone";
  }
  SaveArtifact(image, "dunmere_time.png");

  // The next dialog offers the ordered segment.
  QStringList again;
  ModalScript next({OnDialog([&](QtDialog* dialog) {
    again << Edit(dialog, kEditParameter)->text() << Edit(dialog, kEditSecond)->text();
    ClickButton(dialog->Control(kIdCancel));
  })});
  app.ToolbarClick(ID_TIME);
  EXPECT_SCRIPT_DONE(next);
  EXPECT_EQ(again, (QStringList{"0.05", "0.3"}));
}

TEST(DunmereApp, CancelledDialogsKeepTheDocumentAndTheDisplay) {
  App app;
  const auto confirm = [](QtDialog* d) { ClickButton(d->Control(kIdOk)); };
  // Two runs leave a sample result and a time result in the document, with Time on display, so the
  // comparison below covers more than the result being shown.
  for (int id : {ID_GENERATE_SAMPLE, ID_TIME}) {
    ModalScript script({OnDialog(confirm)});
    app.MenuBarItem(id);
    EXPECT_SCRIPT_DONE(script);
  }
  ASSERT_EQ(app.doc().m_mode, CDunmereDoc::ModeTime);
  const std::string before = Describe(app.doc());
  const QImage chart = app.Chart();
  for (int id : {ID_GENERATE_SAMPLE, ID_P_LEVELS, ID_POWER, ID_TIME}) {
    SCOPED_TRACE(id);
    ModalScript script({OnDialog([](QtDialog* d) {
      // Both fields exist in all four dialogs, so one handler serves them. The values are
      // acceptable ones, which leaves Cancel as the only reason for nothing to change.
      Paste(d, kEditParameter, "0.7");
      Paste(d, kEditSize, "300");
      ClickButton(d->Control(kIdCancel));
    })});
    app.Command(id);
    EXPECT_SCRIPT_DONE(script);
    EXPECT_EQ(Describe(app.doc()), before);
    EXPECT_EQ(app.Chart(), chart);
  }
}

TEST(DunmereApp, SizeLimitsAndTheChartFillsTheClientArea) {
  App app;
  EXPECT_EQ(app.main.minimumSize(), QSize(750, 500));
  EXPECT_EQ(app.main.maximumSize(), QSize(1920, 1260));
  ModalScript script({OnDialog([](QtDialog* d) { ClickButton(d->Control(kIdOk)); })});
  app.Command(ID_GENERATE_SAMPLE);
  EXPECT_SCRIPT_DONE(script);
  struct Row {
    QSize asked, got;
  };
  // 100 by 100 is raised to the minimum and 3000 by 3000 is cut to the maximum, in both directions
  // at once.
  for (const Row& row : {Row{{100, 100}, {750, 500}}, Row{{3000, 3000}, {1920, 1260}}}) {
    SCOPED_TRACE(row.asked.width());
    app.main.resize(row.asked);
    // Lets the resize reach the chart view before its size and picture are read.
    QApplication::processEvents();
    EXPECT_EQ(app.main.size(), row.got);
    const QImage image = app.Chart();
    EXPECT_EQ(image.size(), app.main.chartView()->size());
    ExpectSampleChart(image, *app.doc().m_freq);
  }
}

TEST(DunmereApp, NewKeepsTheResults) {
  App app;
  ModalScript script({OnDialog([](QtDialog* d) { ClickButton(d->Control(kIdOk)); })});
  app.Command(ID_GENERATE_SAMPLE);
  EXPECT_SCRIPT_DONE(script);
  const std::string before = Describe(app.doc());
  const QImage chart = app.Chart();
  // New is expected to clear neither the results nor the picture.
  app.NewFromItsKey();
  EXPECT_EQ(Describe(app.doc()), before);
  EXPECT_EQ(app.Chart(), chart);
  EXPECT_EQ(app.main.windowTitle(), kTitle) << "the view names the display again";
}

TEST(DunmereApp, AboutFromTheHelpMenu) {
  App app;
  QString caption;
  // This window is not a QtDialog, so the step names its meta object instead of going through
  // OnDialog.
  ModalScript script({{&AboutDialog::staticMetaObject, [&](QWidget* about) {
                         caption = about->windowTitle();
                         ClickButton(ButtonWithText(about, "OK"));
                       }}});
  app.Command(command::kAppAbout);
  EXPECT_SCRIPT_DONE(script);
  EXPECT_EQ(caption, "Все именно так");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(app.doc().m_mode, CDunmereDoc::ModeNone);
}

// Power with 5000 repetitions of samples of 100000 at each of its 19
// hypotheses: tens of seconds on one thread, stopped within one sample.
void LongPower(QtDialog* d) {
  // With the 19 hypotheses this comes to 5000 * 19 * 100000 = 9,500,000,000 variates, so the run
  // is still going when the next script step acts.
  Paste(d, kEditSize, "100000");
  Paste(d, kEditRepeats, "5000");
  ClickButton(d->Control(kIdOk));
}

TEST(DunmereApp, CancelOfALongRunLeavesTheDocumentAndTheDisplay) {
  // Declared before the window, so it is destroyed after it and holds for the whole run. With more
  // threads the run could end sooner.
  OneThread oneThread;
  App app;
  {
    // A short run first, so that there is a result and a chart which the cancelled run could
    // spoil.
    ModalScript quick({OnDialog([](QtDialog* d) { ClickButton(d->Control(kIdOk)); })});
    app.Command(ID_POWER);
    EXPECT_SCRIPT_DONE(quick);
  }
  const std::string before = Describe(app.doc());
  const QImage chart = app.Chart();
  QImage during;
  bool cancelShown = false;
  // CancelRun gives back the picture taken during the run and whether the button was there; both
  // are read only after the script is done.
  ModalScript script({OnDialog(LongPower), app.CancelRun(during, cancelShown)});
  app.Command(ID_POWER);
  EXPECT_SCRIPT_DONE(script);
  EXPECT_TRUE(cancelShown);
  EXPECT_NE(during, chart) << "while it runs the window draws the run so far";
  EXPECT_EQ(Describe(app.doc()), before);
  EXPECT_EQ(app.Chart(), chart);
  EXPECT_EQ(app.main.windowTitle(), kTitle);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A resize while a run goes on lays its display out afresh for the new
// size; Cancel then leaves the display and the document as they were.
TEST(DunmereApp, ResizingDuringALongRunRepaintsTheLastDisplay) {
  OneThread oneThread;
  App app;
  {
    ModalScript quick({OnDialog([](QtDialog* d) { ClickButton(d->Control(kIdOk)); })});
    app.Command(ID_POWER);
    EXPECT_SCRIPT_DONE(quick);
  }
  const std::string before = Describe(app.doc());
  const QSize small = app.Chart().size();
  QImage during;
  const QImage chart = app.Chart();
  int barHeight = 0;
  ModalScript script({OnDialog(LongPower), {&RunBar::staticMetaObject, [&](QWidget* progress) {
                                              app.main.resize(app.main.width() + 200,
                                                              app.main.height() + 150);
                                              // The new layout has to be processed before the
                                              // picture is taken. The bar's height is read here
                                              // too, while the bar is still showing.
                                              QApplication::processEvents();
                                              during = app.Chart();
                                              barHeight = progress->height();
                                              // Without this click the step would end and the long
                                              // run would go on to its end.
                                              if (QPushButton* cancel = ButtonWithText(progress, "Cancel"))
                                                ClickButton(cancel);
                                            }}});
  app.Command(ID_POWER);
  EXPECT_SCRIPT_DONE(script);
  EXPECT_EQ(Describe(app.doc()), before);
  // The run's bar took its height from the chart while it showed.
  EXPECT_EQ(during.size(), small + QSize(200, 150 - barHeight));
  // Cancel takes the bar away and the chart gets its height back. From 1000 by 500 with a bar of
  // 40, say, the picture is 1200 by 610 during the run and 1200 by 650 now.
  EXPECT_EQ(app.Chart().size(), small + QSize(200, 150));
  EXPECT_NE(app.Chart(), chart.scaled(app.Chart().size())) << "laid out afresh, not stretched";
}

TEST(DunmereApp, ClosingTheWindowDuringALongRun) {
  OneThread oneThread;
  App app;
  const std::string before = Describe(app.doc());
  ModalScript script({OnDialog([](QtDialog* d) {
                        Paste(d, kEditSize, "100000");
                        Paste(d, kEditRepeats, "100000");
                        ClickButton(d->Control(kIdOk));
                      }),
                      {&RunBar::staticMetaObject, [&](QWidget*) { app.main.close(); }}});
  app.Command(ID_P_LEVELS);
  EXPECT_SCRIPT_DONE(script);
  // The window may go only once the run has stopped, so this waits up to 10 seconds instead of
  // looking once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !app.main.isVisible(); }, 10000));
  EXPECT_EQ(Describe(app.doc()), before);
}

// Finish with most of a large sample still to draw runs the rest as Generate
// sample does; afterwards the document is the one drawn at once and every
// command is on again.
TEST(DunmereApp, FinishOfASampleStepByStepDrawsTheRestAndGivesTheCommandsBack) {
  const auto large = [](QtDialog* d) {
    Paste(d, kEditParameter, "0.001");
    Paste(d, kEditSize, "1000000");
    ClickButton(d->Control(kIdOk));
  };
  std::string atOnce;
  {
    // The window for comparison lives in its own block and is gone before the second one starts
    // from the same state.
    App reference;
    ModalScript script({OnDialog(large)});
    reference.Command(ID_GENERATE_SAMPLE);
    EXPECT_SCRIPT_DONE(script);
    atOnce = Describe(reference.doc());
  }
  App app;
  ModalScript script({OnDialog(large)});
  app.Command(ID_STEP_SAMPLE);
  EXPECT_SCRIPT_DONE(script);
  StepBar* bar = app.main.stepBar();
  ASSERT_TRUE(bar->isVisible());
  // While a sample is drawn step by step other commands are off; opening a file stands for them
  // here.
  EXPECT_FALSE(app.main.action(command::kFileOpen)->isEnabled());
  // Each click draws one variate, so two clicks make a sample size of 2 and leave 999998 for
  // Finish.
  bar->stepButton()->click();
  bar->stepButton()->click();
  EXPECT_EQ(app.doc().m_freq->sampleSize, 2);
  bar->finishButton()->click();
  // Finish has no modal step to wait on; the bar hiding itself is the sign that the rest has been
  // drawn.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, 20000));
  EXPECT_FALSE(app.doc().Stepping());
  // Equal only if the two single draws and the rest consume the random numbers in the same order
  // as one run of 1000000.
  EXPECT_EQ(Describe(app.doc()), atOnce);
  EXPECT_TRUE(app.main.action(command::kFileOpen)->isEnabled()) << "the commands come back";
  EXPECT_TRUE(app.main.action(ID_GENERATE_SAMPLE)->isEnabled());
  EXPECT_TRUE(bar->isEnabled());
}

}  // namespace

int main(int argc, char** argv) { return RunAppTests(argc, argv, "Dunmere"); }
