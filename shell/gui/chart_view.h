// The widget that shows a program's view: paints it through the Qt surface
// on white, prints it, copies and exports the chart and its data, and shows
// the main window's actions for them in a context menu.
#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>
#include <functional>
#include <string>

#include "common/outcome.h"
#include "shell/gui/printed_page.h"

class QAction;
class QMenu;
class QRubberBand;
class QShortcut;
class QPainter;
class QPrinter;
class View;

enum class PrintResult { Printed, Cancelled };

class ChartView : public QWidget {
  Q_OBJECT

 public:
  explicit ChartView(QWidget* parent = nullptr);

  void SetView(View* view) { view_ = view; }
  View* view() const { return view_; }
  // The data on display as CSV; empty when there is none.
  void SetCsv(std::function<std::string()> csv) { csv_ = std::move(csv); }
  // What a printed page says around the chart (none: the chart alone).
  void SetPage(std::function<PrintedPage()> page) { page_ = std::move(page); }
  // Where the header, the chart and the footer go on a page of `device`.
  PageLayout PageLayoutOn(QPaintDevice& device) const;
  void SetPreferredSize(QSize size) { preferred_ = size; }
  // Title of the message boxes (the application's name).
  void SetMessageTitle(const QString& title) { messageTitle_ = title; }
  QSize sizeHint() const override { return preferred_; }

  // The chart as an image of the widget's size.
  QImage RenderImage();
  // One page: the view laid out at the widget's size and scaled to the
  // printable width. A PDF file is written whole or not at all; a failure
  // says so, with the file and the reason where there is one.
  Outcome<> Print(QPrinter& printer);
  // The print dialog first.
  Outcome<PrintResult> PrintWithDialog(QPrinter& printer);

  void CopyChart();
  // PNG, SVG or PDF by the file's extension.
  Outcome<> SaveChart(const QString& path);
  Outcome<> SaveCsv(const QString& path);
  // Ask for a file name, then save; a failure shows its message.
  void AskAndSaveChart();
  void AskAndSaveCsv();
  // Whether there are data to save as CSV now.
  bool HasCsv() const;

  // The context menu: the window's own actions (the same ones as its menus
  // and keys); `aboutToShow` brings their states up to date first.
  void SetContextMenu(const QList<QAction*>& actions, std::function<void()> aboutToShow);
  // Opens it at a point of the widget (the Menu key and Shift+F10 open it at
  // the mouse when it is over the chart, at the middle otherwise).
  void ShowContextMenu(const QPoint& at);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Hovering: a tooltip with the cell or point under the mouse.
  bool event(QEvent* event) override;
  // Zooming a sample chart: the wheel, a rectangle dragged with the left
  // button; Escape (while zoomed) or a double click shows every cell again.
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void DrawOnPage(QPainter& painter);
  void MenuKey();
  // After the cells on display changed: repaint, and Escape is the chart's
  // while it is zoomed.
  void ZoomChanged();
  void Warn(const QString& text);

  View* view_ = nullptr;
  std::function<std::string()> csv_;
  std::function<PrintedPage()> page_;
  QSize preferred_{640, 400};
  QString messageTitle_;
  QMenu* menu_ = nullptr;
  std::function<void()> aboutToShow_;
  QRubberBand* rubberBand_ = nullptr;
  QShortcut* escape_ = nullptr;
  QPoint dragFrom_;
};
