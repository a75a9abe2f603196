// The main window of a program, built from its resource tables the way Qt's
// examples build theirs: one action per command, menus and toolbar made from
// the actions. Commands go to the view, the document, the frame and the
// application, in that order.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <map>
#include <memory>

#include "shell/gui/gui_host.h"
#include "shell/gui/program.h"

class ChartView;
class CloseRequestFilter;
class LockKeyPanes;
class QAction;
class QLabel;
class QPrinter;
class QToolBar;
class ResultsPanel;
class RunBar;
class StepBar;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(ProgramDefinition definition, QWidget* parent = nullptr);
  ~MainWindow() override;

  const ProgramDefinition& definition() const { return def_; }
  GuiHost& host() { return host_; }
  Document* document() const { return document_.get(); }
  View* view() const { return view_.get(); }
  ChartView* chartView() const { return chartView_; }
  QToolBar* toolBar() const { return toolBar_; }
  QLabel* messagePane() const { return messagePane_; }
  // The dock beside the chart with the verdict, legend and table.
  ResultsPanel* resultsPanel() const { return resultsPanel_; }
  // The bar under the chart that shows a long run and its Cancel.
  RunBar* runBar() const { return runBar_; }
  // The bar of a display built step by step: Step, speed, Finish, Stop.
  StepBar* stepBar() const { return stepBar_; }
  // The CAP, NUM and SCRL panes by their string ids.
  QLabel* indicatorPane(int stringId) const;
  // The action of a command id; null when the tables have none.
  QAction* action(int id) const;
  // The printer that Print and Print setup share, made on first use.
  QPrinter& printer();
  // The status pane says when the run on display drew more than the period.
  void ShowPeriodNote();

  // Routes one command; false when no handler took it.
  bool Dispatch(int id);
  // Runs a command as its menu item does: its failure shown in a message box,
  // then the status bar's notes (Cancelled, the period, the band).
  void Trigger(int id);
  // Opens a file as Open does; false when it was refused (its message shown).
  bool OpenFile(const QString& path);

 protected:
  void closeEvent(QCloseEvent* event) override;
  // The toolbar keeps to its View menu item; no menu of its own.
  QMenu* createPopupMenu() override { return nullptr; }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The status pane says so when the settings cannot be saved.
  void ShowSettingsInMemory();
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void CreateStatusBar();
  void CreateView();
  QAction* MakeAction(int id, const std::string& text);
  QAction* MenuBarItem(const MenuItem& item);

  bool ViewCommand(int id);
  bool DocumentFrameworkCommand(int id);
  bool FrameCommand(int id);
  bool ApplicationCommand(int id);

  void FileNew();
  void FileOpen();
  void FileSave(bool askName);
  void OpenRecentFile(int index);
  void UpdateRecentFiles();
  void PrintSetup();
  void About();
  void SetPath(const QString& path);
  void UpdateBarChecks();
  bool ViewOptionCommand(int id);
  void ShowViewNote();
  // The results panel: made shown or hidden as left last time, View >
  // Results, and its refresh with the chart's accessible name and
  // description; `announce` says a finished run's verdict on the status bar
  // and to assistive technology.
  void CreateResultsPanel();
  void FitScreen();
  void HowToRead();
  void RestoreSettings();
  void RememberSettings();
  bool ViewResultsCommand(int id);
  void RefreshResults(bool announce);
  // Print, Copy and Export act only on a chart on display; `askCsv` also
  // asks whether the display has data to export.
  void UpdateChartCommands(bool askCsv);
  // Commands that stay on while a run goes; the others are off meanwhile.
  static bool WhileRunning(int id);
  void SetRunning(bool running);
  void UpdateStepping();

  ProgramDefinition def_;
  GuiHost host_;
  std::map<int, QAction*> actions_;
  ChartView* chartView_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QLabel* messagePane_ = nullptr;
  std::map<int, QLabel*> indicators_;
  LockKeyPanes* lockKeys_ = nullptr;
  RunBar* runBar_ = nullptr;
  StepBar* stepBar_ = nullptr;
  QList<QPointer<QAction>> offDuringRun_;
  bool running_ = false;
  int busy_ = 0;  // runs and step-by-step displays going, one inside the other
  std::unique_ptr<CloseRequestFilter> closeDuringRun_;
  std::unique_ptr<QPrinter> printer_;
  ResultsPanel* resultsPanel_ = nullptr;
  bool documentCommand_ = false;  // the last command was the document's
  QString path_;                  // the file of the last Open or Save
  // Declared last: the view goes before the document it draws.
  std::unique_ptr<Document> document_;
  std::unique_ptr<View> view_;
};
