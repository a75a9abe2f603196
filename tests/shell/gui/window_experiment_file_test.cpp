// A saved experiment reopened and continued, in both programs' real windows
// on an X server with a window manager (tests/xvfb_window.sh): the keys of the
// File menu and of the file dialog are real X events sent with xdotool. The
// reopened window paints the same chart pixels under the same title, and the
// next experiment in it gives what the saving window gives from the same state.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/uniform.h"
#include "geometric/app/dunmere_program.h"
#include "geometric/document/dunmere_doc.h"
#include "geometric/document/dunmere_file.h"
#include "power/app/quillet_program.h"
#include "power/document/quillet_doc.h"
#include "power/document/quillet_file.h"
#include "shell/gui/results_panel.h"
#include "tests/qt_app_support.h"

namespace {

constexpr int kWait = 30000;  // ms; only a fault takes this long

bool UnderXvfb() {
  return qEnvironmentVariableIsSet("SIM_XVFB_WINDOWS") && QGuiApplication::platformName() == "xcb";
}

// xdotool without waiting for it, so the event loop goes on and takes the keys.
void Xdo(const QStringList& args) { ASSERT_TRUE(QProcess::startDetached(QStringLiteral("xdotool"), args)); }

// Keys pressed in a window once the window manager has made it the active one.
void Keys(QWidget* window, const QStringList& keys) {
  Xdo(QStringList{"windowactivate", "--sync", QString::number(window->winId()), "key", "--delay", "100"} +
      keys);
}

// Runs `act` once `window` is the active window, as the window manager and
// Qt both see it, so that typed keys reach it.
void WhenActive(QWidget* window, std::function<void()> act) {
  auto* poll = new QTimer(window);
  QObject::connect(poll, &QTimer::timeout, window, [window, poll, act] {
    if (!window->isActiveWindow()) return;
    poll->stop();
    poll->deleteLater();
    act();
  });
  poll->start(20);
}

// The file dialog, shown in `folder`, gets the name typed and Return.
ModalScript::Step TypeFileName(const QString& folder, const QString& name) {
  return {&QFileDialog::staticMetaObject, [folder, name](QWidget* modal) {
            auto* dialog = static_cast<QFileDialog*>(modal);
            dialog->setDirectory(folder);
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setFocus();
            // The name typed, then Return: one xdotool after the other.
            WhenActive(dialog, [dialog, name] {
              ASSERT_TRUE(QProcess::startDetached(
                  QStringLiteral("sh"),
                  {"-c", "xdotool windowactivate --sync \"$1\" type --delay 30 \"$2\" && xdotool key Return",
                   "sh", QString::number(dialog->winId()), name}));
            });
          }};
}

QString Folder() {
  QString dir = qEnvironmentVariable("SIM_ARTIFACTS");
  if (dir.isEmpty()) dir = QDir::tempPath();
  // One folder per process: the suite runs these tests side by side.
  dir = QDir(dir).filePath(QStringLiteral("experiment_windows-%1").arg(QCoreApplication::applicationPid()));
  QDir().mkpath(dir);
  return dir;
}

bool Idle() { return QApplication::activeModalWidget() == nullptr; }

template <class Doc>
void ExpectSameWindow(ProgramWindow<Doc>& a, ProgramWindow<Doc>& b, const QString& what) {
  SCOPED_TRACE(what.toStdString());
  // Grabbed first: a paint may set the title (Dunmere's view names its document).
  const QImage first = a.Chart(), second = b.Chart();
  EXPECT_EQ(b.main.windowTitle().toStdString(), a.main.windowTitle().toStdString());
  ASSERT_EQ(first.size(), second.size());
  EXPECT_TRUE(first == second) << "the charts differ";
  SaveArtifact(second, what + ".png");
}

TEST(ExperimentFileWindows, QuilletSavedThroughTheFileMenuOpensInANewWindowAndContinues) {
  if (!UnderXvfb()) GTEST_SKIP() << "runs under tests/xvfb_window.sh";
  const QString folder = Folder(), name = QStringLiteral("quillet.json");
  const QString path = QDir(folder).filePath(name);
  QFile::remove(path);
  AppSettings("Quillet0.2b").remove("recentFiles");

  ProgramWindow<CQuillet02bDoc> a(QuilletProgram(), 12345);
  Keys(&a.main, {"alt+m", "s"});  // Model, Sample test
  ASSERT_TRUE(QTest::qWaitFor([&] { return a.doc().m_mode == 0; }, kWait));
  {
    ModalScript script({TypeFileName(folder, name)});
    Keys(&a.main, {"alt+f", "a"});  // File, Save As
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.Done() && Idle() && QFile::exists(path); }, kWait));
    EXPECT_SCRIPT_DONE(script);
  }
  // The file's name stands before the display's title, and stays there.
  EXPECT_EQ(a.main.windowTitle(), "quillet.json - Sample test - Quillet 1.1");
  const std::uint32_t stateAtSave = g_randomState;

  ProgramWindow<CQuillet02bDoc> b(QuilletProgram(), 999);
  {
    ModalScript script({TypeFileName(folder, name)});
    Keys(&b.main, {"ctrl+o"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.Done() && Idle() && b.doc().m_mode == 0; }, kWait));
    EXPECT_SCRIPT_DONE(script);
  }
  QApplication::processEvents();
  EXPECT_EQ(g_randomState, stateAtSave);
  ExpectSameWindow(a, b, "quillet_reopened");
  EXPECT_EQ(QuilletExperimentJson(b.doc()), QuilletExperimentJson(a.doc()));
  EXPECT_EQ(b.main.action(command::kFileMru1)->text(), "&1 quillet.json");

  // The next sample test in each window, from the state of the file.
  Keys(&b.main, {"alt+m", "s"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return b.doc().m_seed == stateAtSave; }, kWait));
  EXPECT_EQ(b.main.windowTitle(), "quillet.json - Sample test - Quillet 1.1");
  const std::uint32_t stateAfter = g_randomState;
  g_randomState = stateAtSave;
  Keys(&a.main, {"alt+m", "s"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return a.doc().m_seed == stateAtSave; }, kWait));
  QApplication::processEvents();
  EXPECT_EQ(g_randomState, stateAfter);
  EXPECT_EQ(QuilletExperimentJson(b.doc()), QuilletExperimentJson(a.doc()));
  ExpectSameWindow(a, b, "quillet_continued");
}

TEST(ExperimentFileWindows, DunmereSavedWithItsKeyOpensFromTheFileMenuAndContinues) {
  if (!UnderXvfb()) GTEST_SKIP() << "runs under tests/xvfb_window.sh";
  const QString folder = Folder(), name = QStringLiteral("dunmere.json");
  const QString path = QDir(folder).filePath(name);
  QFile::remove(path);
  AppSettings("Dunmere").remove("recentFiles");
  const auto generate = [](ProgramWindow<CDunmereDoc>& w) {
    ModalScript script({OnDialog([](QtDialog* d) { ClickButton(ButtonWithText(d, "OK")); })});
    w.MenuBarItem(ID_GENERATE_SAMPLE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.Done() && Idle(); }, kWait));
    EXPECT_SCRIPT_DONE(script);
  };

  ProgramWindow<CDunmereDoc> a(DunmereProgram(), 1);
  generate(a);
  ASSERT_EQ(a.doc().m_mode, CDunmereDoc::ModeSample);
  {
    ModalScript script({TypeFileName(folder, name)});
    Keys(&a.main, {"ctrl+s"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.Done() && Idle() && QFile::exists(path); }, kWait));
    EXPECT_SCRIPT_DONE(script);
  }
  const std::uint32_t stateAtSave = g_randomState;

  ProgramWindow<CDunmereDoc> b(DunmereProgram(), 1);
  {
    ModalScript script({TypeFileName(folder, name)});
    Keys(&b.main, {"alt+f", "o"});  // File, Open
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return script.Done() && Idle() && b.doc().m_mode == CDunmereDoc::ModeSample; }, kWait));
    EXPECT_SCRIPT_DONE(script);
  }
  QApplication::processEvents();
  EXPECT_EQ(g_randomState, stateAtSave);
  ExpectSameWindow(a, b, "dunmere_reopened");
  EXPECT_EQ(DunmereExperimentJson(b.doc()), DunmereExperimentJson(a.doc()));

  // The view names the display at every paint; the file's name stays before it.
  EXPECT_EQ(b.main.windowTitle(), "dunmere.json - Geometric distribution - Dunmere");
  generate(b);
  QApplication::processEvents();
  EXPECT_EQ(b.main.windowTitle(), "dunmere.json - Geometric distribution - Dunmere");
  const std::uint32_t stateAfter = g_randomState;
  g_randomState = stateAtSave;
  generate(a);
  QApplication::processEvents();
  EXPECT_EQ(g_randomState, stateAfter);
  EXPECT_EQ(DunmereExperimentJson(b.doc()), DunmereExperimentJson(a.doc()));
  ExpectSameWindow(a, b, "dunmere_continued");
}

// The legend entries of the previous curve in a window's results panel.
std::vector<std::string> PreviousCurveLegend(MainWindow& window) {
  std::vector<std::string> meanings;
  for (const LegendEntry& e : window.resultsPanel()->results().legend)
    if (e.colour == kPreviousCurvePen.color) meanings.push_back(e.meaning);
  return meanings;
}

int GreyPixels(const QImage& chart) {
  const QRgb grey = qRgb(kPreviousCurvePen.color.r, kPreviousCurvePen.color.g, kPreviousCurvePen.color.b);
  int count = 0;
  for (int y = 0; y < chart.height(); ++y)
    for (int x = 0; x < chart.width(); ++x) count += chart.pixel(x, y) == grey;
  return count;
}

// Keep Previous Curve on, two P-levels runs, Save As: a new window opening the
// file paints the same grey curve and names it in its legend.
TEST(ExperimentFileWindows, QuilletsPreviousCurveReopensInANewWindow) {
  if (!UnderXvfb()) GTEST_SKIP() << "runs under tests/xvfb_window.sh";
  const QString folder = Folder(), name = QStringLiteral("previous.json");
  const QString path = QDir(folder).filePath(name);
  QFile::remove(path);
  AppSettings("Quillet0.2b").remove("view/keepPreviousCurve");

  ProgramWindow<CQuillet02bDoc> a(QuilletProgram(), 12345);
  QAction* keep = a.main.action(command::kViewPreviousCurve);
  ASSERT_FALSE(keep->isChecked());
  Keys(&a.main, {"alt+v", "p"});  // View, Keep Previous Curve
  ASSERT_TRUE(QTest::qWaitFor([&] { return keep->isChecked(); }, kWait));
  Keys(&a.main, {"alt+m", "p"});  // Model, PLevels
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return a.doc().m_mode == CQuillet02bDoc::ModePLevels && Idle(); }, kWait));
  QApplication::processEvents();
  a.Chart();
  const std::vector<double> first = a.doc().m_pvDist.height;
  a.doc().m_sampleSize = 50;
  a.doc().RebuildModel();
  Keys(&a.main, {"alt+m", "p"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return a.doc().m_pvDist.height != first && Idle(); }, kWait));
  QApplication::processEvents();
  const QImage saved = a.Chart();
  const std::vector<std::string> legend{"before: per max, size 100, n_sim 5, n_th 5"};
  ASSERT_EQ(PreviousCurveLegend(a.main), legend);
  ASSERT_GT(GreyPixels(saved), 0);
  {
    ModalScript script({TypeFileName(folder, name)});
    Keys(&a.main, {"alt+f", "a"});  // File, Save As
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.Done() && Idle() && QFile::exists(path); }, kWait));
    EXPECT_SCRIPT_DONE(script);
  }

  ProgramWindow<CQuillet02bDoc> b(QuilletProgram(), 999);
  ASSERT_TRUE(b.main.action(command::kViewPreviousCurve)->isChecked()) << "the option is remembered";
  EXPECT_TRUE(PreviousCurveLegend(b.main).empty());
  {
    ModalScript script({TypeFileName(folder, name)});
    Keys(&b.main, {"ctrl+o"});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return script.Done() && Idle() && b.doc().m_mode == CQuillet02bDoc::ModePLevels; }, kWait));
    EXPECT_SCRIPT_DONE(script);
  }
  QApplication::processEvents();
  const QImage reopened = b.Chart();
  SaveArtifact(reopened, "quillet_previous_reopened.png");
  EXPECT_EQ(GreyPixels(reopened), GreyPixels(saved));
  EXPECT_TRUE(reopened == saved) << "the charts differ";
  EXPECT_EQ(PreviousCurveLegend(b.main), legend);
  AppSettings("Quillet0.2b").remove("view/keepPreviousCurve");
}

// Runs offscreen as well: no keys are typed.
TEST(ExperimentFileWindows, ARefusedFileIsExplainedAndTheWindowStaysAsItWas) {
  const QString path = QDir(Folder()).filePath(QStringLiteral("not_an_experiment.json"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{\"program\":\"Dunmere\",\"version\":\"1.1\"}");
  }
  ProgramWindow<CQuillet02bDoc> w(QuilletProgram(), 12345);
  w.Command(quillet_command::kMenuSampleTest);
  const QString title = w.main.windowTitle();
  const QImage chart = w.Chart();
  const std::string before = QuilletExperimentJson(w.doc());
  SeenBox seen;
  ModalScript script({Box(seen)});
  EXPECT_FALSE(w.main.OpenFile(path));
  EXPECT_SCRIPT_DONE(script);
  EXPECT_EQ(seen.icon, QMessageBox::Warning);
  EXPECT_EQ(
      seen.text.toStdString(),
      "The file \"not_an_experiment.json\" is not an experiment of Quillet0.2b: it was written by Dunmere.");
  EXPECT_EQ(QuilletExperimentJson(w.doc()), before);
  EXPECT_EQ(w.main.windowTitle(), title);
  EXPECT_TRUE(w.Chart() == chart);
}

// A pipe named as an experiment file, by Open, by a recent-files entry and
// directly: each is refused at once with a message, the window answering
// throughout, instead of waiting for a writer that never comes.
QString Pipe() {
  const QString path = QDir(Folder()).filePath(QStringLiteral("pipe.json"));
  QFile::remove(path);
  EXPECT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
  return path;
}

const char* const kPipeRefused =
    "The file \"pipe.json\" is not an experiment of Dunmere: it is not a regular file (a pipe, a device or a "
    "socket).";

// Runs offscreen as well: no keys are typed.
TEST(ExperimentFileWindows, APipeIsRefusedAtOnce) {
  const QString pipe = Pipe();
  ProgramWindow<CDunmereDoc> w(DunmereProgram(), 1);
  const std::string before = DunmereExperimentJson(w.doc());
  SeenBox seen;
  ModalScript script({Box(seen)});
  EXPECT_FALSE(w.main.OpenFile(pipe));
  EXPECT_SCRIPT_DONE(script);
  EXPECT_EQ(seen.icon, QMessageBox::Warning);
  EXPECT_EQ(seen.text.toStdString(), kPipeRefused);
  EXPECT_EQ(DunmereExperimentJson(w.doc()), before);
  QFile::remove(pipe);
}

TEST(ExperimentFileWindows, APipeFromTheOpenDialogOrTheRecentFilesIsRefused) {
  if (!UnderXvfb()) GTEST_SKIP() << "runs under tests/xvfb_window.sh";
  const QString pipe = Pipe();
  QSettings& settings = AppSettings("Dunmere");
  settings.remove("recentFiles");
  settings.setValue("recentFiles/file1", pipe);
  settings.sync();
  ProgramWindow<CDunmereDoc> w(DunmereProgram(), 1);
  const std::string before = DunmereExperimentJson(w.doc());
  {
    SeenBox seen;
    ModalScript script({TypeFileName(Folder(), QStringLiteral("pipe.json")), Box(seen)});
    Keys(&w.main, {"alt+f", "o"});  // File, Open
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.Done() && Idle(); }, kWait));
    EXPECT_SCRIPT_DONE(script);
    EXPECT_EQ(seen.text.toStdString(), kPipeRefused);
  }
  {
    SeenBox seen;
    ModalScript script({Box(seen)});
    Keys(&w.main, {"alt+f", "1"});  // File, the first recent file
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.Done() && Idle(); }, kWait));
    EXPECT_SCRIPT_DONE(script);
    EXPECT_EQ(seen.text.toStdString(), kPipeRefused);
  }
  EXPECT_EQ(DunmereExperimentJson(w.doc()), before);
  settings.remove("recentFiles");
  QFile::remove(pipe);
}

// The file the view's Save Data as CSV writes holds the export, whole.
void ExpectViewSavesCsv(MainWindow& window, const std::string& expected, const std::string& start) {
  const QString path = QDir(Folder()).filePath(QStringLiteral("data.csv"));
  QFile::remove(path);
  const Outcome<> saved = window.chartView()->SaveCsv(path);
  ASSERT_TRUE(saved) << saved.message();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), expected);
  EXPECT_EQ(expected.rfind(start, 0), 0u);
}

// Runs offscreen as well: every display's data through the view.
TEST(ExperimentFileWindows, TheViewSavesTheDataOfEveryQuilletDisplayAsCsv) {
  ProgramWindow<CQuillet02bDoc> w(QuilletProgram(), 12345);
  w.doc().m_speedCount = 1000;
  for (int id :
       {quillet_command::kMenuSampleTest, quillet_command::kMenuPLevels, quillet_command::kMenuSpeedtest}) {
    SCOPED_TRACE(id);
    w.Command(id);
    ExpectViewSavesCsv(w.main, ResultsCsv(w.doc().Results(), "Quillet0.2b"), "# program: Quillet0.2b\n");
  }
}

TEST(ExperimentFileWindows, TheViewSavesTheDataOfDunmeresDisplaysAsCsv) {
  ProgramWindow<CDunmereDoc> w(DunmereProgram(), 1);
  for (int id : {ID_GENERATE_SAMPLE, ID_P_LEVELS, ID_POWER}) {
    SCOPED_TRACE(id);
    ModalScript script({OnDialog([](QtDialog* d) { ClickButton(ButtonWithText(d, "OK")); })});
    w.MenuBarItem(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.Done() && Idle(); }, kWait));
    EXPECT_SCRIPT_DONE(script);
    ExpectViewSavesCsv(w.main, ResultsCsv(w.doc().Results(), "Dunmere"), "# program: Dunmere\n");
  }
}

}  // namespace

int main(int argc, char** argv) { return RunAppTests(argc, argv, "Quillet0.2b"); }
