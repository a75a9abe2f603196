// The widget that shows a program's view: paints it through the Qt surface
// on white, prints it, and offers the chart and its data from a context menu.
#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>
#include <functional>
#include <string>

class QAction;
class QMenu;
class QPainter;
class QPrinter;
class View;

enum class PrintResult { Printed, Cancelled, Failed };

class ChartView : public QWidget {
  Q_OBJECT

 public:
  explicit ChartView(QWidget* parent = nullptr);

  void SetView(View* view) { view_ = view; }
  View* view() const { return view_; }
  // The data on display as CSV; empty when there is none.
  void SetCsv(std::function<std::string()> csv) { csv_ = std::move(csv); }
  void SetPreferredSize(QSize size) { preferred_ = size; }
  // Title of the message boxes (the application's name).
  void SetMessageTitle(const QString& title) { messageTitle_ = title; }
  QSize sizeHint() const override { return preferred_; }

  // The chart as an image of the widget's size.
  QImage RenderImage();
  // One page: the view laid out at the widget's size and scaled to the
  // printable width. A PDF file is written whole or not at all; `error`
  // then names the file and the reason.
  bool Print(QPrinter& printer, QString* error = nullptr);
  // The print dialog first.
  PrintResult PrintWithDialog(QPrinter& printer, QString* error = nullptr);

  void CopyChart();
  // PNG, SVG or PDF by the file's extension.
  bool SaveChart(const QString& path, QString* error);
  bool SaveCsv(const QString& path, QString* error);

  // The context menu's actions, enabled for what there is to offer now.
  QAction* copyChartAction() const { return copyChart_; }
  QAction* saveChartAction() const { return saveChart_; }
  QAction* saveCsvAction() const { return saveCsv_; }
  void UpdateActions();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void DrawOnPage(QPainter& painter);
  void AskAndSaveChart();
  void AskAndSaveCsv();
  void Warn(const QString& text);

  View* view_ = nullptr;
  std::function<std::string()> csv_;
  QSize preferred_{640, 400};
  QString messageTitle_;
  QMenu* menu_ = nullptr;
  QAction* copyChart_ = nullptr;
  QAction* saveChart_ = nullptr;
  QAction* saveCsv_ = nullptr;
};
