// The results panel beside the chart: the verdict in words, a swatch and a
// meaning for every colour on the chart, the run's table (rows selectable and
// copied as tab-separated text) and its notes; with nothing on display, the
// hint how to start. It shows a ResultsTable and computes nothing itself.
#pragma once

#include <QDockWidget>
#include <QTableView>

#include "platform/results.h"

class QAbstractTableModel;
class QLabel;
class QVBoxLayout;
class ResultsModel;

// The table: Ctrl+C and the context menu copy the selected rows, with the
// header line, as tab-separated text.
class ResultsTableView : public QTableView {
  Q_OBJECT

 public:
  explicit ResultsTableView(QWidget* parent = nullptr);
  // The selected rows (every row when none is selected) as the clipboard gets them.
  QString SelectedText() const;
  void CopySelection();

 protected:
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  bool chosen_ = false;  // the user put the focus here (Tab, a click)
};

class ResultsPanel : public QDockWidget {
  Q_OBJECT

 public:
  explicit ResultsPanel(QWidget* parent = nullptr);
  ~ResultsPanel() override;

  // Shows `results`; `announce` also tells assistive technology that the
  // verdict changed (a finished run).
  void Show(ResultsTable results, bool announce);
  const ResultsTable& results() const { return results_; }
  QSize sizeHint() const override;

  QLabel* verdictLabel() const { return verdict_; }
  ResultsTableView* table() const { return table_; }

 signals:
  // Its own close button hid it.
  void closedByUser();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FillLegend();

  ResultsTable results_;
  QLabel* verdict_ = nullptr;
  QWidget* legend_ = nullptr;
  QVBoxLayout* legendLayout_ = nullptr;
  ResultsTableView* table_ = nullptr;
  ResultsModel* model_ = nullptr;
  QLabel* notes_ = nullptr;
};
