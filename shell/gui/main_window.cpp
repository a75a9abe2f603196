#include "shell/gui/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>
#include <exception>
#include <functional>
#include <iterator>

#include "common/regular_file.h"
#include "common/uniform.h"
#include "platform/experiment_file.h"
#include "platform/random_state_dialog.h"
#include "shell/gui/about_dialog.h"
#include "shell/gui/app_settings.h"
#include "shell/gui/chart_view.h"
#include "shell/gui/close_request.h"
#include "shell/gui/file_dialog.h"
#include "shell/gui/images.h"
#include "shell/gui/lock_keys.h"
#include "shell/gui/results_panel.h"
#include "shell/gui/run_bar.h"
#include "shell/gui/step_bar.h"

namespace {

// Dynamic property that MakeAction sets and eventFilter reads. It is needed because
// QAction::toolTip() falls back to the action's text when no tooltip was given, so an empty one
// cannot be recognised later.
constexpr const char* kHasTooltip = "hasTooltip";
constexpr int kRecentFiles = command::kFileMruCount;
const QString kAllFiles = QStringLiteral("All Files (*)");
// The commands on the chart itself, in the order of its context menu.
constexpr int kChartCommands[] = {command::kFilePrint, command::kEditCopy, command::kFileExportChart,
                                  command::kFileExportCsv};

QString Q(const std::string& text) { return QString::fromStdString(text); }

// What a window manager's frame may add to each side of a window.
constexpr int kFrameAllowance = 24;

// The window keeps a short list of the files last opened or saved: `path`
// first, or without `path` when `keep` is false.
QString RecentFileKey(int i) { return QStringLiteral("recentFiles/file%1").arg(i); }

void PutRecentFile(const std::string& application, const QString& path, bool keep) {
  QSettings& settings = AppSettings(Q(application));
  QStringList files;
  if (keep) files.append(path);
  for (int i = 1; i <= kRecentFiles; ++i) {
    const QString file = settings.value(RecentFileKey(i)).toString();
    if (!file.isEmpty() && file != path) files.append(file);
  }
  for (int i = 1; i <= kRecentFiles; ++i) {
    if (i <= files.size()) {
      settings.setValue(RecentFileKey(i), files.at(i - 1));
    } else {
      settings.remove(RecentFileKey(i));
    }
  }
}

void AddRecentFile(const std::string& application, const QString& path) {
  PutRecentFile(application, path, true);
}

void RemoveRecentFile(const std::string& application, const QString& path) {
  PutRecentFile(application, path, false);
}

QStringList RecentFiles(const std::string& application) {
  const QSettings& settings = AppSettings(Q(application));
  QStringList files;
  for (int i = 1; i <= kRecentFiles; ++i) {
    const QString file = settings.value(RecentFileKey(i)).toString();
    if (!file.isEmpty()) files.append(file);
  }
  return files;
}

// The View menu's display options by their settings' names.
QString ViewOptionKey(int id) {
  return id == command::kViewBand ? QStringLiteral("view/showBand")
                                  : QStringLiteral("view/keepPreviousCurve");
}

}  // namespace

MainWindow::MainWindow(ProgramDefinition definition, QWidget* parent)
    : QMainWindow(parent), def_(std::move(definition)), host_(this, def_.applicationName) {
  InitShellResources();
  setWindowTitle(Q(def_.initialTitle));
  setWindowIcon(ProgramIcon(def_.icon));

  CreateActions();
  CreateMenus();
  CreateToolBar();
  CreateStatusBar();

  auto* edge = new QFrame(this);
  edge->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  auto* layout = new QVBoxLayout(edge);
  layout->setContentsMargins(0, 0, 0, 0);
  chartView_ = new ChartView(edge);
  chartView_->SetPreferredSize(QSize(def_.initialClientSize.width, def_.initialClientSize.height));
  chartView_->SetMessageTitle(Q(def_.applicationName));
  layout->addWidget(chartView_);
  // A long run's progress and Cancel sit under the chart, which goes on drawing the run.
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(edge, 1);
  runBar_ = new RunBar(central);
  column->addWidget(runBar_);
  stepBar_ = new StepBar(central);
  column->addWidget(stepBar_);
  connect(stepBar_, &StepBar::step, this, [this](int values) {
    if (host_.Running()) return;
    if (document_ && document_->Stepping()) document_->Step(values);
    UpdateStepping();
  });
  connect(stepBar_, &StepBar::finish, this, [this] { Trigger(step_command::kFinish); });
  connect(stepBar_, &StepBar::stop, this, [this] { Trigger(step_command::kStop); });
  setCentralWidget(central);
  host_.SetViewWidget(chartView_);
  host_.SetRunBar(runBar_);
  host_.SetRunningChanged([this](bool running) {
    // A sample drawn step by step waits while a run (its Finish) goes.
    stepBar_->setEnabled(!running);
    SetRunning(running);
  });

  setMinimumSize(def_.minTrackSize.width, def_.minTrackSize.height);
  if (def_.maxTrackSize) setMaximumSize(def_.maxTrackSize->width, def_.maxTrackSize->height);
  resize(sizeHint());

  CreateView();
  RestoreSettings();
  CreateResultsPanel();
  FitScreen();
  // Qt would drop the window manager's close button while a dialog opened
  // during a run blocks the window; the run must stop and the window close.
  closeDuringRun_ = std::make_unique<CloseRequestFilter>(this, [this] { return host_.CloseDuringRun(); });
  UpdateRecentFiles();
  ShowSettingsInMemory();
  // The View menu's display options, as they were left last time.
  for (const auto& [id, option] : {std::pair{command::kViewBand, ViewOption::Band},
                                   std::pair{command::kViewPreviousCurve, ViewOption::PreviousCurve}}) {
    if (QAction* item = action(id)) {
      item->setCheckable(true);
      item->setChecked(AppSettings(Q(def_.applicationName)).value(ViewOptionKey(id), false).toBool());
      if (view_) view_->SetOption(option, item->isChecked());
    }
  }
}

bool MainWindow::ViewOptionCommand(int id) {
  if (id != command::kViewBand && id != command::kViewPreviousCurve) return false;
  QAction* item = action(id);
  if (item == nullptr) return false;
  // A click has toggled the item already; a command from elsewhere toggles it here.
  if (sender() != item) item->setChecked(!item->isChecked());
  AppSettings(Q(def_.applicationName)).setValue(ViewOptionKey(id), item->isChecked());
  if (view_)
    view_->SetOption(id == command::kViewBand ? ViewOption::Band : ViewOption::PreviousCurve,
                     item->isChecked());
  host_.UpdateAllViews();
  return true;
}

// Once a session: a window opened later has nothing new to say.
void MainWindow::ShowSettingsInMemory() {
  static bool told = false;
  const QString program = Q(def_.applicationName);
  if (told || !AppSettingsInMemory(program)) return;
  told = true;
  const QString text =
      QStringLiteral("Settings are kept for this session only: %1.").arg(AppSettingsProblem(program));
  messagePane_->setText(text);
  messagePane_->setToolTip(text);
}

// The options' note (the points outside the band) after the period's, which
// matters more; the tooltip keeps both whole where the pane cannot.
void MainWindow::ShowViewNote() {
  // Adds to what the pane already holds, so it relies on ShowPeriodNote having just rewritten text
  // and tooltip; called twice in a row it would append the note twice. With period note P and view
  // note N the pane reads P, two spaces, N, while the idle message is replaced by N alone.
  const std::string note = view_ ? view_->StatusNote() : std::string();
  if (note.empty()) return;
  const QString idle = Q(def_.String(strings::kIdleMessage));
  const QString text = messagePane_->text();
  messagePane_->setText(text == idle || text.isEmpty() ? Q(note) : text + "  " + Q(note));
  const QString tip = messagePane_->toolTip();
  messagePane_->setToolTip(tip.isEmpty() ? Q(note) : tip + "\n" + Q(note));
}

MainWindow::~MainWindow() {
  chartView_->SetView(nullptr);
  chartView_->SetCsv(nullptr);
  chartView_->SetPage(nullptr);
}

void MainWindow::CreateView() {
  if (!def_.makeDocument) return;
  document_ = def_.makeDocument(host_);
  if (document_ && def_.makeView) view_ = def_.makeView(*document_, host_);
  chartView_->SetView(view_.get());
  if (document_)
    chartView_->SetCsv(
        [this] { return ResultsCsv(ResultsOnDisplay(document_.get(), view_.get()), def_.applicationName); });
  chartView_->SetPage([this] {
    return PageOf(ResultsOnDisplay(document_.get(), view_.get()), def_.applicationName,
                  QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString());
  });
  QList<QAction*> chartActions;
  for (int id : kChartCommands) {
    if (QAction* command = action(id)) chartActions.append(command);
  }
  chartView_->SetContextMenu(chartActions, [this] { UpdateChartCommands(true); });
  UpdateChartCommands(false);
}

// Creates the action and registers it under its id, replacing a registered one without deleting
// it, so callers check action(id) first. The id is captured by value, and every trigger of the
// action ends in Trigger(id).
QAction* MainWindow::MakeAction(int id, const std::string& text) {
  auto* action = new QAction(Q(text), this);
  action->setObjectName(QStringLiteral("command%1").arg(id));
  action->setData(id);
  action->setStatusTip(Q(def_.Prompt(id)));
  const std::string tooltip = def_.Tooltip(id);
  action->setToolTip(Q(tooltip));
  action->setProperty(kHasTooltip, !tooltip.empty());
  action->setIconVisibleInMenu(false);
  connect(action, &QAction::triggered, this, [this, id] { Trigger(id); });
  addAction(action);  // keeps its keys working whatever bars are shown
  actions_[id] = action;
  return action;
}

void MainWindow::CreateActions() {
  // Menu texts first: they name a command best.
  std::function<void(const std::vector<MenuItem>&)> addMenuCommands =
      [&](const std::vector<MenuItem>& items) {
        for (const MenuItem& item : items) {
          if (item.kind == MenuItem::Kind::Popup) addMenuCommands(item.items);
          if (item.kind == MenuItem::Kind::Command && action(item.id) == nullptr)
            MakeAction(item.id, item.text);
        }
      };
  addMenuCommands(def_.menu);

  const QSize imageSize(def_.buttonSize.width, def_.buttonSize.height);
  for (const ToolbarButton& button : def_.toolbar) {
    if (button.id == 0) continue;
    QAction* command = action(button.id);
    if (command == nullptr) {
      const std::string tip = def_.Tooltip(button.id);
      command = MakeAction(button.id, tip.empty() ? def_.Prompt(button.id) : tip);
    }
    const QPixmap image = RenderSvg(button.image, imageSize);
    if (!image.isNull()) command->setIcon(QIcon(image));
  }

  std::map<int, QList<QKeySequence>> keys;
  for (const Accelerator& accelerator : def_.accelerators) {
    keys[accelerator.id].append(QKeySequence::fromString(Q(accelerator.keys), QKeySequence::PortableText));
  }
  for (const auto& [id, sequences] : keys) {
    QAction* command = action(id);
    if (command == nullptr) command = MakeAction(id, def_.Tooltip(id));
    command->setShortcuts(sequences);
    command->setShortcutContext(Qt::WindowShortcut);
    // A tooltip names the key too, as the menu item shows it beside the text.
    if (command->property(kHasTooltip).toBool())
      command->setToolTip(QStringLiteral("%1 (%2)").arg(
          command->toolTip(), sequences.front().toString(QKeySequence::NativeText)));
  }

  for (int id : {command::kViewToolbar, command::kViewStatusBar}) {
    if (QAction* bar = action(id)) {
      bar->setCheckable(true);
      bar->setChecked(true);
    }
  }
}

void MainWindow::CreateMenus() {
  std::function<void(QMenu*, const std::vector<MenuItem>&)> fill = [&](QMenu* menu,
                                                                       const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
      switch (item.kind) {
        case MenuItem::Kind::Command:
          // The action exists for sure, as CreateActions walked this same menu tree. A new kind of
          // item that carries a command must be handled there too.
          menu->addAction(action(item.id));
          break;
        case MenuItem::Kind::Separator:
          menu->addSeparator();
          break;
        case MenuItem::Kind::Popup:
          fill(menu->addMenu(Q(item.text)), item.items);
          break;
      }
    }
  };
  for (const MenuItem& item : def_.menu) {
    switch (item.kind) {
      case MenuItem::Kind::Command:
        menuBar()->addAction(MenuBarItem(item));
        break;
      case MenuItem::Kind::Separator:
        menuBar()->addSeparator();
        break;
      case MenuItem::Kind::Popup: {
        QMenu* menu = menuBar()->addMenu(Q(item.text));
        fill(menu, item.items);
        // These are connected for the top-level popups only. A nested popup is reached through its
        // parent, so its items have been brought up to date by the time it opens.
        connect(menu, &QMenu::aboutToShow, this, &MainWindow::UpdateBarChecks);
        connect(menu, &QMenu::aboutToShow, this, &MainWindow::UpdateRecentFiles);
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateChartCommands(true); });
        break;
      }
    }
  }
}

// A menu bar shows an action's icon instead of its text, so a command on the
// bar itself gets an item of its own, without the toolbar's image.
QAction* MainWindow::MenuBarItem(const MenuItem& item) {
  QAction* command = action(item.id);
  if (command->icon().isNull()) return command;
  auto* twin = new QAction(Q(item.text), this);
  twin->setData(item.id);
  twin->setStatusTip(command->statusTip());
  connect(twin, &QAction::triggered, command, &QAction::trigger);
  connect(command, &QAction::enabledChanged, twin, &QAction::setEnabled);
  return twin;
}

void MainWindow::CreateToolBar() {
  toolBar_ = new QToolBar(QStringLiteral("Toolbar"), this);
  toolBar_->setObjectName(QStringLiteral("toolBar"));
  toolBar_->setIconSize(QSize(def_.buttonSize.width, def_.buttonSize.height));
  toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  toolBar_->setMovable(true);
  toolBar_->setFloatable(true);
  toolBar_->setAllowedAreas(Qt::AllToolBarAreas);
  for (const ToolbarButton& button : def_.toolbar) {
    if (button.id == 0) {
      toolBar_->addSeparator();
      continue;
    }
    QAction* command = action(button.id);
    toolBar_->addAction(command);
    // The button exists only after addAction. The filter on it lets eventFilter hold back tooltip
    // events for commands that have no tooltip.
    if (QWidget* widget = toolBar_->widgetForAction(command)) widget->installEventFilter(this);
  }
  addToolBar(Qt::TopToolBarArea, toolBar_);
}

void MainWindow::CreateStatusBar() {
  QStatusBar* bar = statusBar();
  messagePane_ = new QLabel(Q(def_.String(strings::kIdleMessage)), bar);
  messagePane_->setObjectName(QStringLiteral("messagePane"));
  bar->addWidget(messagePane_, 1);
  for (int id : {strings::kIndicatorCaps, strings::kIndicatorNum, strings::kIndicatorScroll}) {
    auto* pane = new QLabel(Q(def_.String(id)), bar);
    pane->setObjectName(QStringLiteral("indicator%1").arg(id));
    pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pane->setAlignment(Qt::AlignCenter);
    // Wide enough for its text, as the standard panes are.
    pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(pane->text()) +
                          2 * pane->fontMetrics().averageCharWidth());
    bar->addPermanentWidget(pane);
    indicators_[id] = pane;
  }
  // Made after the loop because LockKeyPanes uses all three labels in its constructor.
  lockKeys_ = new LockKeyPanes(indicators_[strings::kIndicatorCaps], indicators_[strings::kIndicatorNum],
                               indicators_[strings::kIndicatorScroll], this);
}

QLabel* MainWindow::indicatorPane(int stringId) const {
  const auto it = indicators_.find(stringId);
  return it == indicators_.end() ? nullptr : it->second;
}

QAction* MainWindow::action(int id) const {
  const auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

QPrinter& MainWindow::printer() {
  // One printer is kept for the life of the window, so what is chosen in Print Setup still holds
  // at the next Print.
  if (!printer_) {
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setDocName(Q(def_.applicationName));
    // With no printer installed the print dialog offers only a PDF file; give
    // it a file name, or printing would fail on the bare directory it proposes.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
      printer_->setOutputFormat(QPrinter::PdfFormat);
      printer_->setOutputFileName(QDir(QDir::homePath()).filePath(Q(def_.applicationName) + ".pdf"));
    }
  }
  return *printer_;
}

void MainWindow::ShowPeriodNote() {
  // Text and tooltip are both rewritten from scratch, which also clears a Cancelled message and
  // the previous view note before ShowViewNote adds the current one. Without a document the count
  // is 0.
  const std::uint64_t draws = document_ ? document_->Draws() : 0;
  const std::string note = PeriodNote(draws, NoteForm::Short);
  messagePane_->setText(Q(note.empty() ? def_.String(strings::kIdleMessage) : note));
  // The pane has room for the short form; the whole sentence rests on it.
  messagePane_->setToolTip(Q(PeriodNote(draws, NoteForm::Grouped)));
  ShowViewNote();
}

void MainWindow::Trigger(int id) {
  // Nothing a command throws may unwind through Qt's event loop.
  try {
    documentCommand_ = false;
    Dispatch(id);
    RememberSettings();
    if (host_.TakeCancelled()) {
      messagePane_->setText(QStringLiteral("Cancelled"));
    } else {
      ShowPeriodNote();
      if (documentCommand_) RefreshResults(true);
    }
    UpdateChartCommands(false);
    UpdateStepping();
  } catch (const std::exception& error) {
    host_.ShowMessage(error.what(), MessageIcon::Warning);
  } catch (...) {
    host_.ShowMessage("The command failed.", MessageIcon::Warning);
  }
}

// While a run goes, only what looks at the display, or closes the window
// (which cancels the run), stays on.
bool MainWindow::WhileRunning(int id) {
  static constexpr int kLooking[] = {
      command::kFilePrint,   command::kEditCopy,      command::kFileExportChart, command::kFileExportCsv,
      command::kViewToolbar, command::kViewStatusBar, command::kViewBand,        command::kViewPreviousCurve,
      command::kAppAbout,    command::kAppExit};
  return std::find(std::begin(kLooking), std::end(kLooking), id) != std::end(kLooking);
}

void MainWindow::SetRunning(bool running) {
  // A run may start inside a sample drawn step by step (its Finish): the
  // commands come back when the outer one ends.
  busy_ += running ? 1 : -1;
  running_ = busy_ > 0;
  if (busy_ > 1 || (busy_ == 1 && !running)) return;
  if (running) {
    offDuringRun_.clear();
    for (const auto& [id, item] : actions_) {
      if (WhileRunning(id) || !item->isEnabled()) continue;
      item->setEnabled(false);
      offDuringRun_.append(item);
    }
    return;
  }
  for (QAction* item : offDuringRun_) {
    if (item != nullptr) item->setEnabled(true);
  }
  offDuringRun_.clear();
  UpdateRecentFiles();
  UpdateChartCommands(false);
}

// A display built step by step shows its bar, and keeps the commands that
// would start a run or change the document off, as a run does.
void MainWindow::UpdateStepping() {
  const bool stepping = document_ != nullptr && document_->Stepping();
  if (stepping) stepBar_->SetLine(Q(document_->StepLine()));
  if (stepping == stepBar_->isVisible()) return;
  stepBar_->setVisible(stepping);
  SetRunning(stepping);
  if (stepping) {
    stepBar_->stepButton()->setFocus(Qt::OtherFocusReason);
  } else {
    ShowPeriodNote();
    UpdateChartCommands(false);
  }
}

bool MainWindow::Dispatch(int id) {
  if (host_.Running() && !WhileRunning(id)) return false;
  if (ViewCommand(id)) return true;
  if (ViewOptionCommand(id)) return true;
  if (ViewResultsCommand(id)) return true;
  documentCommand_ = document_ && document_->OnCommand(id);
  if (documentCommand_) return true;
  if (DocumentFrameworkCommand(id)) return true;
  if (FrameCommand(id)) return true;
  return ApplicationCommand(id);
}

bool MainWindow::ViewCommand(int id) {
  if (std::find(std::begin(kChartCommands), std::end(kChartCommands), id) == std::end(kChartCommands) ||
      view_ == nullptr)
    return false;
  // A key may still reach here when nothing is on display: a blank page helps no one.
  if (document_ && !document_->HasDisplay()) return true;
  switch (id) {
    case command::kEditCopy:
      chartView_->CopyChart();
      return true;
    case command::kFileExportChart:
      chartView_->AskAndSaveChart();
      return true;
    case command::kFileExportCsv:
      chartView_->AskAndSaveCsv();
      return true;
    default:
      break;
  }
  const Outcome<PrintResult> printed = chartView_->PrintWithDialog(printer());
  if (!printed) host_.ShowMessage(printed.message(), MessageIcon::Warning);
  return true;
}

bool MainWindow::DocumentFrameworkCommand(int id) {
  if (id != command::kFileSave && id != command::kFileSaveAs) return false;
  // The command counts as handled even if the user gives no name or the save fails; FileSave shows
  // its own message.
  FileSave(id == command::kFileSaveAs);
  return true;
}

bool MainWindow::FrameCommand(int id) {
  QWidget* bar = nullptr;
  if (id == command::kViewToolbar) bar = toolBar_;
  if (id == command::kViewStatusBar) bar = statusBar();
  if (bar == nullptr) return false;
  // isHidden() tells whether the bar itself was hidden, whereas isVisible() is also false while
  // the window is not shown. The check marks are then set from the bars, because a click has
  // already toggled the item but a call from elsewhere has not.
  bar->setVisible(bar->isHidden());
  UpdateBarChecks();
  return true;
}

bool MainWindow::ApplicationCommand(int id) {
  switch (id) {
    case command::kAppAbout:
      About();
      return true;
    case command::kFileNew:
      FileNew();
      return true;
    case command::kFileOpen:
      FileOpen();
      return true;
    case command::kFilePrintSetup:
      PrintSetup();
      return true;
    case command::kAppExit:
      close();
      return true;
    case command::kEditRandomState:
      AskRandomState(host_);
      return true;
    case command::kHelpHowToRead:
      HowToRead();
      return true;
    default:
      if (id >= command::kFileMru1 && id < command::kFileMru1 + command::kFileMruCount) {
        OpenRecentFile(id - command::kFileMru1);
        return true;
      }
      return false;
  }
}

void MainWindow::FileNew() {
  // The one document is reused; it keeps its settings and results.
  if (document_ && !document_->OnNewDocument()) return;
  // Reached only if the document agreed to start anew; a refusal leaves path and title alone. With
  // path_ empty, the next Save asks for a name. The file name is cleared before the title is set,
  // since a file name would stand in front of it.
  path_.clear();
  host_.SetFileName({});
  host_.SetDocumentTitle(kUntitledTitle);
  host_.UpdateAllViews();
}

void MainWindow::FileOpen() {
  const QString path =
      AskFileName(this, QStringLiteral("Open"), FileDialogMode::Open, {kExperimentFilter, kAllFiles});
  if (path.isEmpty()) return;
  OpenFile(path);
}

bool MainWindow::OpenFile(const QString& path) {
  if (document_ && def_.openFile) {
    // A pipe or a device would block the window before anything is read.
    const std::string file = path.toStdString();
    const Outcome<> regular = CheckRegularFile(file);
    const Outcome<> opened =
        regular ? def_.openFile(*document_, view_.get(), file)
                : Failure(ExperimentFileMessage(file, def_.applicationName, regular.message()));
    if (!opened) {
      host_.ShowMessage(opened.message(), MessageIcon::Warning);
      return false;
    }
  }
  SetPath(path);
  host_.UpdateAllViews();
  ShowPeriodNote();
  // An opened experiment tells its verdict as the run it was did.
  RefreshResults(true);
  UpdateChartCommands(false);
  return true;
}

void MainWindow::OpenRecentFile(int index) {
  const QStringList files = RecentFiles(def_.applicationName);
  // The stored list is read afresh and may be shorter than the index asks for.
  if (index >= files.size()) return;
  // Refers into the local copy of the list, so the name is still valid for the message after the
  // entry has been removed from the settings.
  const QString& file = files.at(index);
  if (!QFileInfo::exists(file)) {
    // Deleted or moved since: say so, and drop the entry that can only fail.
    RemoveRecentFile(def_.applicationName, file);
    UpdateRecentFiles();
    host_.ShowMessage("The file " + QDir::toNativeSeparators(file).toStdString() +
                          " no longer exists. It has been taken off the list of recent files.",
                      MessageIcon::Warning);
    return;
  }
  OpenFile(file);
}

void MainWindow::FileSave(bool askName) {
  QString path = askName ? QString() : path_;
  if (path.isEmpty()) {
    path = AskFileName(this, QStringLiteral("Save As"), FileDialogMode::Save, {kExperimentFilter, kAllFiles},
                       nullptr, kExperimentSuffix);
  }
  if (path.isEmpty()) return;
  if (document_ && def_.saveFile) {
    const Outcome<> saved = def_.saveFile(*document_, view_.get(), path.toStdString());
    if (!saved) {
      host_.ShowMessage("Failed to save document.\n" + saved.message(), MessageIcon::Warning);
      return;
    }
  } else {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      host_.ShowMessage("Failed to save document.", MessageIcon::Warning);
      return;
    }
    file.close();
  }
  SetPath(path);
}

void MainWindow::SetPath(const QString& path) {
  // The host gets the bare name and the recent list the absolute path, so that an entry still
  // works from another working directory. For runs/a.dat opened from /home/u, the title gets a.dat
  // and the list /home/u/runs/a.dat.
  path_ = path;
  host_.SetFileName(QFileInfo(path).fileName().toStdString());
  AddRecentFile(def_.applicationName, QFileInfo(path).absoluteFilePath());
  UpdateRecentFiles();
}

void MainWindow::UpdateRecentFiles() {
  const QStringList files = RecentFiles(def_.applicationName);
  for (int i = 0; i < command::kFileMruCount; ++i) {
    QAction* entry = action(command::kFileMru1 + i);
    if (entry == nullptr) continue;
    if (i < files.size()) {
      entry->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(files.at(i)).fileName()));
      entry->setToolTip(QDir::toNativeSeparators(files.at(i)));
    } else {
      entry->setText(QStringLiteral("Recent File"));
    }
    // With no file at all the first entry stays, greyed, as the framework shows it.
    entry->setVisible(i < files.size() || i == 0);
    entry->setEnabled(i < files.size() && !running_);
  }
}

void MainWindow::PrintSetup() {
  QPageSetupDialog dialog(&printer(), this);
  dialog.exec();
}

void MainWindow::About() {
  AboutDialog about(def_.about, def_.icon, def_.applicationName + " " SIM_VERSION ", Qt " + qVersion(), this);
  about.exec();
}

void MainWindow::UpdateChartCommands(bool askCsv) {
  // A missing document does not hide the chart, but a document with nothing to display does. With
  // askCsv false the CSV command follows this value alone, until the next menu asks for the data.
  const bool shown = view_ != nullptr && (document_ == nullptr || document_->HasDisplay());
  for (int id : kChartCommands) {
    if (QAction* command = action(id)) command->setEnabled(shown);
  }
  // The data are written out only to know whether there are any, so that is
  // left to the moment a menu shows the item (it has no key).
  if (QAction* csv = action(command::kFileExportCsv); csv != nullptr && shown && askCsv)
    csv->setEnabled(chartView_->HasCsv());
}

// The document's confirmed settings, as the last run of the program left
// them, under settings/<key>.
void MainWindow::RestoreSettings() {
  if (!document_ || !def_.restoreSettings) return;
  QSettings& settings = AppSettings(Q(def_.applicationName));
  def_.restoreSettings(*document_, [&settings](const std::string& key) -> std::optional<std::string> {
    const QVariant value = settings.value(QStringLiteral("settings/%1").arg(Q(key)));
    if (!value.isValid()) return std::nullopt;
    return value.toString().toStdString();
  });
}

void MainWindow::RememberSettings() {
  if (!document_ || !def_.rememberedSettings) return;
  QSettings& settings = AppSettings(Q(def_.applicationName));
  for (const auto& [key, value] : def_.rememberedSettings(*document_))
    if (settings.value(QStringLiteral("settings/%1").arg(Q(key))).toString() != Q(value))
      settings.setValue(QStringLiteral("settings/%1").arg(Q(key)), Q(value));
}

// A page of text, read and scrolled with the keys or a screen reader, and OK.
void MainWindow::HowToRead() {
  if (!document_ || !def_.howToRead) return;
  const QString page = Q(def_.howToRead(*document_));
  const qsizetype heading = page.indexOf('\n');
  QDialog dialog(this);
  dialog.setWindowTitle(QStringLiteral("How to Read This Chart"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* text = new QTextBrowser(&dialog);
  text->setObjectName(QStringLiteral("howToRead"));
  text->setAccessibleName(heading < 0 ? page : page.left(heading));
  text->setOpenLinks(false);
  text->setPlainText(page);
  if (heading > 0) {
    // The heading in bold, the rest as it is.
    QTextCursor cursor(text->document());
    cursor.setPosition(static_cast<int>(heading), QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.mergeCharFormat(bold);
  }
  const int width = text->fontMetrics().averageCharWidth() * 72;
  text->setMinimumSize(width, text->fontMetrics().lineSpacing() * 20);
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  text->setFocus();
  dialog.exec();
}

// The first window fits the screen's available area at any scale factor.
// The size limits keep their intent where the screen has room for them; on
// a smaller one the window may become as small as the screen, no smaller.
void MainWindow::FitScreen() {
  const QScreen* screen = this->screen();
  if (screen == nullptr) return;
  // Room for the window manager's frame, which is known only once the window
  // is shown: a title bar and borders in device pixels, as window managers
  // draw them whatever the scale of the program.
  const qreal ratio = std::max<qreal>(screen->devicePixelRatio(), 1.0);
  const QSize frame(qCeil(16 / ratio), qCeil(48 / ratio));
  const QSize room = screen->availableGeometry().size() - frame;
  if (room.width() <= 0 || room.height() <= 0) return;
  setMinimumSize(minimumSize().boundedTo(room));
  if (width() <= room.width() && height() <= room.height()) return;
  resize(size().boundedTo(room));
  // A window manager places a window that nearly fills the screen where it
  // would place any other; in the middle, its frame stays on the screen.
  const QRect area = screen->availableGeometry();
  move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height() - frame.height()) / 2);
}

void MainWindow::CreateResultsPanel() {
  resultsPanel_ = new ResultsPanel(this);
  const bool shown =
      AppSettings(Q(def_.applicationName)).value(QStringLiteral("view/showResults"), true).toBool();
  // Beside the chart, which keeps its first size, where the screen has the
  // room; else under it where that fits; else beside it in the room there is.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize room = screen != nullptr ? screen->availableGeometry().size() : QSize(1 << 20, 1 << 20);
  const QSize frame(kFrameAllowance, 2 * kFrameAllowance);  // the window manager's, before it is known
  const int separator = style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, this);
  const QSize hint = resultsPanel_->sizeHint();
  const int wide = width() + hint.width() + separator;
  const int tall = height() + hint.height() + separator;
  const bool beside = wide + frame.width() <= room.width() || tall + frame.height() > room.height();
  addDockWidget(beside ? Qt::RightDockWidgetArea : Qt::BottomDockWidgetArea, resultsPanel_);
  resultsPanel_->setVisible(shown);
  if (shown && beside) {
    // A window wider than the screen already loses nothing more by the panel.
    const bool overflows = width() + frame.width() > room.width();
    resize(overflows ? wide : std::max(width(), std::min(wide, room.width() - frame.width())), height());
    resizeDocks({resultsPanel_}, {hint.width()}, Qt::Horizontal);
  } else if (shown) {
    resize(width(), tall);
    resizeDocks({resultsPanel_}, {hint.height()}, Qt::Vertical);
  }
  if (QAction* item = action(command::kViewResults)) {
    item->setCheckable(true);
    item->setChecked(shown);
  }
  // Closed by its own button: remembered as the menu item would.
  connect(resultsPanel_, &ResultsPanel::closedByUser, this, [this] {
    AppSettings(Q(def_.applicationName)).setValue(QStringLiteral("view/showResults"), false);
    if (QAction* item = action(command::kViewResults)) item->setChecked(false);
  });
  host_.SetViewsUpdated([this] { RefreshResults(false); });
  RefreshResults(false);
}

bool MainWindow::ViewResultsCommand(int id) {
  if (id != command::kViewResults) return false;
  const bool show = resultsPanel_->isHidden();
  resultsPanel_->setVisible(show);
  AppSettings(Q(def_.applicationName)).setValue(QStringLiteral("view/showResults"), show);
  if (QAction* item = action(id)) item->setChecked(show);
  return true;
}

void MainWindow::RefreshResults(bool announce) {
  if (resultsPanel_ == nullptr) return;
  ResultsTable results = ResultsOnDisplay(document_.get(), view_.get());
  chartView_->setAccessibleName(results.Shown() ? Q(results.caption) : QStringLiteral("Chart"));
  chartView_->setAccessibleDescription(Q(ResultsSummary(results)));
  const std::string verdict = results.Shown() ? results.verdict : std::string();
  resultsPanel_->Show(std::move(results), announce);
  if (!announce || verdict.empty()) return;
  // After the period's note, which matters more; the tooltip keeps them whole.
  const QString idle = Q(def_.String(strings::kIdleMessage));
  const QString text = messagePane_->text();
  messagePane_->setText(text == idle || text.isEmpty() ? Q(verdict) : text + "  " + Q(verdict));
  const QString tip = messagePane_->toolTip();
  messagePane_->setToolTip(tip.isEmpty() ? Q(verdict) : tip + "\n" + Q(verdict));
}

void MainWindow::UpdateBarChecks() {
  if (QAction* bar = action(command::kViewToolbar)) bar->setChecked(!toolBar_->isHidden());
  if (QAction* bar = action(command::kViewStatusBar)) bar->setChecked(!statusBar()->isHidden());
  if (QAction* panel = action(command::kViewResults); panel != nullptr && resultsPanel_ != nullptr)
    panel->setChecked(!resultsPanel_->isHidden());
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A run in progress is cancelled first; the window closes once it stopped.
  if (host_.CloseDuringRun()) {
    // Ignoring the event keeps the window open for now; the host closes it once the run has
    // stopped, and that second close finds nothing running and goes through.
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // Buttons whose string has no tooltip part show none (Qt would show the text).
    if (auto* button = qobject_cast<QToolButton*>(watched)) {
      const QAction* command = button->defaultAction();
      // Returning true swallows the event, so the button never gets to show a tooltip.
      if (command != nullptr && !command->property(kHasTooltip).toBool()) return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}
