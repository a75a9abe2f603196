// The results panel of both windows on a private X display with openbox,
// driven by real key and mouse events through xdotool: shown by default with
// the hint how to start, filled by a run, hidden by View > Results and kept
// so, its table reached by Tab and its rows copied as tab-separated text.
// Skipped where Xvfb, openbox or xdotool is missing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "geometric/app/dunmere_program.h"
#include "geometric/document/dunmere_doc.h"
#include "power/app/quillet_program.h"
#include "power/document/quillet_doc.h"
#include "shell/gui/app_settings.h"
#include "shell/gui/chart_view.h"
#include "shell/gui/results_panel.h"
#include "tests/qt_app_support.h"
#include "tests/x11_session.h"
#include "tests/xdotool_actions.h"

namespace {

std::string g_noDisplay;  // why the session could not start; empty when it did

class ResultsPanelX11 : public testing::Test {
 protected:
  void SetUp() override {
    if (!g_noDisplay.empty()) GTEST_SKIP() << g_noDisplay;
    for (const char* program : {"Quillet0.2b", "Dunmere"}) AppSettings(program).remove("view/showResults");
  }
  void TearDown() override {
    for (const char* program : {"Quillet0.2b", "Dunmere"}) AppSettings(program).remove("view/showResults");
  }
};

template <class Doc>
void RunConfirmed(ProgramWindow<Doc>& app, int command, bool menuBar) {
  ModalScript confirm({OnDialog([](QtDialog* d) { ClickButton(d->Control(kIdOk)); })});
  if (menuBar)
    app.MenuBarItem(command);
  else
    app.Command(command);
  confirm.Stop();
  QApplication::processEvents();
}

// The totals as the panel's last row shows them.
QStringList TotalsCells(const ResultsTable& t) {
  QStringList cells;
  for (int c = 0; c < static_cast<int>(t.columns.size()); ++c) {
    const std::string total = t.TotalText(c);
    cells << QString::fromStdString(c == 0 && total.empty() ? t.totalsName : total);
  }
  return cells;
}

// The table's rows as the panel shows them, tab-separated, totals last.
QString Expected(const ResultsTable& t) {
  QString text = QString::fromStdString(TabSeparated(t, 0, t.Rows() - 1, true));
  if (!t.totals.empty()) text += TotalsCells(t).join('\t') + '\n';
  return text;
}

TEST_F(ResultsPanelX11, ShownWithTheHintThenTheVerdictOfARun) {
  ProgramWindow<CDunmereDoc> app(DunmereProgram(), 1);
  ResultsPanel* panel = app.main.resultsPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible()) << "shown by default";
  EXPECT_TRUE(panel->verdictLabel()->text().startsWith("Nothing has run yet."))
      << panel->verdictLabel()->text().toStdString();
  EXPECT_FALSE(panel->table()->isVisible());
  EXPECT_EQ(app.main.chartView()->size(), QSize(1000, 500))
      << "the chart keeps its first size beside the panel";

  RunConfirmed(app, ID_GENERATE_SAMPLE, true);
  const QString verdict = panel->verdictLabel()->text();
  EXPECT_TRUE(verdict.startsWith("Chi-square ")) << verdict.toStdString();
  EXPECT_EQ(panel->verdictLabel()->accessibleName(), verdict);
  EXPECT_TRUE(app.main.messagePane()->text().contains(verdict)) << "the status bar says the verdict";
  EXPECT_TRUE(app.main.chartView()->accessibleDescription().endsWith(verdict));
  EXPECT_TRUE(app.main.chartView()->accessibleName().startsWith("Generate sample:"));
  EXPECT_TRUE(panel->table()->isVisible());
  EXPECT_EQ(panel->table()->model()->rowCount(), app.doc().m_freq->cells + 1)
      << "a row per cell and the totals";
}

TEST_F(ResultsPanelX11, ViewResultsHidesItAndANewWindowRemembers) {
  {
    ProgramWindow<CQuillet02bDoc> app(QuilletProgram(), 12345);
    QAction* item = app.main.action(command::kViewResults);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isChecked());
    const QSize chartBefore = app.main.chartView()->size();
    Activate(&app.main);
    Keys({"alt+v", "r"});
    EXPECT_TRUE(Until([&] { return app.main.resultsPanel()->isHidden(); }))
        << "View > Results did not hide it";
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(AppSettings("Quillet0.2b").value("view/showResults", true).toBool());
    EXPECT_TRUE(Until([&] { return app.main.chartView()->width() > chartBefore.width(); }))
        << "the chart takes the room back";
  }
  {
    ProgramWindow<CQuillet02bDoc> next(QuilletProgram(), 12345);
    EXPECT_TRUE(next.main.resultsPanel()->isHidden()) << "a new window starts without it";
    EXPECT_FALSE(next.main.action(command::kViewResults)->isChecked());
    Activate(&next.main);
    Keys({"alt+v", "r"});
    EXPECT_TRUE(Until([&] { return next.main.resultsPanel()->isVisible(); }));
    EXPECT_TRUE(AppSettings("Quillet0.2b").value("view/showResults", false).toBool());
  }
}

// Tab reaches the table; Ctrl+C there copies its rows, elsewhere the chart.
TEST_F(ResultsPanelX11, TabReachesTheTableAndCtrlCCopiesItsRows) {
  ProgramWindow<CQuillet02bDoc> app(QuilletProgram(), 12345);
  RunConfirmed(app, quillet_command::kMenuSampleTest, false);
  ResultsTableView* table = app.main.resultsPanel()->table();
  Activate(&app.main);
  for (int i = 0; i < 10 && QApplication::focusWidget() != table; ++i) Keys({"Tab"});
  ASSERT_EQ(QApplication::focusWidget(), table) << "the table is not reachable by Tab";

  QApplication::clipboard()->clear();
  Keys({"ctrl+a", "ctrl+c"});
  const ResultsTable results = app.main.resultsPanel()->results();
  EXPECT_TRUE(Until([] { return !QApplication::clipboard()->text().isEmpty(); }));
  EXPECT_EQ(QApplication::clipboard()->text(), Expected(results));
  EXPECT_TRUE(QApplication::clipboard()->image().isNull()) << "not the chart";

  // One row, chosen with the arrow keys: the header and that row.
  Keys({"ctrl+Home", "Down", "Down"});
  QApplication::clipboard()->clear();
  Keys({"ctrl+c"});
  EXPECT_TRUE(Until([] { return !QApplication::clipboard()->text().isEmpty(); }));
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(TabSeparated(results, 2, 2, true)));
}

// A sample of a million cells: the columns fit the last rows and the
// totals, and rows chosen in two runs (the last ones with Shift, one more
// with Ctrl and the mouse) are copied in order, each as the panel shows it.
TEST_F(ResultsPanelX11, AMillionCellsFitTheirColumnsAndCopyTheChosenRows) {
  ProgramWindow<CDunmereDoc> app(DunmereProgram(), 1);
  SampleSettings many = app.doc().m_settings.sample;
  many.m_method = 2;
  many.m_p = 0.00001;
  many.m_size = 100000;
  app.doc().Confirm(many);
  RunConfirmed(app, ID_GENERATE_SAMPLE, true);
  const ResultsTable results = app.main.resultsPanel()->results();
  const int cells = app.doc().m_freq->cells;
  ASSERT_GT(cells, 1000000);
  ASSERT_EQ(results.Rows(), cells);
  ResultsTableView* table = app.main.resultsPanel()->table();
  ASSERT_EQ(table->model()->rowCount(), cells + 1);
  const QStringList totals = TotalsCells(results);
  for (int c = 0; c < static_cast<int>(results.columns.size()); ++c) {
    const QString last = QString::fromStdString(results.Text(cells - 1, c));
    EXPECT_GE(table->columnWidth(c), table->fontMetrics().horizontalAdvance(last)) << "column " << c;
    EXPECT_GE(table->columnWidth(c), table->fontMetrics().horizontalAdvance(totals[c])) << "column " << c;
  }

  Activate(&app.main);
  for (int i = 0; i < 10 && QApplication::focusWidget() != table; ++i) Keys({"Tab"});
  ASSERT_EQ(QApplication::focusWidget(), table);
  Keys({"ctrl+End", "shift+Up", "shift+Up"});
  ASSERT_TRUE(Until([&] { return table->currentIndex().row() == cells - 2; }));
  const int top = table->rowAt(5);
  ASSERT_GE(top, 0);
  ASSERT_LT(top, cells - 2);
  const QPoint at = table->viewport()->mapToGlobal(QPoint(10, 5));
  QApplication::clipboard()->clear();
  Xdo({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "keydown", "ctrl", "click",
       "1", "keyup", "ctrl"});
  ASSERT_TRUE(Until([&] { return table->selectionModel()->isRowSelected(top, {}); }));
  Keys({"ctrl+c"});
  EXPECT_TRUE(Until([] { return !QApplication::clipboard()->text().isEmpty(); }));
  const QString expected =
      QString::fromStdString(TabSeparated(results, 0, -1, true) + TabSeparated(results, top, top, false) +
                             TabSeparated(results, cells - 2, cells - 1, false)) +
      totals.join('\t') + '\n';
  EXPECT_EQ(QApplication::clipboard()->text(), expected);
}

TEST_F(ResultsPanelX11, TheTablesContextMenuCopiesTheRows) {
  ProgramWindow<CDunmereDoc> app(DunmereProgram(), 1);
  RunConfirmed(app, ID_P_LEVELS, true);
  ResultsTableView* table = app.main.resultsPanel()->table();
  ASSERT_TRUE(table->isVisible());
  Activate(&app.main);
  QApplication::clipboard()->clear();
  const QPoint at = table->viewport()->mapToGlobal(QPoint(20, 10));
  Xdo({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
  // The menu runs a loop of its own, where this timer still fires: the key
  // goes once the menu is up, however long a loaded machine takes to show it.
  bool menuShown = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menuShown || menu == nullptr || !menu->isVisible()) return;
    menuShown = true;
    QProcess::startDetached("xdotool", {"key", "c"});
  });
  poll.start(20);
  QProcess::startDetached("xdotool", {"click", "3"});
  EXPECT_TRUE(Until([] { return !QApplication::clipboard()->text().isEmpty(); }));
  EXPECT_TRUE(menuShown);
  const QString text = QApplication::clipboard()->text();
  EXPECT_TRUE(text.startsWith("bound\tcount\tshare\texpected share\tband from\tband to\n"))
      << text.toStdString();
  EXPECT_EQ(text.count('\n'), 2) << "the header and the row clicked";
}

// Print through the PDF path: the header above the chart and the verdict
// and legend below it, as pdftotext reads them, in the order of the page.
TEST_F(ResultsPanelX11, PrintShowsHeaderVerdictAndLegend) {
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
  QTemporaryDir dir;
  struct Row {
    const char* name;
    std::function<ProgramDefinition()> program;
    int command;
    bool menuBar;
  };
  const Row rows[] = {{"Dunmere", DunmereProgram, ID_GENERATE_SAMPLE, true},
                      {"Quillet0.2b", QuilletProgram, quillet_command::kMenuPLevels, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProgramWindow<Document> app(row.program(), 1);
    if (row.command == quillet_command::kMenuPLevels)
      static_cast<CQuillet02bDoc&>(app.doc()).m_pvCycles = 100;
    RunConfirmed(app, row.command, row.menuBar);
    const QString pdf = dir.filePath(QStringLiteral("%1.pdf").arg(row.name));
    QPrinter& printer = app.main.printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    const Outcome<> print = app.main.chartView()->Print(printer);
    ASSERT_TRUE(print) << print.message();
    QProcess text;
    text.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(20000));
    // Wrapped lines joined, runs of spaces as one.
    const QString page = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    const ResultsTable r = app.main.resultsPanel()->results();
    const auto at = [&](const std::string& what) {
      const qsizetype i = page.indexOf(QString::fromStdString(what).simplified());
      EXPECT_GE(i, 0) << "the page does not say: " << what << "\n" << page.toStdString();
      return i;
    };
    const qsizetype program = at(std::string(row.name) + ": " + r.experiment);
    const qsizetype settings = at("Settings: version");
    const qsizetype printed = at("Printed " + QDate::currentDate().toString(Qt::ISODate).toStdString());
    const qsizetype verdict = at(r.verdict);
    EXPECT_LT(program, settings);
    EXPECT_LT(printed, verdict) << "the header above, the verdict below";
    for (const LegendEntry& e : r.legend) EXPECT_GT(at(e.meaning), verdict) << "the legend under the verdict";
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  X11Session session;
  g_noDisplay = listing ? "only listing" : session.Start();
  return RunAppTests(argc, argv, "Results panel");
}
