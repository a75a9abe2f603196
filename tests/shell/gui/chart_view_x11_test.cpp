// Pointing at the chart and its keys, on a private X display with openbox,
// driven by real events through xdotool: the tooltip of the cell under the
// mouse, the wheel and a dragged rectangle zooming a sample chart, Escape and
// a double click showing it whole again, and the context menu from the Menu
// key and Shift+F10. Skipped where Xvfb, openbox or xdotool is missing.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QMenu>
#include <QProcess>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <cstring>
#include <functional>
#include <string>

#include "geometric/app/dunmere_program.h"
#include "geometric/document/dunmere_doc.h"
#include "geometric/ui/dialogs.h"
#include "geometric/ui/dunmere_view.h"
#include "power/app/quillet_program.h"
#include "power/document/quillet_doc.h"
#include "shell/gui/chart_view.h"
#include "shell/gui/run_gui.h"
#include "tests/qt_app_support.h"
#include "tests/x11_session.h"
#include "tests/xdotool_actions.h"

namespace {

std::string g_noDisplay;  // why the session could not start; empty when it did

class ChartX11 : public testing::Test {
 protected:
  void SetUp() override {
    if (!g_noDisplay.empty()) GTEST_SKIP() << g_noDisplay;
  }
};

// The mouse onto a point of a widget, through the X server.
void MouseTo(QWidget* widget, QPoint at) {
  const QPoint global = widget->mapToGlobal(at);
  Xdo({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())});
}

// A menu of the chart is open.
bool ChartMenuOpen(ChartView* chart) {
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  return menu != nullptr && menu->parent() == chart;
}

// The keys that open the chart's context menu open it, once. The menu runs
// a loop of its own until it closes, so a timer inside that loop closes it
// with Escape, and the keys go out without waiting for xdotool.
void MenuFromTheKeyboard(QWidget* main, ChartView* chart) {
  QMenu* menu = chart->findChild<QMenu*>();
  ASSERT_NE(menu, nullptr);
  for (const char* key : {"Menu", "shift+F10"}) {
    SCOPED_TRACE(key);
    Activate(main);
    // A focused widget with a menu of its own (the results table) keeps its
    // menu; the chart's is the window's when no such widget has the focus.
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    int shown = 0;
    const QMetaObject::Connection counting =
        QObject::connect(menu, &QMenu::aboutToShow, [&shown] { ++shown; });
    bool closing = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!closing && ChartMenuOpen(chart)) {
        closing = true;
        QProcess::startDetached("xdotool", {"key", "Escape"});
      } else if (QWidget* other = QApplication::activePopupWidget();
                 other != nullptr && !ChartMenuOpen(chart)) {
        // Another widget's menu would hold the test in its loop for good.
        ADD_FAILURE() << "a menu other than the chart's opened";
        other->close();
      }
    });
    poll.start(50);
    QProcess::startDetached("xdotool", {"key", key});
    EXPECT_TRUE(Until([&] { return closing && QApplication::activePopupWidget() == nullptr; }))
        << "no context menu";
    // A second menu would open as soon as the first closed.
    QTest::qWait(300);
    poll.stop();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    QObject::disconnect(counting);
  }
}

// A sample by the inverse function of many cells, through its dialog.
void DrawManyCells(ProgramWindow<CDunmereDoc>& app) {
  ModalScript script({OnDialog([](QtDialog* d) {
    ClickButton(d->Control(kRadioInverse));
    Paste(d, kEditParameter, "0.001");
    Paste(d, kEditSize, "100000");
    ClickButton(d->Control(kIdOk));
  })});
  app.Command(ID_GENERATE_SAMPLE);
  EXPECT_SCRIPT_DONE(script);
}

TEST_F(ChartX11, DunmereSampleZoomsAndNamesItsCells) {
  ProgramWindow<CDunmereDoc> app(DunmereProgram(), 1);
  DrawManyCells(app);
  ASSERT_EQ(app.doc().m_mode, CDunmereDoc::ModeSample);
  ChartView* chart = app.main.chartView();
  auto* view = dynamic_cast<CDunmereView*>(chart->view());
  ASSERT_NE(view, nullptr);
  const int cells = app.doc().m_freq->cells;
  ASSERT_GT(cells, 5000) << "a sample of many cells";
  QApplication::processEvents();
  const QImage whole = app.Chart();
  const int w = chart->width(), h = chart->height();
  const QPoint middle(w / 2, h / 2);

  Activate(&app.main);
  // Hovering names the cells under the mouse.
  MouseTo(chart, middle);
  EXPECT_TRUE(Until([] { return QToolTip::isVisible() && QToolTip::text().startsWith("k = "); }))
      << QToolTip::text().toStdString();
  EXPECT_EQ(QToolTip::text().toStdString(), view->HitTest(middle.x(), middle.y(), w, h));

  // Escape is the chart's only while it is zoomed, so the window's other
  // uses of it stay.
  const auto escapeTaken = [chart] {
    for (QShortcut* s : chart->findChildren<QShortcut*>())
      if (s->key() == QKeySequence(Qt::Key_Escape)) return s->isEnabled();
    return false;
  };
  EXPECT_FALSE(escapeTaken());
  // The wheel zooms in around the mouse, Escape shows every cell again.
  Xdo({"click", "4"});
  EXPECT_TRUE(Until([&] { return view->VisibleCells().count < cells; })) << "the wheel did not zoom";
  EXPECT_TRUE(Until([&] { return app.Chart() != whole; }));
  EXPECT_TRUE(escapeTaken());
  Keys({"Escape"});
  EXPECT_TRUE(Until([&] { return view->VisibleCells().count == cells; })) << "Escape did not reset";
  EXPECT_TRUE(Until([&] { return app.Chart() == whole; })) << "the whole chart as before";
  EXPECT_FALSE(escapeTaken());

  // A rectangle dragged over a tenth of the chart shows those cells.
  const QPoint from(static_cast<int>(0.3 * w), h / 2), to(static_cast<int>(0.38 * w), h / 2 + 40);
  MouseTo(chart, from);
  Xdo({"mousedown", "1"});
  MouseTo(chart, (from + to) / 2);
  MouseTo(chart, to);
  Xdo({"mouseup", "1"});
  ASSERT_TRUE(Until([&] { return view->VisibleCells().count < cells / 5; })) << "the drag did not zoom";
  const CDunmereView::CellRange range = view->VisibleCells();
  EXPECT_NEAR(range.first, 0.25 * cells, 0.01 * cells);
  EXPECT_NEAR(range.count, 0.1 * cells, 0.01 * cells);
  EXPECT_TRUE(escapeTaken()) << "Escape shows every cell again after a drag too";
  // Zoomed in, the tooltip names the cells of the range under the mouse.
  MouseTo(chart, middle + QPoint(3, 0));
  const auto firstK = [] {
    const QString text = QToolTip::text();
    return text.startsWith("k = ") ? text.mid(4).section(' ', 0, 0).section('\n', 0, 0).toInt() : -1;
  };
  EXPECT_TRUE(Until([&] {
    return QToolTip::isVisible() && firstK() >= range.first + range.count / 3 &&
           firstK() < range.first + 2 * range.count / 3;
  })) << QToolTip::text().toStdString();

  // A double click shows every cell again.
  Xdo({"click", "--repeat", "2", "--delay", "80", "1"});
  EXPECT_TRUE(Until([&] { return view->VisibleCells().count == cells; })) << "the double click did not reset";
  EXPECT_TRUE(Until([&] { return app.Chart() == whole; }));

  MenuFromTheKeyboard(&app.main, chart);
}

// A screenshot's --zoom shows the cells a dragged rectangle over the same
// part of the chart shows; a chart with no cells fails the screenshot.
TEST_F(ChartX11, ScreenshotZoomsAsADragDoes) {
  ProgramWindow<CDunmereDoc> app(DunmereProgram(), 1);
  QTemporaryDir dir;
  ScreenshotRequest request{dir.filePath("none.png"), {}, std::array<double, 2>{0.3, 0.38}};
  int code = -1;
  ScheduleScreenshot(app.main, request, [&](int result) { code = result; });
  ASSERT_TRUE(Until([&] { return code != -1; }));
  EXPECT_EQ(code, 1) << "an empty window has no cells to zoom";
  EXPECT_FALSE(QFile::exists(request.path));

  DrawManyCells(app);
  auto* view = dynamic_cast<CDunmereView*>(app.main.chartView()->view());
  ASSERT_NE(view, nullptr);
  const int cells = app.doc().m_freq->cells;
  request.path = dir.filePath("zoomed.png");
  code = -1;
  ScheduleScreenshot(app.main, request, [&](int result) { code = result; });
  ASSERT_TRUE(Until([&] { return code != -1; }));
  EXPECT_EQ(code, 0);
  const CDunmereView::CellRange range = view->VisibleCells();
  EXPECT_NEAR(range.first, 0.25 * cells, 0.01 * cells);
  EXPECT_NEAR(range.count, 0.1 * cells, 0.01 * cells);
  const QImage shot(request.path);
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.size(), app.main.size() * app.main.devicePixelRatio());
}

TEST_F(ChartX11, QuilletPLevelsTooltipAndMenuKeys) {
  ProgramWindow<CQuillet02bDoc> app(QuilletProgram(), 12345);
  app.Command(quillet_command::kMenuPLevels);
  ASSERT_EQ(app.doc().m_mode, CQuillet02bDoc::ModePLevels);
  ChartView* chart = app.main.chartView();
  Activate(&app.main);
  // Over the bars, a quarter of the way along the horizontal axis.
  const QPoint at(app.doc().m_frame.X(0.25), app.doc().m_frame.Y(0.1));
  MouseTo(chart, at);
  EXPECT_TRUE(Until([] {
    return QToolTip::isVisible() && QToolTip::text().startsWith("p-values below 0.2");
  })) << QToolTip::text().toStdString();
  EXPECT_FALSE(chart->view()->CanZoom()) << "P-Levels has no cells to zoom";
  MenuFromTheKeyboard(&app.main, chart);
}

}  // namespace

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  X11Session session;
  g_noDisplay = listing ? "only listing" : session.Start();
  return RunAppTests(argc, argv, "Windows");
}
