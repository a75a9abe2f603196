// The main window built from each program's tables, driven offscreen: menus,
// toolbar, prompts, status bar, size limits, accelerators, About boxes, the
// view's painting, printing and context menu, and the host's titles and
// message boxes. A small fake document and view stand in for the programs'.
#include "shell/gui/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "common/run_control.h"
#include "common/uniform.h"
#include "geometric/app/dunmere_program.h"
#include "platform/document.h"
#include "platform/qt/message_box.h"
#include "platform/surface.h"
#include "power/app/quillet_program.h"
#include "shell/gui/about_dialog.h"
#include "shell/gui/app_settings.h"
#include "shell/gui/chart_view.h"
#include "shell/gui/lock_keys.h"
#include "shell/gui/program.h"
#include "shell/gui/progress_text.h"
#include "shell/gui/screenshot.h"
#include "tests/qt_shell_support.h"

namespace {

// Builds real main windows from both programs' definitions, with a fake document and view in place
// of theirs, and drives them by actions, keys, Dispatch and the host. A test sets fields of the
// fakes, triggers a command and reads the window or what the fakes recorded. A modal dialog blocks
// the call that opens it, so a WhenModal handler has to exist before the trigger and fills in,
// confirms or cancels the dialog. Settings, clipboard and application name outlive a window, so
// tests that need them in a known state set or clear them first.
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};

// Records every command; takes the ids in `handled`.
class FakeDocument : public Document {
 public:
  FakeDocument(Host& host, std::vector<int> handled) : Document(host), handled_(std::move(handled)) {}
  // The id is recorded before the answer, so commands also lists those the document refuses. A
  // false return leaves the command to the window.
  bool OnCommand(int id) override {
    commands.push_back(id);
    return std::find(handled_.begin(), handled_.end(), id) != handled_.end();
  }
  bool OnNewDocument() override {
    // Counts calls only and leaves result alone, so a test can tell a reused document from a new
    // one.
    ++newDocuments;
    return true;
  }

  std::uint64_t Draws() const override { return draws; }
  // Printing, copying and exporting depend on this. It starts true so that most tests need not run
  // an experiment first.
  bool HasDisplay() const override { return display; }
  // An empty table, the default, greys the CSV export even while display is true.
  ResultsTable Results() const override { return results; }

  std::vector<int> commands;
  ResultsTable results;  // what the display shows in words
  bool display = true;
  int newDocuments = 0;
  int result = 7;  // stands for the results a document keeps
  std::uint64_t draws = 0;

 private:
  std::vector<int> handled_;
};

// A red box at a fixed place and a blue one kept at the bottom right corner.
class FakeView : public View {
 public:
  std::string StatusNote() const override { return note; }
  // Records the size it was given and counts the call, so tests can tell whether, and at what
  // size, a paint took place.
  void OnDraw(Surface& surface) override {
    ++paints;
    client = surface.ClientSize();
    // Without an outline the boxes hold nothing but their fill colour, which keeps the pixel
    // checks exact.
    surface.SelectPen(Pen{PenStyle::Null, 1, {}});
    surface.SelectBrush(Brush{kRed});
    // The box spans x 10 to 50 and y 10 to 40. Tests therefore look for red at (20, 20) and for
    // white at (5, 5).
    surface.Rectangle(10, 10, 50, 40);
    surface.SelectBrush(Brush{kBlue});
    // Placed from the client size, so a paint at a wrong or old size puts the box elsewhere. The
    // point 20 left of and 10 above the corner lies inside it.
    surface.Rectangle(client.width - 30, client.height - 20, client.width - 10, client.height - 5);
  }
  int paints = 0;
  Size client;
  std::string note;  // what the view's options would say
};

// The run and settings commands of both programs together. The fake document takes these, and
// other ids pass on to the window.
std::vector<int> ProgramCommands() { return {32772, 32775, 32776, 32778, 32779, 32780, 32781, 32782, 32783}; }

// Takes the definition by value and replaces its two factories. Menus, strings and sizes stay
// those of the real program.
ProgramDefinition WithFakes(ProgramDefinition def, ResultsTable results = {}) {
  // The table is captured by copy because the factory is kept in the definition and runs after
  // this function has returned.
  def.makeDocument = [results](Host& host) {
    auto document = std::make_unique<FakeDocument>(host, ProgramCommands());
    document->results = results;
    return document;
  };
  def.makeView = [](Document&, Host&) { return std::make_unique<FakeView>(); };
  return def;
}

struct Window {
  // The constructor returns only after the window is shown and active, because key presses and
  // focus depend on it.
  explicit Window(ProgramDefinition def) : main(std::move(def)) {
    main.show();
    main.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
  }
  // The cast holds only for a definition that went through WithFakes. Without it the window may
  // have no document at all.
  FakeDocument& doc() { return *static_cast<FakeDocument*>(main.document()); }
  FakeView& view() { return *static_cast<FakeView*>(main.view()); }
  MainWindow main;
};

// Types a file name into Qt's file dialog and confirms it. (selectFile leaves
// the name field alone once it has the focus.)
void ChooseFile(QWidget* modal, const QString& path, const QString& filter = {}) {
  auto* dialog = qobject_cast<QFileDialog*>(modal);
  // A failed assertion in this helper leaves only the helper. The calling test goes on.
  ASSERT_NE(dialog, nullptr);
  if (!filter.isEmpty()) dialog->selectNameFilter(filter);
  // The folder is set before the name, so that the bare file name is looked up in the right place.
  dialog->setDirectory(QFileInfo(path).absolutePath());
  // This is the object name of the edit in Qt's own file dialog. A native dialog would have no
  // such child.
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  name->setText(QFileInfo(path).fileName());
  // QFileDialog declares accept protected, while QDialog has it public, hence the cast.
  static_cast<QDialog*>(dialog)->accept();
}

QString ArtifactPath(const QString& name) {
  // Being static, the scratch folder is made once and lasts until the process ends. Paths handed
  // out earlier stay valid between tests.
  static QTemporaryDir scratch;
  QString dir = qEnvironmentVariable("SIM_ARTIFACTS");
  if (dir.isEmpty()) dir = scratch.path();
  QDir().mkpath(dir);
  QString path = QDir(dir).filePath(name);
  // An old file is removed first, so a later check that the file exists proves that this run wrote
  // it.
  QFile::remove(path);
  return path;
}

// Returns at most this many bytes, fewer for a short file and none for a missing one. Comparing
// with a file's first bytes covers its existence too.
QByteArray Head(const QString& path, int bytes) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(bytes);
}

// Converts to the surface's colour type, without alpha, so a pixel compares directly with kRed or
// kBlue.
Rgb PixelAt(const QImage& image, int x, int y) {
  const QColor c = image.pixelColor(x, y);
  return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
          static_cast<std::uint8_t>(c.blue())};
}

// "Popup|item|id" for every menu entry, "-" for separators.
std::vector<std::string> MenuRows(QMenuBar* bar) {
  std::vector<std::string> rows;
  for (QAction* top : bar->actions()) {
    // An entry that opens no menu is a command on the bar itself. It gives a row of two parts,
    // such as "Power|32782".
    if (QMenu* menu = top->menu()) {
      for (QAction* item : menu->actions()) {
        rows.push_back(top->text().toStdString() + "|" +
                       (item->isSeparator()
                            ? std::string("-")
                            : item->text().toStdString() + "|" + std::to_string(item->data().toInt())));
      }
    } else {
      rows.push_back(top->text().toStdString() + "|" + std::to_string(top->data().toInt()));
    }
  }
  return rows;
}

std::vector<int> ToolbarRows(QToolBar* bar) {
  std::vector<int> rows;
  // A separator becomes 0, which none of the expected command ids uses.
  for (QAction* action : bar->actions()) rows.push_back(action->isSeparator() ? 0 : action->data().toInt());
  return rows;
}

// The tooltip a toolbar button shows when the mouse rests on it; empty for none.
QString ShownTooltip(QToolBar* bar, QAction* action) {
  QWidget* button = bar->widgetForAction(action);
  QToolTip::hideText();  // fades out: wait until the last one is gone
  // If the old tooltip does not go away within five seconds, the returned text matches no expected
  // tooltip and the comparison fails visibly.
  if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000)) return QStringLiteral("(stale tooltip)");
  // The event goes straight to the button, so the test needs neither a real mouse nor the usual
  // delay. The point (2, 2) lies just inside the button.
  QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(button, &help);
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// A key pressed in the main window, made the active window first (a closed
// dialog may have left no window active).
void Press(MainWindow& window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  window.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keyClick(&window, key, modifiers);
}

// The File and Edit menus both programs share, then each program's own.
std::vector<std::string> WithFrameworkMenus(std::vector<std::string> own) {
  // The recent file rows hold a fixed text, because the real entries depend on the stored
  // settings. MenusHaveTheirTextsAndIds rewrites them before it compares.
  std::vector<std::string> rows = {"&File|&Open...|57601",
                                   "&File|&Save|57603",
                                   "&File|Save &As...|57604",
                                   "&File|-",
                                   "&File|&Print...|57607",
                                   "&File|Export &Chart...|32901",
                                   "&File|Export &Data as CSV...|32902",
                                   "&File|-",
                                   "&File|(recent file)|57616",
                                   "&File|(recent file)|57617",
                                   "&File|(recent file)|57618",
                                   "&File|(recent file)|57619",
                                   "&File|-",
                                   "&File|E&xit|57665",
                                   "&Edit|&Copy Chart|57634",
                                   "&Edit|-",
                                   "&Edit|Random &State...|32920"};
  rows.insert(rows.end(), own.begin(), own.end());
  return rows;
}

TEST(ShellTables, MenusHaveTheirTextsAndIds) {
  struct Row {
    const char* name;
    ProgramDefinition def;
    std::vector<std::string> rows;
  };
  const std::vector<Row> rows = {
      {"Quillet", QuilletResources(),
       WithFrameworkMenus({"&View|&Toolbar|59392", "&View|&Status Bar|59393", "&View|-",
                           "&View|Show 95% &Band|32910", "&View|Keep &Previous Curve|32911",
                           "&View|&Results|32912", "&Model|&Sample test|32780", "&Model|&PLevels|32781",
                           "&Model|Speed&test|32782", "&Model|-", "&Model|S&ettings...|32783",
                           "&Help|How to &Read This Chart|32921", "&Help|-", "&Help|&About|57664"})},
      {"Dunmere", DunmereResources(),
       WithFrameworkMenus({"Generate sample|32772", "P-levels|32775", "Power|32782", "Time|32783",
                           "&View|Show 95% &Band|32910", "&View|Keep &Previous Curve|32911",
                           "&View|&Results|32912", "&View|-", "&View|Generate Sample &Step by Step...|32930",
                           "&Help|How to &Read This Chart|32921", "&Help|-", "&Help|&About|57664"})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Window w(WithFakes(row.def));
    // The recent files' entries are named after whatever files the settings hold.
    std::vector<std::string> shown = MenuRows(w.main.menuBar());
    // An entry that ends in a recent file's id gets the fixed text: "&File|&1 a.dat|57616" becomes
    // "&File|(recent file)|57616". The texts vary, the ids and their order do not.
    for (std::string& entry : shown) {
      for (int id = command::kFileMru1; id < command::kFileMru1 + command::kFileMruCount; ++id) {
        std::string tail = "|";
        tail += std::to_string(id);
        // The length is tested first, because subtracting a longer tail from an unsigned size
        // would wrap around.
        if (entry.size() > tail.size() && entry.compare(entry.size() - tail.size(), tail.size(), tail) == 0)
          entry = std::string("&File|(recent file)").append(tail);
      }
    }
    EXPECT_EQ(shown, row.rows);
    for (QAction* top : w.main.menuBar()->actions()) {
      EXPECT_TRUE(top->icon().isNull()) << "the bar shows texts: " << top->text().toStdString();
    }
  }
}

TEST(ShellTables, CommandsOnTheMenuBarReachTheDocument) {
  Window w(WithFakes(DunmereResources()));
  std::vector<int> sent;
  for (QAction* top : w.main.menuBar()->actions()) {
    // Titles that open a menu send no command, so only the direct entries of the bar are
    // triggered.
    if (top->menu() != nullptr) continue;
    top->trigger();
    sent.push_back(top->data().toInt());
  }
  EXPECT_EQ(sent, (std::vector<int>{32772, 32775, 32782, 32783}));
  // The order counts as well: each trigger has to reach the document once and before the next one.
  EXPECT_EQ(w.doc().commands, sent);
}

TEST(ShellTables, MenuAndToolbarCommandsReachTheDocument) {
  struct Row {
    const char* name;
    ProgramDefinition def;
    std::vector<int> ids;
  };
  // Quillet appears twice because its menu items and its toolbar buttons use different ids for
  // related commands. Both sets have to arrive unchanged.
  const std::vector<Row> rows = {
      {"Quillet menu", QuilletResources(), {32780, 32781, 32782, 32783}},
      {"Quillet toolbar", QuilletResources(), {32776, 32779, 32778, 32775}},
      {"Dunmere", DunmereResources(), {32772, 32775, 32782, 32783}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Window w(WithFakes(row.def));
    for (int id : row.ids) w.main.action(id)->trigger();
    EXPECT_EQ(w.doc().commands, row.ids);
  }
}

TEST(ShellTables, ToolbarButtonsSeparatorsAndSizes) {
  struct Row {
    const char* name;
    ProgramDefinition def;
    std::vector<int> buttons;
    QSize size;
  };
  // The zeros mark separators. The icon sizes differ because each program has its own toolbar
  // pictures.
  const std::vector<Row> rows = {
      {"Quillet", QuilletResources(), {32776, 32779, 32778, 0, 32775, 0, 57664}, QSize(16, 15)},
      {"Dunmere", DunmereResources(), {32772, 0, 32775, 0, 32782, 0, 32783}, QSize(20, 20)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Window w(WithFakes(row.def));
    QToolBar* bar = w.main.toolBar();
    EXPECT_EQ(ToolbarRows(bar), row.buttons);
    EXPECT_EQ(bar->iconSize(), row.size);
    EXPECT_TRUE(bar->isMovable());
    EXPECT_TRUE(bar->isFloatable());
    EXPECT_EQ(bar->allowedAreas(), Qt::AllToolBarAreas);
    EXPECT_EQ(w.main.toolBarArea(bar), Qt::TopToolBarArea);
    for (QAction* action : bar->actions()) {
      if (!action->isSeparator()) {
        // An action without an icon would appear on the toolbar as text and change the button's
        // size.
        EXPECT_FALSE(action->icon().isNull()) << action->data().toInt();
      }
    }
  }
}

TEST(ShellTables, ToolbarDocksOnEveryEdge) {
  Window w(WithFakes(QuilletResources()));
  for (Qt::ToolBarArea area :
       {Qt::LeftToolBarArea, Qt::BottomToolBarArea, Qt::RightToolBarArea, Qt::TopToolBarArea}) {
    // Adding a toolbar that the window already holds moves it, so one bar visits all four edges
    // and ends at the top.
    w.main.addToolBar(area, w.main.toolBar());
    EXPECT_EQ(w.main.toolBarArea(w.main.toolBar()), area);
  }
}

TEST(ShellTables, TooltipsAndStatusPromptsComeFromTheStringTable) {
  struct Row {
    const char* name;
    bool quillet;
    int id;
    QString prompt;
    QString tooltip;  // empty: the button shows none
  };
  // The status prompt and the tooltip are separate texts. Quillet's About button explains itself
  // at length in the status bar, while its tooltip is one word.
  const std::vector<Row> rows = {
      {"Quillet settings", true, 32775, "Settings", "Settings"},
      {"Quillet sample test", true, 32776, "Sample test", "Sample test"},
      {"Quillet speedtest", true, 32778, "Speedtest", "Speedtest"},
      {"Quillet P-Levels", true, 32779, "P-Levels", "P-Levels"},
      {"Quillet about", true, 57664, "Display program information, version number and copyright", "About"},
      // Dunmere's run commands have keys, which their tooltips name.
      {"Dunmere generate sample", false, 32772, "Draw a sample by one of the three methods and test it",
       "Generate sample (Ctrl+1)"},
      {"Dunmere P-levels", false, 32775, "The distribution of the p-levels of repeated tests",
       "P-levels (Ctrl+2)"},
      {"Dunmere power", false, 32782, "The power of the test over the hypotheses 0.05 to 0.95",
       "Power (Ctrl+3)"},
      {"Dunmere time", false, 32783, "The running time of the three methods over 21 values of p",
       "Time (Ctrl+4)"},
  };
  // Both windows are open for the whole loop, and each row picks its own. Active state does not
  // matter here, because the events go directly to the buttons.
  Window quillet(WithFakes(QuilletResources()));
  Window dunmere(WithFakes(DunmereResources()));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MainWindow& main = row.quillet ? quillet.main : dunmere.main;
    QAction* action = main.action(row.id);
    ASSERT_NE(action, nullptr);
    // The prompt is checked on the action first. The hover below then shows that it also reaches
    // the status bar.
    EXPECT_EQ(action->statusTip(), row.prompt);
    EXPECT_EQ(ShownTooltip(main.toolBar(), action), row.tooltip);

    // Resting on the button shows its prompt; leaving brings "Ready" back.
    QWidget* button = main.toolBar()->widgetForAction(action);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(main.statusBar()->currentMessage(), row.prompt);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    // An empty message means that the temporary text is gone. QStatusBar hides its ordinary
    // widgets while such a text is shown, so the message pane has to be visible again.
    EXPECT_EQ(main.statusBar()->currentMessage(), QString());
    EXPECT_FALSE(main.messagePane()->isHidden());
    EXPECT_EQ(main.messagePane()->text(), "Ready");
  }
}

// Quillet's menu items send other ids than their toolbar buttons; each says
// what its button says.
TEST(ShellTables, MenuItemsSayWhatTheirButtonsSay) {
  Window w(WithFakes(QuilletResources()));
  // Each pair names a menu item and the button that does the same, such as 32780 and 32776 for the
  // sample test.
  for (auto [item, button] : {std::pair{32780, 32776}, {32781, 32779}, {32782, 32778}, {32783, 32775}}) {
    EXPECT_EQ(w.main.action(item)->statusTip(), w.main.action(button)->statusTip()) << item;
    EXPECT_EQ(w.main.action(item)->toolTip(), w.main.action(button)->toolTip()) << item;
    // Two empty texts would be equal too, so equality alone could pass with no prompt at all.
    EXPECT_FALSE(w.main.action(item)->statusTip().isEmpty()) << item;
  }
  EXPECT_EQ(w.main.action(57665)->statusTip(), "Quit the application; prompts to save documents");
  EXPECT_EQ(w.main.action(59392)->statusTip(), "Show or hide the toolbar");
}

TEST(ShellTables, StatusBarShowsReadyAndTheLockPanes) {
  for (const ProgramDefinition& def : {QuilletResources(), DunmereResources()}) {
    SCOPED_TRACE(def.applicationName);
    Window w(WithFakes(def));
    EXPECT_EQ(w.main.messagePane()->text(), "Ready");
    EXPECT_TRUE(w.main.messagePane()->isVisible());
    // Starts at the right edge of the message pane and moves on to each lock pane in turn, so a
    // pane that overlaps its neighbour or stands out of order fails.
    int left = w.main.messagePane()->geometry().right();
    for (auto [id, text] : {std::pair{59137, "CAP"}, {59138, "NUM"}, {59139, "SCRL"}}) {
      QLabel* pane = w.main.indicatorPane(id);
      ASSERT_NE(pane, nullptr);
      EXPECT_EQ(pane->text(), text);
      EXPECT_TRUE(pane->isVisible());
      // A pane narrower than its text would cut the word off.
      EXPECT_GE(pane->width(), pane->fontMetrics().horizontalAdvance(text));
      EXPECT_GT(pane->geometry().left(), left) << "panes in table order, right of the message";
      left = pane->geometry().right();
    }
  }
}

TEST(ShellTables, EachLockPaneLightsForItsOwnLock) {
  struct Row {
    const char* name;
    LockState state;
  };
  // Each lock is tried alone as well as together, so two panes wired to each other's locks cannot
  // pass.
  const std::vector<Row> rows = {
      {"no lock", {false, false, false}}, {"caps lock", {true, false, false}},
      {"num lock", {false, true, false}}, {"scroll lock", {false, false, true}},
      {"all three", {true, true, true}},
  };
  // Plain labels and a given state take the place of the window and the keyboard, so the locks of
  // the machine running the test play no part.
  QLabel caps("CAP"), num("NUM"), scroll("SCRL");
  LockKeyPanes panes(&caps, &num, &scroll);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    panes.Show(row.state);
    EXPECT_EQ(caps.isEnabled(), row.state.caps);
    EXPECT_EQ(num.isEnabled(), row.state.num);
    EXPECT_EQ(scroll.isEnabled(), row.state.scroll);
  }
}

TEST(ShellTables, ViewMenuShowsAndHidesTheBarsWithCheckMarks) {
  Window w(WithFakes(QuilletResources()));
  struct Row {
    int id;
    QWidget* bar;
  };
  // Each bar is hidden by the first trigger and shown by the second. The check mark has to follow
  // both times.
  for (const Row& row : {Row{59392, w.main.toolBar()}, Row{59393, w.main.statusBar()}}) {
    QAction* item = w.main.action(row.id);
    EXPECT_TRUE(item->isCheckable());
    EXPECT_TRUE(item->isChecked());
    item->trigger();
    EXPECT_TRUE(row.bar->isHidden());
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_FALSE(row.bar->isHidden());
    EXPECT_TRUE(item->isChecked());
  }
  // Two triggers for each bar give each id twice. The fake document refuses both ids, which is why
  // the window gets to toggle the bars.
  EXPECT_TRUE(w.doc().commands == std::vector<int>({59392, 59392, 59393, 59393}))
      << "routed to the document first, which leaves them to the frame";
}

TEST(ShellTables, SizeLimits) {
  struct Row {
    const char* name;
    ProgramDefinition def;
    QSize min, max;
  };
  // QWIDGETSIZE_MAX is Qt's value for no limit, so only Dunmere has a largest size.
  const std::vector<Row> rows = {
      {"Quillet", QuilletResources(), QSize(600, 400), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)},
      {"Dunmere", DunmereResources(), QSize(750, 500), QSize(1920, 1260)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Window w(WithFakes(row.def));
    EXPECT_EQ(w.main.minimumSize(), row.min);
    EXPECT_EQ(w.main.maximumSize(), row.max);
    w.main.resize(100, 100);
    EXPECT_EQ(w.main.size(), row.min);
    w.main.resize(3000, 2000);
    // A window without a limit takes the full 3000 by 2000. Dunmere's stops at 1920 by 1260.
    EXPECT_EQ(w.main.size(), row.max.boundedTo(QSize(3000, 2000)));
  }
}

TEST(ShellTables, InitialTitleAndViewSize) {
  struct Row {
    const char* name;
    ProgramDefinition def;
    QString title;
    QSize view;
  };
  const std::vector<Row> rows = {
      {"Quillet", QuilletResources(), "Untitled - Quillet0.2b", QSize(745, 405)},
      {"Dunmere", DunmereResources(), "Untitled - Dunmere", QSize(1000, 500)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Window w(WithFakes(row.def));
    EXPECT_EQ(w.main.windowTitle(), row.title);
    // The size is that of the chart's area. Menus, toolbar and status bar come on top of it, so
    // the window itself is larger.
    EXPECT_EQ(w.main.chartView()->size(), row.view);
  }
}

TEST(ShellAccelerators, NewReusesTheDocumentAndKeepsItsResults) {
  Window w(WithFakes(QuilletResources()));
  Document* before = w.main.document();
  // A value no fresh document would have, since the fake starts with 7. Finding 42 later shows
  // that the results were kept.
  w.doc().result = 42;
  // The title is changed first, so that its return to Untitled is the work of the New command.
  w.main.host().SetTitle("Sample test - Quillet 1.1");
  Press(w.main, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(w.main.document(), before);
  EXPECT_EQ(w.doc().newDocuments, 1);
  EXPECT_EQ(w.doc().result, 42);
  EXPECT_EQ(w.main.windowTitle(), "Untitled - Quillet0.2b");
}

TEST(ShellAccelerators, EditingAndPaneKeysDoNothing) {
  struct Row {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int id;
  };
  // Several keys share an id: Ctrl+Z and Alt+Backspace both send 57643.
  const std::vector<Row> rows = {
      {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, 57643},
      {"Ctrl+X", Qt::Key_X, Qt::ControlModifier, 57635},
      {"Ctrl+V", Qt::Key_V, Qt::ControlModifier, 57637},
      {"Alt+Backspace", Qt::Key_Backspace, Qt::AltModifier, 57643},
      {"Shift+Delete", Qt::Key_Delete, Qt::ShiftModifier, 57635},
      {"Shift+Insert", Qt::Key_Insert, Qt::ShiftModifier, 57637},
      {"F6", Qt::Key_F6, Qt::NoModifier, 57680},
      {"Shift+F6", Qt::Key_F6, Qt::ShiftModifier, 57681},
  };
  Window w(WithFakes(DunmereResources()));
  const QString title = w.main.windowTitle();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The window serves all rows, so the record is emptied to hold only what this key sends.
    w.doc().commands.clear();
    bool modal = false;
    // No dialog is expected. If one did open, the handler would note and close it, and the test
    // would fail instead of hanging.
    WhenModal modalHandler([&](QWidget* dialog) {
      modal = true;
      dialog->close();
    });
    Press(w.main, row.key, row.modifiers);
    QApplication::processEvents();
    EXPECT_EQ(w.doc().commands, std::vector<int>{row.id}) << "the key sends its command";
    // Dispatch sends the id a second time to learn whether anything took it, which the key press
    // itself cannot tell.
    EXPECT_FALSE(w.main.Dispatch(row.id)) << "and nothing handles it";
    EXPECT_FALSE(modal);
    EXPECT_EQ(w.main.windowTitle(), title);
    EXPECT_EQ(w.doc().newDocuments, 0);
  }
}

TEST(ShellAccelerators, OpenAsksForAFileAndReadsNothing) {
  Window w(WithFakes(QuilletResources()));
  // Set before the file is opened, so that an unchanged 42 shows the document was left alone.
  w.doc().result = 42;
  const QString path = ArtifactPath("opened.dat");
  {
    // The block ends the file's life before the dialog opens, so the text is on disk by then.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("left alone");
  }
  QString caption;
  WhenModal modalHandler([&](QWidget* modal) {
    caption = modal->windowTitle();
    ChooseFile(modal, path);
  });
  Press(w.main, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(caption, "Open");
  // The title takes the file's name without its folder.
  EXPECT_EQ(w.main.windowTitle(), "opened.dat - Quillet0.2b");
  EXPECT_EQ(w.doc().result, 42);
  EXPECT_EQ(w.doc().newDocuments, 0);
  // Reading the bytes back shows that opening did not write to the file.
  EXPECT_EQ(Head(path, 100), QByteArray("left alone"));
  // The recent-file list, under its own group.
  const QSettings& settings = AppSettings("Quillet0.2b");
  EXPECT_EQ(settings.value("recentFiles/file1").toString(), QFileInfo(path).absoluteFilePath());
}

TEST(ShellAccelerators, SaveWritesAnEmptyFile) {
  Window w(WithFakes(DunmereResources()));
  const QString path = ArtifactPath("saved.dat");
  WhenModal modalHandler([&](QWidget* modal) { ChooseFile(modal, path); });
  Press(w.main, Qt::Key_S, Qt::ControlModifier);
  // The checks below mean nothing without the file, so its absence ends the test.
  ASSERT_TRUE(QFile::exists(path));
  EXPECT_EQ(QFileInfo(path).size(), 0);
  EXPECT_EQ(w.main.windowTitle(), "saved.dat - Dunmere");

  // Saving again goes to the same file without asking.
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Five bytes are put into the file so that the second save can be noticed: the size has to
    // fall back to 0.
    file.write("stale");
  }
  bool asked = false;
  // The first handler has done its work with the first dialog. This one only notices a dialog that
  // should not appear.
  WhenModal noDialog([&](QWidget* modal) {
    asked = true;
    modal->close();
  });
  Press(w.main, Qt::Key_S, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_FALSE(asked);
  EXPECT_EQ(QFileInfo(path).size(), 0);
}

// The File menu names the last four files opened or saved, the latest
// first; with none, one greyed entry stands for them.
TEST(ShellAccelerators, RecentFilesInTheFileMenuOpenAgain) {
  // A name of its own: other tests running at the same time keep lists of their own.
  ProgramDefinition def = QuilletResources();
  def.applicationName = "Recent files test";
  // Clears what an earlier run of the test left, so that the list starts empty.
  AppSettings("Recent files test").remove("recentFiles");
  Window w(WithFakes(def));
  QAction* first = w.main.action(command::kFileMru1);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  // With an empty list the first slot is shown as a placeholder that cannot be chosen.
  EXPECT_FALSE(first->isEnabled());
  const QStringList names = {"one.dat", "two.dat", "three.dat", "four.dat", "five.dat"};
  // Five saves go into four slots. one.dat, the oldest, has to fall out, and five.dat has to stand
  // first.
  for (const QString& name : names) {
    const QString path = ArtifactPath(name);
    WhenModal modalHandler([&](QWidget* modal) { ChooseFile(modal, path); });
    w.main.action(command::kFileSaveAs)->trigger();
    QApplication::processEvents();
  }
  // The ampersand makes the digit the entry's access key.
  const std::vector<std::pair<QString, bool>> shown = {
      {"&1 five.dat", true}, {"&2 four.dat", true}, {"&3 three.dat", true}, {"&4 two.dat", true}};
  for (int i = 0; i < command::kFileMruCount; ++i) {
    QAction* entry = w.main.action(command::kFileMru1 + i);
    EXPECT_EQ(entry->text(), shown[i].first);
    EXPECT_EQ(entry->isVisible(), shown[i].second);
  }
  // Slot 2 holds three.dat. Opening it moves it to the front and pushes five.dat to second place,
  // with no second entry for the same file.
  w.main.action(command::kFileMru1 + 2)->trigger();
  EXPECT_EQ(w.main.windowTitle(), "three.dat - Recent files test");
  EXPECT_EQ(w.main.action(command::kFileMru1)->text(), "&1 three.dat");
  EXPECT_EQ(w.main.action(command::kFileMru1 + 1)->text(), "&2 five.dat");
}

// Save As offers experiment files first and gives a bare name their suffix;
// Open offers them first too.
TEST(ShellFileDialogs, ExperimentFilterAndSuffix) {
  QTemporaryDir dir;
  Window w(WithFakes(QuilletResources()));
  QStringList saveFilters, openFilters;
  QString suffix;
  // The filters and the suffix are read while the dialog is open, because it no longer exists once
  // the command returns.
  WhenModal saveDialog([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    saveFilters = dialog->nameFilters();
    suffix = dialog->defaultSuffix();
    // The name is typed without a suffix on purpose, so the file on disk shows whether json was
    // added.
    ChooseFile(modal, dir.filePath("exp1"));
  });
  w.main.action(command::kFileSaveAs)->trigger();
  QApplication::processEvents();
  EXPECT_EQ(saveFilters, (QStringList{"Experiment files (*.json)", "All Files (*)"}));
  EXPECT_EQ(suffix, "json");
  EXPECT_TRUE(QFile::exists(dir.filePath("exp1.json"))) << "typing exp1 writes exp1.json";
  // Only the name with the suffix may exist. A second, bare file would mean that the typed name
  // was used as well.
  EXPECT_FALSE(QFile::exists(dir.filePath("exp1")));
  EXPECT_EQ(w.main.windowTitle(), "exp1.json - Quillet0.2b");

  WhenModal openDialog([&](QWidget* modal) {
    openFilters = qobject_cast<QFileDialog*>(modal)->nameFilters();
    // Cancelling is enough, since only the offered filters are of interest.
    static_cast<QDialog*>(modal)->reject();
  });
  w.main.action(command::kFileOpen)->trigger();
  QApplication::processEvents();
  EXPECT_EQ(openFilters, (QStringList{"Experiment files (*.json)", "All Files (*)"}));
}

// Every file dialog opens where the last one chose a file, in this window
// and in the next start of the program (a new window reads the settings).
TEST(ShellFileDialogs, StartInTheFolderLastUsed) {
  // Settings of its own: other tests running at the same time choose files too.
  const QString application = QCoreApplication::applicationName();
  QCoreApplication::setApplicationName("Last folder test");
  AppSettings().remove("fileDialogs");
  QTemporaryDir first, second;
  QString shown;
  // Runs one dialog command and leaves in shown the folder the dialog opened in, read before any
  // choice is made. An empty choose cancels the dialog.
  auto opensIn = [&](MainWindow& main, int id, const QString& choose) {
    shown.clear();
    WhenModal modalHandler([&](QWidget* modal) {
      shown = QDir(qobject_cast<QFileDialog*>(modal)->directory()).absolutePath();
      if (choose.isEmpty()) {
        static_cast<QDialog*>(modal)->reject();
      } else {
        ChooseFile(modal, choose);
      }
    });
    // A command that nobody takes would leave shown empty, so it is reported here as the real
    // cause.
    ASSERT_TRUE(main.Dispatch(id));
    QApplication::processEvents();
  };
  {
    // The block destroys this window before the next one is built. The second can then know the
    // folder only from the settings.
    Window w(WithFakes(DunmereResources()));
    opensIn(w.main, command::kFileSaveAs, QDir(first.path()).filePath("a.json"));
    opensIn(w.main, command::kFileOpen, {});
    EXPECT_EQ(shown, QDir(first.path()).absolutePath()) << "Open after Save As";
    // The export dialog still opens in the first folder, and only then is a file in the second one
    // chosen. The next dialog has to open there.
    opensIn(w.main, command::kFileExportChart, QDir(second.path()).filePath("chart.png"));
    EXPECT_EQ(shown, QDir(first.path()).absolutePath()) << "Export after Save As";
  }
  Window again(WithFakes(DunmereResources()));
  opensIn(again.main, command::kFileExportCsv, {});
  EXPECT_EQ(shown, QDir(second.path()).absolutePath()) << "remembered between runs";
  QCoreApplication::setApplicationName(application);
}

// A recent file deleted since says so and leaves the list; nothing else changes.
TEST(ShellFileDialogs, AMissingRecentFileLeavesTheList) {
  ProgramDefinition def = QuilletResources();
  def.applicationName = "Missing recent file test";
  AppSettings(def.applicationName.c_str()).remove("recentFiles");
  QTemporaryDir dir;
  Window w(WithFakes(def));
  // gone.json is saved last, so it heads the list and kept.json stands second.
  for (const char* name : {"kept.json", "gone.json"}) {
    WhenModal modalHandler([&](QWidget* modal) { ChooseFile(modal, dir.filePath(name)); });
    w.main.action(command::kFileSaveAs)->trigger();
    QApplication::processEvents();
  }
  ASSERT_EQ(w.main.action(command::kFileMru1)->text(), "&1 gone.json");
  ASSERT_TRUE(QFile::remove(dir.filePath("gone.json")));
  // Gives the window a title that differs from any file's name, so a change by the failed opening
  // would show.
  w.main.host().SetDocumentTitle("Shown");
  const QString title = w.main.windowTitle();
  QString message;
  WhenModal box([&](QWidget* modal) {
    message = static_cast<QMessageBox*>(modal)->text();
    static_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
  });
  // The trigger returns only after the message box is closed, so the text has been read when the
  // checks run.
  w.main.action(command::kFileMru1)->trigger();
  QApplication::processEvents();
  EXPECT_EQ(message, "The file " + QDir::toNativeSeparators(dir.filePath("gone.json")) +
                         " no longer exists. It has been taken off the list of recent files.");
  EXPECT_EQ(w.main.action(command::kFileMru1)->text(), "&1 kept.json");
  // With one file left the second slot is hidden again.
  EXPECT_FALSE(w.main.action(command::kFileMru1 + 1)->isVisible());
  EXPECT_EQ(w.main.windowTitle(), title);
}

TEST(ShellAccelerators, PrintGoesThroughThePrintDialogToAPdfFile) {
  Window w(WithFakes(QuilletResources()));
  const QString path = ArtifactPath("quillet_print.pdf");
  // The output is set on the window's own printer before the command, so confirming the dialog
  // writes a PDF file and needs no device.
  w.main.printer().setOutputFormat(QPrinter::PdfFormat);
  w.main.printer().setOutputFileName(path);
  bool printDialog = false;
  WhenModal modalHandler([&](QWidget* modal) {
    printDialog = qobject_cast<QPrintDialog*>(modal) != nullptr;
    static_cast<QDialog*>(modal)->accept();
  });
  // The window has painted already, so only an increase over this count shows that printing drew
  // the view.
  const int paints = w.view().paints;
  Press(w.main, Qt::Key_P, Qt::ControlModifier);
  EXPECT_TRUE(printDialog);
  EXPECT_EQ(Head(path, 4), QByteArray("%PDF"));
  EXPECT_GT(w.view().paints, paints);
  // Laid out from the window, not the page.
  EXPECT_EQ(w.view().client, (Size{w.main.chartView()->width(), w.main.chartView()->height()}));
}

// A program's Save or Open that fails shows its message; the window keeps
// its file name and title.
TEST(ShellAccelerators, AFailedSaveOrOpenIsReportedAndKeepsTheTitle) {
  ProgramDefinition def = WithFakes(DunmereResources());
  // The two failures have different texts, so each message can be traced to the function that
  // failed.
  def.saveFile = [](Document&, View*, const std::string&) -> Outcome<> {
    return Failure("the disk is full");
  };
  def.openFile = [](Document&, View*, const std::string&) -> Outcome<> { return Failure("it is broken"); };
  Window w(std::move(def));
  const QString title = w.main.windowTitle();
  const QString path = ArtifactPath("refused.dat");
  QString message;
  const auto readMessage = [&message](QWidget* box) {
    message = static_cast<QMessageBox*>(box)->text();
    box->close();
  };
  {
    // Declared outside the file dialog's handler because it has to live until the message box
    // appears, which is after that handler has returned.
    std::unique_ptr<WhenModal> thenMessage;
    WhenModal fileDialog([&](QWidget* modal) {
      // Has to be set up before the file is chosen. Accepting the dialog starts the save, and the
      // message box then blocks until someone closes it.
      thenMessage = std::make_unique<WhenModal>(readMessage);
      ChooseFile(modal, path);
    });
    Press(w.main, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(message.toStdString(), "Failed to save document.\nthe disk is full");
    EXPECT_EQ(w.main.windowTitle(), title);
  }
  {
    QFile file(path);
    // Opening for writing creates an empty file. The file therefore exists, and the message comes
    // from openFile and not from a missing file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // Emptied so that the text of the failed save cannot pass for that of the failed opening.
  message.clear();
  WhenModal box(readMessage);
  EXPECT_FALSE(w.main.OpenFile(path));
  EXPECT_EQ(message.toStdString(), "it is broken");
  EXPECT_EQ(w.main.windowTitle(), title);
}

TEST(ShellAccelerators, WithoutAPrinterPrintingWritesAPdfFile) {
  // A real printer would be chosen in the dialog and would print a page, so the test applies only
  // to machines without one.
  if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "this machine has a printer";
  QTemporaryDir home;
  const QByteArray oldHome = qgetenv("HOME");
  // The default PDF goes into the home folder, so HOME points to a temporary one while the window
  // exists and is put back afterwards.
  qputenv("HOME", home.path().toLocal8Bit());
  {
    Window w(WithFakes(DunmereResources()));
    WhenModal modalHandler([](QWidget* modal) { static_cast<QDialog*>(modal)->accept(); });
    Press(w.main, Qt::Key_P, Qt::ControlModifier);
    // The file is named after the program, and its first four bytes show that it is a PDF.
    EXPECT_EQ(Head(QDir(home.path()).filePath("Dunmere.pdf"), 4), QByteArray("%PDF"));
  }
  qputenv("HOME", oldHome);
}

TEST(ShellAccelerators, AFailedPrintIsReported) {
  Window w(WithFakes(QuilletResources()));
  w.main.printer().setOutputFormat(QPrinter::PdfFormat);
  // ArtifactPath creates only the artifacts folder and not the one named here, so the printer
  // cannot open its output file.
  w.main.printer().setOutputFileName(ArtifactPath("no such folder/chart.pdf"));
  std::unique_ptr<WhenModal> thenMessage;
  QString message;
  WhenModal printDialog([&](QWidget* modal) {
    // The message box follows the accepted print dialog within the same command, so its handler
    // has to be ready before accept is called.
    thenMessage = std::make_unique<WhenModal>([&](QWidget* box) {
      message = static_cast<QMessageBox*>(box)->text();
      box->close();
    });
    static_cast<QDialog*>(modal)->accept();
  });
  // The command counts as taken even though printing failed. The failure is told to the user and
  // not to the caller.
  EXPECT_TRUE(w.main.Dispatch(57607));
  EXPECT_TRUE(message.startsWith("The chart could not be printed.")) << message.toStdString();
  EXPECT_TRUE(message.contains("no such folder")) << "the file is named";
}

TEST(ShellAccelerators, CancelledPrintDialogPrintsNothing) {
  Window w(WithFakes(DunmereResources()));
  const QString path = ArtifactPath("dunmere_not_printed.pdf");
  w.main.printer().setOutputFormat(QPrinter::PdfFormat);
  w.main.printer().setOutputFileName(path);
  WhenModal modalHandler([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  EXPECT_TRUE(w.main.Dispatch(57607));
  // ArtifactPath removed any earlier copy, so a file found here could only come from the cancelled
  // print.
  EXPECT_FALSE(QFile::exists(path));
}

TEST(ShellAbout, OpensModallyAndClosesWithOk) {
  struct Row {
    const char* name;
    ProgramDefinition def;
    QString caption;
    std::vector<QString> texts;  // each found in some label
    bool icon;
  };
  // The texts are parts of what the labels hold. The Qt version that follows the last one is left
  // open.
  const std::vector<Row> rows = {
      {"Quillet",
       QuilletResources(),
       "About Quillet",
       {"Quillet Version 1.1", "Quillet0.2b " SIM_VERSION ", Qt "},
       true},
      {"Dunmere",
       DunmereResources(),
       "Все именно так",
       {"геометрического распределения", "хи-квадрат", "Dunmere " SIM_VERSION ", Qt "},
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Window w(WithFakes(row.def));
    // The checks run inside the handler, so without this flag a dialog that did not open would
    // pass the test.
    bool seen = false;
    WhenModal modalHandler([&](QWidget* modal) {
      seen = true;
      EXPECT_NE(qobject_cast<AboutDialog*>(modal), nullptr);
      EXPECT_EQ(modal->windowTitle(), row.caption);
      QString all;
      bool icon = false;
      for (QLabel* label : modal->findChildren<QLabel*>()) {
        // The labels' texts are joined with line breaks, so a text may be in any label but cannot
        // match across two of them.
        all += label->text() + "\n";
        icon = icon || !label->pixmap().isNull();
        // A label that reaches past the dialog's edge would be cut off, which can happen when a
        // font is wider than planned.
        EXPECT_TRUE(modal->rect().contains(label->geometry())) << label->text().toStdString();
      }
      for (const QString& text : row.texts) EXPECT_TRUE(all.contains(text)) << text.toStdString();
      EXPECT_EQ(icon, row.icon);
      QPushButton* ok = nullptr;
      for (QPushButton* button : modal->findChildren<QPushButton*>()) {
        if (button->isDefault()) ok = button;
      }
      // Fails when no button is the default. The assertion leaves only this handler, not the whole
      // test.
      ASSERT_NE(ok, nullptr);
      EXPECT_EQ(ok->text(), "OK");
      EXPECT_TRUE(modal->rect().contains(ok->geometry()));
      modal->grab().save(ArtifactPath(QString("%1_about.png").arg(row.name)));  // for a person to look at
      // The click comes last because it closes the dialog the checks above still read.
      ok->click();
    });
    w.main.action(57664)->trigger();
    EXPECT_TRUE(seen);
    // The dialog has to be gone once the trigger returns, or it would block the next window.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

TEST(ShellView, PaintsTheViewOnWhiteAtTheWidgetsSize) {
  Window w(WithFakes(QuilletResources()));
  ChartView* chart = w.main.chartView();
  // The grab paints the widget into an image directly, so what is on the screen does not matter.
  QImage image = chart->grab().toImage();
  EXPECT_EQ(w.view().client, (Size{chart->width(), chart->height()}));
  EXPECT_EQ(PixelAt(image, 20, 20), kRed);
  EXPECT_EQ(PixelAt(image, 5, 5), (Rgb{255, 255, 255}));
  EXPECT_EQ(PixelAt(image, chart->width() - 20, chart->height() - 10), kBlue);

  // A resize repaints everything: the corner box moves, its old place is white.
  const QPoint old(chart->width() - 20, chart->height() - 10);
  // The corner box is 20 by 15 pixels. Growing by 120 and 80 moves it completely off its old
  // place, which then has to be white.
  w.main.resize(w.main.width() + 120, w.main.height() + 80);
  // Lets the layout pass the new size on to the chart before it is grabbed.
  QApplication::processEvents();
  image = chart->grab().toImage();
  EXPECT_EQ(w.view().client, (Size{chart->width(), chart->height()}));
  EXPECT_EQ(PixelAt(image, old.x(), old.y()), (Rgb{255, 255, 255}));
  EXPECT_EQ(PixelAt(image, chart->width() - 20, chart->height() - 10), kBlue);
}

TEST(ShellView, WithoutADocumentTheViewStaysWhite) {
  // The definition is used as it comes from the program's tables, without WithFakes, so no factory
  // makes a document or a view.
  Window w(QuilletResources());
  EXPECT_EQ(w.main.document(), nullptr);
  const QImage image = w.main.chartView()->grab().toImage();
  EXPECT_EQ(PixelAt(image, 20, 20), (Rgb{255, 255, 255}));
  // With no document to take the run command, Dispatch reports it as not handled and the window
  // stays usable.
  EXPECT_FALSE(w.main.Dispatch(32780));
}

TEST(ShellView, CopiesTheChartToTheClipboard) {
  Window w(WithFakes(QuilletResources()));
  ASSERT_TRUE(w.main.action(command::kEditCopy)->isEnabled());
  w.main.action(command::kEditCopy)->trigger();
  const QImage image = QGuiApplication::clipboard()->image();
  // The copied picture has the size of the chart on screen, with no scaling.
  EXPECT_EQ(image.size(), w.main.chartView()->size());
  EXPECT_EQ(PixelAt(image, 20, 20), kRed);
}

// The context menu holds the very actions of the File and Edit menus, so a
// state, a key or a text is the same wherever the command is found.
TEST(ShellView, ContextMenuSharesTheMenusActions) {
  Window w(WithFakes(DunmereResources()));
  // The context menu is found as a child of the chart's widget, so it has to be created along with
  // the view.
  QMenu* context = w.main.chartView()->findChild<QMenu*>();
  ASSERT_NE(context, nullptr);
  std::vector<QAction*> expected;
  for (int id : {command::kFilePrint, command::kEditCopy, command::kFileExportChart, command::kFileExportCsv})
    expected.push_back(w.main.action(id));
  const QList<QAction*> shown = context->actions();
  // Compares pointers and order, not texts. A second action with the same text would pass a text
  // comparison and still go out of step.
  EXPECT_EQ(std::vector<QAction*>(shown.begin(), shown.end()), expected);
  EXPECT_EQ(w.main.action(command::kFilePrint)->shortcut(), QKeySequence("Ctrl+P"));
  EXPECT_EQ(w.main.action(command::kEditCopy)->shortcut(), QKeySequence("Ctrl+C"));
}

// Before the first run there is nothing to print, copy or export: the items
// are greyed and their keys open nothing; a run enables them.
TEST(ShellView, ChartCommandsWaitForADisplay) {
  Window w(WithFakes(QuilletResources()));
  w.doc().display = false;
  // This id is among those the fake document takes, so nothing else happens. The states are
  // refreshed after the command.
  w.main.action(32783)->trigger();  // any command brings the states up to date
  for (int id : {command::kFilePrint, command::kEditCopy, command::kFileExportChart, command::kFileExportCsv})
    EXPECT_FALSE(w.main.action(id)->isEnabled()) << id;
  // The clipboard belongs to the whole process and may still hold the picture of an earlier test.
  QGuiApplication::clipboard()->clear();
  bool modal = false;
  WhenModal modalHandler([&](QWidget* dialog) {
    modal = true;
    dialog->close();
  });
  // Dispatch goes around the greyed menu item, so the command has to check for a display itself.
  EXPECT_TRUE(w.main.Dispatch(command::kFilePrint)) << "taken, and nothing done";
  EXPECT_TRUE(w.main.Dispatch(command::kEditCopy));
  QApplication::processEvents();
  EXPECT_FALSE(modal) << "no print dialog for a blank page";
  EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());

  w.doc().display = true;
  w.main.action(32780)->trigger();
  // The CSV export is left out of this list because the fake's results table is still empty, and
  // that command needs data as well as a display.
  for (int id : {command::kFilePrint, command::kEditCopy, command::kFileExportChart})
    EXPECT_TRUE(w.main.action(id)->isEnabled()) << id;
}

TEST(ShellView, CtrlCCopiesTheChart) {
  Window w(WithFakes(DunmereResources()));
  // Clears the clipboard so that an earlier copy cannot make the check pass.
  QGuiApplication::clipboard()->clear();
  Press(w.main, Qt::Key_C, Qt::ControlModifier);
  const QImage image = QGuiApplication::clipboard()->image();
  EXPECT_EQ(image.size(), w.main.chartView()->size());
  EXPECT_EQ(PixelAt(image, 20, 20), kRed);
}

TEST(ShellView, SavesTheChartAsPngSvgOrPdf) {
  struct Row {
    const char* file;
    QByteArray magic;
  };
  Window w(WithFakes(DunmereResources()));
  // The first bytes tell the formats apart: a file with the right name but the wrong content
  // fails.
  for (const Row& row : {Row{"chart.png", "\x89PNG"}, Row{"chart.svg", "<?xml"}, Row{"chart.pdf", "%PDF"}}) {
    SCOPED_TRACE(row.file);
    const QString path = ArtifactPath(row.file);
    const Outcome<> saved = w.main.chartView()->SaveChart(path);
    // A failed save carries its reason in the outcome, which is printed with the failure.
    EXPECT_TRUE(saved) << saved.message();
    EXPECT_EQ(Head(path, row.magic.size()), row.magic);
  }
  // An extension that names no known format is refused, and the message has to name the file so
  // that the user can see which one was meant.
  const Outcome<> refused = w.main.chartView()->SaveChart(ArtifactPath("chart.bmpx"));
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.message().find("chart.bmpx"), std::string::npos);
}

TEST(ShellView, SaveChartAsTakesTheExtensionOfTheChosenFilter) {
  Window w(WithFakes(QuilletResources()));
  const QString path = ArtifactPath("typed_without_extension");
  // ArtifactPath removed only the bare name. The file this test looks for has the suffix added, so
  // it is removed separately.
  QFile::remove(path + ".svg");
  // The typed name has no extension, so the chosen filter alone decides the format.
  WhenModal modalHandler([&](QWidget* modal) { ChooseFile(modal, path, "SVG image (*.svg)"); });
  w.main.action(command::kFileExportChart)->trigger();
  EXPECT_EQ(Head(path + ".svg", 5), QByteArray("<?xml"));
}

TEST(ShellView, SaveDataAsCsvOnlyWhenThereAreData) {
  // The smallest table with data: two columns and one row. It has to come out as the lines x,y and
  // 1,2.
  ResultsTable data;
  data.experiment = "Test";
  data.columns = {{"x"}, {"y"}};
  data.AddRow({1, 2});
  struct Row {
    const char* name;
    ResultsTable results;
    bool enabled;
  };
  const std::vector<Row> rows = {
      {"nothing on display", {}, false},
      {"data", data, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Window w(WithFakes(QuilletResources(), row.results));
    QMenu* file = w.main.menuBar()->actions().front()->menu();
    // Sent by hand in place of a click on the menu title, so that the item's state is current when
    // it is read.
    emit file->aboutToShow();
    EXPECT_EQ(w.main.action(command::kFileExportCsv)->isEnabled(), row.enabled);
    const QString path = ArtifactPath("data.csv");
    // SaveCsv is called directly, past the greyed item. It has to refuse an empty table by itself.
    EXPECT_EQ(w.main.chartView()->SaveCsv(path).ok(), row.enabled);
    if (row.enabled) {
      // Only the end of the file is compared, because other lines stand before the column names.
      // The whole file has to fit in the 100 bytes read.
      EXPECT_TRUE(Head(path, 100).endsWith(QByteArray("\nx,y\n1,2\n")));
    }
  }
}

TEST(ShellHost, TitlesOfTheWindowAndTheDocument) {
  Window w(WithFakes(DunmereResources()));
  // A document title is joined with the application's name, while SetTitle below replaces the
  // complete window title.
  w.main.host().SetDocumentTitle("Geometric distribution");
  EXPECT_EQ(w.main.windowTitle(), "Geometric distribution - Dunmere");
  EXPECT_EQ(w.main.host().documentTitle(), "Geometric distribution");
  w.main.host().SetTitle("Quillet 1.1");
  EXPECT_EQ(w.main.windowTitle(), "Quillet 1.1");
}

// A short text must not make the box narrower than its title: the title bar
// would show "Q..." for "Quillet0.2b".
TEST(ShellScreenshot, WindowOptionsOnTheCommandLine) {
  // The last three members have defaults, so a row may stop after its path when it expects no
  // commands, no remaining arguments and no zoom.
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string error;
    QString path;
    std::vector<int> commands = {};
    std::vector<std::string> rest = {};
    std::optional<std::array<double, 2>> zoom = std::nullopt;
  };
  // An option and its value may be two arguments or one joined by an equals sign. The zoom may be
  // given from right to left, as in 0.38,0.3, but two equal fractions leave no width and are
  // refused.
  const Row rows[] = {
      {"none", {"--seed", "3"}, "", "", {}, {"--seed", "3"}},
      {"a shot with commands",
       {"--screenshot", "a.png", "--seed", "3", "--commands", "32772,32775"},
       "",
       "a.png",
       {32772, 32775},
       {"--seed", "3"}},
      {"the = forms", {"--screenshot=b.png", "--commands=57664"}, "", "b.png", {57664}, {}},
      {"no file", {"--screenshot"}, "--screenshot needs a value", "", {}, {"--screenshot"}},
      {"an empty file", {"--screenshot="}, "--screenshot needs a file name", "", {}, {"--screenshot="}},
      {"a bad id",
       {"--screenshot", "c.png", "--commands", "32772,x"},
       "--commands takes command ids such as 32772,32775",
       "c.png",
       {},
       {"--screenshot", "c.png", "--commands", "32772,x"}},
      {"commands without a shot",
       {"--commands", "32772"},
       "--commands goes with --screenshot",
       "",
       {32772},
       {"--commands", "32772"}},
      {"a zoom, either way round",
       {"--screenshot", "z.png", "--zoom", "0.38,0.3"},
       "",
       "z.png",
       {},
       {},
       std::array<double, 2>{0.38, 0.3}},
      {"a zoom to the edges",
       {"--screenshot=z.png", "--zoom=0,1"},
       "",
       "z.png",
       {},
       {},
       std::array<double, 2>{0, 1}},
      {"a zoom of one fraction",
       {"--screenshot", "z.png", "--zoom", "0.3"},
       "--zoom takes two different fractions from 0 to 1 such as 0.3,0.38",
       "z.png"},
      {"a zoom past the chart",
       {"--screenshot", "z.png", "--zoom", "0.3,1.5"},
       "--zoom takes two different fractions from 0 to 1 such as 0.3,0.38",
       "z.png"},
      {"a zoom of no width",
       {"--screenshot", "z.png", "--zoom", "0.3,0.3"},
       "--zoom takes two different fractions from 0 to 1 such as 0.3,0.38",
       "z.png"},
      {"a zoom of words",
       {"--screenshot", "z.png", "--zoom", "0.3,nan"},
       "--zoom takes two different fractions from 0 to 1 such as 0.3,0.38",
       "z.png"},
      {"a zoom without a shot", {"--zoom", "0.3,0.38"}, "--zoom goes with --screenshot", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> args = row.args;
    ScreenshotRequest request;
    EXPECT_EQ(TakeScreenshotOptions(args, request), row.error);
    // The path is compared for failing rows too. In the row with a bad id c.png was read before
    // the error was found.
    EXPECT_EQ(request.path, row.path);
    // After an error the caller has only the message to use, so the remaining fields are compared
    // for accepted rows alone.
    if (row.error.empty()) {
      EXPECT_EQ(request.commands, row.commands);
      EXPECT_EQ(request.zoom, row.zoom);
      EXPECT_EQ(args, row.rest) << "the other options stay for the program";
    }
  }
  // The name has to match as a whole. A longer word that merely begins with an option's name is
  // not one, while a value after = is allowed.
  EXPECT_FALSE(IsWindowOption("--screenshots"));
  EXPECT_TRUE(IsWindowOption("--commands=1"));
  EXPECT_TRUE(IsWindowOption("--zoom"));
}

// The commands of a screenshot confirm the programs' own dialogs and cancel
// those that would write a file or wait for a person: Save, Print, Open.
TEST(ShellScreenshot, CommandsCancelFileAndPrintDialogs) {
  QTemporaryDir dir;
  Window w(WithFakes(QuilletResources()));
  const QString printed = dir.filePath("printed.pdf");
  w.main.printer().setOutputFormat(QPrinter::PdfFormat);
  // The printer is pointed at a file in the temporary folder, so a print that was confirmed by
  // mistake would leave something to find.
  w.main.printer().setOutputFileName(printed);
  const QString shot = dir.filePath("shot.png");
  // Stands for not finished. The callback replaces it with the exit code, so 0 can be told from no
  // answer yet.
  int code = -1;
  // Returns at once, and the commands run later from the event loop. The wait below is what lets
  // them run.
  ScheduleScreenshot(
      w.main, {shot, {command::kFileSave, command::kFilePrint, command::kFileOpen, command::kAppAbout}},
      [&](int result) { code = result; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return code != -1; }, 20000)) << "a dialog waited";
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(QImage(shot).isNull());
  EXPECT_FALSE(QFile::exists(printed)) << "Print wrote a file";
  // The picture has to be the only file in the folder, so Save and Open have left nothing behind
  // either.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"shot.png"});
  EXPECT_EQ(w.main.windowTitle().toStdString(), QuilletResources().initialTitle) << "nothing saved or opened";
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A screenshot shows the status bar a person would see after the same commands.
TEST(ShellScreenshot, CommandsLeaveTheStatusBarsNotes) {
  QTemporaryDir dir;
  Window w(WithFakes(DunmereResources()));
  // One more than the period: 1,073,741,824 + 1 = 1,073,741,825. The note has to appear from this
  // count on.
  w.doc().draws = (std::uint64_t{1} << 30) + 1;
  int code = -1;
  ScheduleScreenshot(w.main, {dir.filePath("shot.png"), {32772}}, [&](int result) { code = result; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return code != -1; }, 20000));
  // Checked after the picture is finished, so the note was neither cleared nor replaced while the
  // screenshot was made.
  EXPECT_EQ(w.main.messagePane()->text().toStdString(),
            "Drew 1,073,741,825 numbers, more than the period 2^30: samples repeat");
}

TEST(ShellHost, MessageBoxesAreWideEnoughForTheirTitle) {
  struct Row {
    const char* name;
    std::function<ProgramDefinition()> program;
    const char* text;
  };
  // The one-letter text is the hard case, since the text then asks for almost no width and the
  // title alone has to widen the box.
  const Row rows[] = {
      {"Quillet's refused merge", QuilletResources, "d.f. == 0!"},
      {"Dunmere's range message", DunmereResources, "Please enter a number between 0 and 1."},
      {"a one-letter text", QuilletResources, "x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Window w(WithFakes(row.program()));
    int width = 0;
    QString title;
    WhenModal modalHandler([&](QWidget* modal) {
      title = modal->windowTitle();
      width = modal->width();
      static_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
    });
    // ShowMessage blocks until the handler clicks OK, so title and width are filled in when it
    // returns.
    w.main.host().ShowMessage(row.text, MessageIcon::Warning);
    QFont bold = QApplication::font();
    bold.setBold(true);
    // The bound is the title's width in bold plus four line heights. Bold stands in for the title
    // bar's own font, which Qt's layout does not measure.
    EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(title) + 4 * QFontMetrics(bold).height())
        << "the title and the title bar's buttons";
    EXPECT_GE(width, TitleBarWidth(title));
  }
}

TEST(ShellHost, MessageBoxesCarryTheApplicationNameAndIcon) {
  struct Row {
    MessageIcon icon;
    QMessageBox::Icon expected;
  };
  Window w(WithFakes(QuilletResources()));
  for (const Row& row : {Row{MessageIcon::Information, QMessageBox::Information},
                         Row{MessageIcon::Warning, QMessageBox::Warning}}) {
    // The expectations sit in the handler, so the flag is needed to show that a box appeared at
    // all.
    bool seen = false;
    WhenModal modalHandler([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      seen = true;
      EXPECT_EQ(box->windowTitle(), "Quillet0.2b");
      EXPECT_EQ(box->text(), "d.f. == 0");
      EXPECT_EQ(box->icon(), row.expected);
      // The box only informs. With more than OK on it, the host would have to report an answer.
      EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
      box->button(QMessageBox::Ok)->click();
    });
    w.main.host().ShowMessage("d.f. == 0", row.icon);
    EXPECT_TRUE(seen);
  }
}

TEST(ShellHost, ApplicationCommandsOpenTheirDialogs) {
  struct Row {
    const char* name;
    int id;
    const char* dialogClass;
  };
  const std::vector<Row> rows = {
      {"About", 57664, "AboutDialog"},
      {"Open", 57601, "QFileDialog"},
      {"Save", 57603, "QFileDialog"},
      {"Print", 57607, "QPrintDialog"},
      {"Print setup", 57606, "QPageSetupDialog"},
  };
  Window w(WithFakes(QuilletResources()));
  const QString title = w.main.windowTitle();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QString shown;
    WhenModal modalHandler([&](QWidget* modal) {
      // The class name comes from the dialog's own meta object, so it names the real class even
      // though the handler receives a plain widget.
      shown = modal->metaObject()->className();
      static_cast<QDialog*>(modal)->reject();
    });
    // Cancelling still counts as taken. Dispatch tells whether the command found a handler and not
    // whether the user went through with it.
    EXPECT_TRUE(w.main.Dispatch(row.id));
    EXPECT_EQ(shown, row.dialogClass);
    EXPECT_EQ(w.main.windowTitle(), title) << "a cancelled dialog changes nothing";
  }
}

// A dialog of one edit with OK and Cancel.
class OneEditDialog : public DialogLogic {
 public:
  OneEditDialog() {
    template_.caption = "One edit";
    template_.width = 120;
    template_.height = 50;
    // Each row gives the id, kind, text, place, size and style of a control. The edit's id 1000 is
    // the one DoDataExchange refers to.
    template_.controls = {
        {1000, ControlKind::Edit, "", 7, 7, 60, 14, kTabStop | kBorder},
        {kIdOk, ControlKind::DefaultButton, "OK", 7, 28, 50, 14, kTabStop},
        {kIdCancel, ControlKind::Button, "Cancel", 63, 28, 50, 14, kTabStop},
    };
  }
  const DialogTemplate& Template() const override { return template_; }
  // Binds the edit to value. According to the test below, value becomes 12 after OK and keeps its
  // 5 after Cancel.
  void DoDataExchange(DataExchange& dx) override { dx.Int(1000, value); }
  int value = 5;

 private:
  DialogTemplate template_;
};

TEST(ShellHost, RunDialogIsTrueOnlyForOk) {
  struct Row {
    const char* button;
    bool result;
    int value;
  };
  Window w(WithFakes(DunmereResources()));
  // The same 12 is typed in both rows, so the button alone decides whether it reaches the dialog's
  // value.
  for (const Row& row : {Row{"OK", true, 12}, Row{"Cancel", false, 5}}) {
    SCOPED_TRACE(row.button);
    // Made anew for each row, so the second starts with 5 again and not with the 12 of the first.
    OneEditDialog dialog;
    WhenModal modalHandler([&](QWidget* modal) {
      modal->findChild<QLineEdit*>()->setText("12");
      for (QPushButton* button : modal->findChildren<QPushButton*>()) {
        if (button->text() == row.button) button->click();
      }
    });
    EXPECT_EQ(w.main.host().RunDialog(dialog), row.result);
    EXPECT_EQ(dialog.value, row.value);
  }
}

TEST(ShellHost, UpdateAllViewsRepaintsTheView) {
  Window w(WithFakes(QuilletResources()));
  // Handles paints that are still waiting from the window's opening, so they are not credited to
  // UpdateAllViews.
  QApplication::processEvents();
  const int paints = w.view().paints;
  w.main.host().UpdateAllViews();
  // A repaint may come later than the call. The loop waits up to 100 times 10 ms, about a second,
  // and stops as soon as the count changes.
  for (int i = 0; i < 100 && w.view().paints == paints; ++i) QTest::qWait(10);
  EXPECT_GT(w.view().paints, paints);
}

TEST(ShellHost, ExitClosesTheWindow) {
  Window w(WithFakes(QuilletResources()));
  w.main.action(57665)->trigger();
  // The window object still exists here because the test's own struct holds it. Closing only hides
  // it.
  EXPECT_FALSE(w.main.isVisible());
}

}  // namespace

// After a command the status pane says whether the display's run drew more
// numbers than the generator's period, short enough to show whole in the
// default window of either program; the pane's tooltip has the whole
// sentence. Within the period the pane is idle again.
TEST(ShellStatusBar, TellsWhenARunPassedThePeriod) {
  struct Row {
    const char* name;
    std::function<ProgramDefinition()> program;
    int command;
    std::uint64_t draws;
    std::string text, tooltip;
  };
  // The last row is the border case: exactly 2^30 draws do not exceed the period, so the pane
  // stays at Ready. One more brings the note.
  const Row rows[] = {
      {"Quillet, one past the period", QuilletResources, 32780, (std::uint64_t{1} << 30) + 1,
       "Drew 1,073,741,825 numbers, more than the period 2^30: samples repeat",
       "This run drew 1,073,741,825 random numbers, more than the generator's period of 2^30 = "
       "1,073,741,824: "
       "its samples repeat."},
      {"Quillet, far past it", QuilletResources, 32780, 999'999'999'999'999'999,
       "Drew 999,999,999,999,999,999 numbers, more than the period 2^30: samples repeat",
       "This run drew 999,999,999,999,999,999 random numbers, more than the generator's period of 2^30 = "
       "1,073,741,824: its samples repeat."},
      {"Dunmere, far past it", DunmereResources, 32772, 999'999'999'999'999'999,
       "Drew 999,999,999,999,999,999 numbers, more than the period 2^30: samples repeat",
       "This run drew 999,999,999,999,999,999 random numbers, more than the generator's period of 2^30 = "
       "1,073,741,824: its samples repeat."},
      {"Quillet, within it", QuilletResources, 32780, std::uint64_t{1} << 30, "Ready", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Window w(WithFakes(row.program()));
    QApplication::processEvents();
    // The count is set before the command, because the note is worked out from the document once
    // the command is done.
    w.doc().draws = row.draws;
    w.main.action(row.command)->trigger();
    QApplication::processEvents();
    QLabel* pane = w.main.messagePane();
    EXPECT_EQ(pane->text().toStdString(), row.text);
    EXPECT_EQ(pane->toolTip().toStdString(), row.tooltip);
    // Compares the text's width with the room inside the pane. The 18-digit rows are the widest
    // and decide whether the default window is large enough.
    EXPECT_LE(pane->fontMetrics().horizontalAdvance(pane->text()), pane->contentsRect().width())
        << "the pane shows its whole text";
  }
  // The command line keeps the whole sentence with plain digits.
  EXPECT_EQ(PeriodNote((std::uint64_t{1} << 30) + 1),
            "This run drew 1073741825 random numbers, more than the generator's period of 2^30 = 1073741824: "
            "its samples repeat.");
}

// The file's name replaces only an untitled document's title; a title the
// view gave stays after it, and a second name replaces the first.
TEST(ShellHost, TheFileNameStandsBeforeTheViewsTitle) {
  struct Row {
    const char* name;
    std::string documentTitle;
    std::vector<std::string> files;
    std::string title;
  };
  // A row sets one document title and then the file names in order. An empty name takes the file's
  // part off again and leaves the view's title.
  const Row rows[] = {
      {"untitled", "Untitled", {"exp1.json"}, "exp1.json - Dunmere"},
      {"untitled, saved again", "Untitled", {"exp1.json", "exp2.json"}, "exp2.json - Dunmere"},
      {"the view's title",
       "Geometric distribution",
       {"exp1.json"},
       "exp1.json - Geometric distribution - Dunmere"},
      {"the view's title, saved again",
       "Geometric distribution",
       {"exp1.json", "exp2.json"},
       "exp2.json - Geometric distribution - Dunmere"},
      {"no file again", "Geometric distribution", {"exp1.json", ""}, "Geometric distribution - Dunmere"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QWidget window;
    // A host on a plain widget is enough here, because only the window title is looked at.
    GuiHost host(&window, "Dunmere");
    host.SetDocumentTitle(row.documentTitle);
    for (const std::string& file : row.files) host.SetFileName(file);
    EXPECT_EQ(window.windowTitle().toStdString(), row.title);
  }
}

// The band's note follows the period's in the pane, and the tooltip holds
// each whole, the period's first.
TEST(ShellStatusBar, TheViewsNoteSharesThePaneWithThePeriodNote) {
  struct Row {
    const char* name;
    std::uint64_t draws;
    std::string note, text, tooltip;
  };
  // The pane shows a short form of the period's note and the tooltip the full one, so two texts
  // are kept for the same count.
  const std::string period = "Drew 1,073,741,825 numbers, more than the period 2^30: samples repeat";
  const std::string whole =
      "This run drew 1,073,741,825 random numbers, more than the generator's period of 2^30 = "
      "1,073,741,824: its samples repeat.";
  const std::string band = "95% band: 3 of 19 points outside.";
  // In the pane the two notes are joined by two spaces, and in the tooltip by a line break. A draw
  // count of 1 stands for a run well within the period.
  const Row rows[] = {
      {"the band alone", 1, band, band, band},
      {"both", (std::uint64_t{1} << 30) + 1, band, period + "  " + band, whole + "\n" + band},
      {"the period alone", (std::uint64_t{1} << 30) + 1, "", period, whole},
      {"neither", 1, "", "Ready", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Window w(WithFakes(DunmereResources()));
    w.doc().draws = row.draws;
    w.view().note = row.note;
    // Running twice shows that the notes are built afresh after each command and not appended to
    // what the pane already holds.
    for (int run = 0; run < 2; ++run) w.main.action(32775)->trigger();  // a second run repeats nothing
    EXPECT_EQ(w.main.messagePane()->text().toStdString(), row.text);
    EXPECT_EQ(w.main.messagePane()->toolTip().toStdString(), row.tooltip);
  }
}

// The progress dialog's line names the run and counts its units.
TEST(ShellRun, ProgressTextNamesTheExperimentAndItsCount) {
  struct Row {
    const char* name;
    const char* experiment;
    const char* unit;
    std::uint64_t total, done;
    std::string text;
  };
  // A total of 0 means that the length is not known yet, so only the name is shown. A count past
  // the end is cut to the total: 25 of 21 reads as 21 of 21.
  const Row rows[] = {
      {"unnamed", nullptr, nullptr, 100, 5, "Running the experiment..."},
      {"count not known yet", "Sample test", "values", 0, 0, "Sample test..."},
      {"Dunmere's P-levels", "P-levels", "tests", 100000, 12000, "P-levels: 12,000 of 100,000 tests"},
      {"Quillet's speed test, done", "Speedtest", "timings", 20, 20, "Speedtest: 20 of 20 timings"},
      {"reported past the end", "Time", "points", 21, 25, "Time: 21 of 21 points"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RunControl control;
    // Left out for the unnamed row, which then has to fall back to the general text.
    if (row.experiment != nullptr) control.Name(row.experiment, row.unit);
    control.SetTotal(row.total);
    control.AddDone(row.done);
    EXPECT_EQ(ProgressText(control), row.text);
    if (row.experiment != nullptr && row.total != 0) {
      const std::string all = FormatGrouped(row.total);
      // With true the text is made as if the run were done: 100,000 of 100,000 tests. That is the
      // widest form of the line, so its width can serve for the whole run.
      EXPECT_EQ(ProgressText(control, true),
                std::string(row.experiment) + ": " + all + " of " + all + " " + row.unit)
          << "as wide as the line gets";
    }
  }
}

// The test below this function runs as well, since tests register themselves during static
// initialisation, before main starts.
int main(int argc, char** argv) { return RunShellTests(argc, argv); }

// No key of either program's table starts two commands, and each of
// Dunmere's run commands has one, which its item and tooltip show.
TEST(ShellTables, EveryKeyStartsOneCommand) {
  for (const ProgramDefinition& def : {QuilletResources(), DunmereResources()}) {
    SCOPED_TRACE(def.applicationName);
    // Keyed by the parsed sequence and not by its spelling, so two ways of writing the same key
    // meet in one entry.
    std::map<QKeySequence, int> bound;
    for (const Accelerator& a : def.accelerators) {
      // Portable text means that the tables are read the same way on each platform and in each
      // language.
      const QKeySequence key =
          QKeySequence::fromString(QString::fromStdString(a.keys), QKeySequence::PortableText);
      // Text that cannot be parsed gives an empty sequence. Several such keys would otherwise seem
      // to collide with one another.
      ASSERT_FALSE(key.isEmpty()) << a.keys;
      // If the key is already there, emplace changes nothing and returns the existing entry, so
      // the message can name both commands. The same key listed twice for one command is allowed.
      const auto [it, added] = bound.emplace(key, a.id);
      EXPECT_TRUE(added || it->second == a.id) << a.keys << " starts " << it->second << " and " << a.id;
    }
  }
  Window w(WithFakes(DunmereResources()));
  for (auto [id, key] :
       {std::pair{32772, "Ctrl+1"}, {32775, "Ctrl+2"}, {32782, "Ctrl+3"}, {32783, "Ctrl+4"}}) {
    QAction* command = w.main.action(id);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->shortcut(), QKeySequence(QString::fromLatin1(key))) << id;
    // The tooltip has to end with the key in brackets, such as " (Ctrl+1)", after the command's
    // own text.
    EXPECT_TRUE(command->toolTip().endsWith(QStringLiteral(" (%1)").arg(key))) << id;
  }
}
