#include "shell/gui/results_panel.h"

#include <QAbstractTableModel>
#include <QAccessible>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The table's rows, and the totals as one more row at the end.
class ResultsModel : public QAbstractTableModel {
 public:
  explicit ResultsModel(const ResultsTable& results, QObject* parent)
      : QAbstractTableModel(parent), r_(results) {}

  void Reset(const std::function<void()>& change) {
    beginResetModel();
    change();
    endResetModel();
  }
  bool IsTotals(int row) const { return row == r_.Rows() && !r_.totals.empty(); }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : r_.Rows() + (r_.totals.empty() ? 0 : 1);
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(r_.columns.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    return Q(CellText(index.row(), index.column()));
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal)
      return section < static_cast<int>(r_.columns.size())
                 ? Q(r_.columns[static_cast<std::size_t>(section)].name)
                 : QVariant();
    return IsTotals(section) ? Q(r_.totalsName) : QVariant(section + 1);
  }
  std::string CellText(int row, int column) const {
    if (!IsTotals(row)) return r_.Text(row, column);
    const std::string total = r_.TotalText(column);
    return column == 0 && total.empty() ? r_.totalsName : total;
  }
  const ResultsTable& table() const { return r_; }

 private:
  const ResultsTable& r_;
};

ResultsTableView::ResultsTableView(QWidget* parent) : QTableView(parent) {
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFocusPolicy(Qt::StrongFocus);
  setTabKeyNavigation(false);  // Tab leaves the table for the next control
  setAlternatingRowColors(true);
  verticalHeader()->setVisible(false);
  // A line of text a row, so that a screenful shows many cells.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  // Fitted to the rows by FitColumns, and the user's to change.
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  setAccessibleName(QStringLiteral("Results table"));
}

// The selection's runs of rows, each row made once: a selected table of a
// million rows is read as ranges, not as a million indexes.
QString ResultsTableView::SelectedText() const {
  const auto* m = static_cast<const ResultsModel*>(model());
  if (m == nullptr) return {};
  const ResultsTable& table = m->table();
  std::vector<std::pair<int, int>> runs;
  if (selectionModel() != nullptr)
    for (const QItemSelectionRange& range : selectionModel()->selection())
      if (range.left() == 0 && range.right() == m->columnCount() - 1)
        runs.emplace_back(range.top(), range.bottom());
  if (runs.empty() && m->rowCount() > 0) runs.emplace_back(0, m->rowCount() - 1);
  std::sort(runs.begin(), runs.end());
  std::string text = TabSeparated(table, 0, -1, true);
  int next = 0;  // the first row not yet written
  for (auto [first, last] : runs) {
    first = std::max(first, next);
    if (first > last) continue;
    text += TabSeparated(table, first, last, false);
    if (m->IsTotals(last)) {
      for (int c = 0; c < m->columnCount(); ++c) {
        if (c > 0) text += '\t';
        text += m->CellText(last, c);
      }
      text += '\n';
    }
    next = last + 1;
  }
  return Q(text);
}

// Each column as wide as its header and its widest cell among the first
// rows, the last ones and the totals: whole numbers widen towards the end
// of a table, counts and sums are largest in the totals, and a million rows
// could not be measured in a frame.
void ResultsTableView::FitColumns() {
  const QAbstractItemModel* m = model();
  if (m == nullptr) return;
  constexpr int kEnds = 48;
  const int rows = m->rowCount();
  std::vector<int> sample;
  sample.reserve(std::size_t{2} * kEnds);
  for (int r = 0; r < std::min(rows, kEnds); ++r) sample.push_back(r);
  for (int r = std::max(kEnds, rows - kEnds); r < rows; ++r) sample.push_back(r);
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  for (int c = 0; c < m->columnCount(); ++c) {
    int width = horizontalHeader()->sectionSizeHint(c);
    for (int r : sample) {
      const QModelIndex index = m->index(r, c);
      width = std::max(width, itemDelegateForIndex(index)->sizeHint(option, index).width());
    }
    setColumnWidth(c, width + (showGrid() ? 1 : 0));
  }
}

void ResultsTableView::CopySelection() { QGuiApplication::clipboard()->setText(SelectedText()); }

// Ctrl+C in the table copies its rows, not the window's chart.
bool ResultsTableView::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    event->accept();
    return true;
  }
  return QTableView::event(event);
}

// The window's keys (Ctrl+C copies the chart, the Menu key opens its menu)
// stay the window's until the user goes to the table: the focus Qt hands it
// by itself when the window becomes active, as the first stop of Tab, is
// given back.
void ResultsTableView::focusInEvent(QFocusEvent* event) {
  const Qt::FocusReason reason = event->reason();
  if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason ||
      reason == Qt::ShortcutFocusReason)
    chosen_ = true;
  if (!chosen_ && (reason == Qt::ActiveWindowFocusReason || reason == Qt::OtherFocusReason)) {
    clearFocus();
    return;
  }
  QTableView::focusInEvent(event);
}

void ResultsTableView::focusOutEvent(QFocusEvent* event) {
  // Leaving for a dialog or a menu comes back; leaving for another control does not.
  if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
    chosen_ = false;
  QTableView::focusOutEvent(event);
}

void ResultsTableView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    CopySelection();
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void ResultsTableView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy = menu.addAction(QStringLiteral("&Copy Rows"), this, &ResultsTableView::CopySelection);
  copy->setShortcut(QKeySequence::Copy);
  menu.addAction(QStringLiteral("Select &All"), this, &QTableView::selectAll);
  menu.exec(event->globalPos());
}

ResultsPanel::ResultsPanel(QWidget* parent) : QDockWidget(QStringLiteral("Results"), parent) {
  setObjectName(QStringLiteral("resultsPanel"));
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
              QDockWidget::DockWidgetFloatable);
  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);
  verdict_ = new QLabel(body);
  verdict_->setObjectName(QStringLiteral("verdict"));
  verdict_->setWordWrap(true);
  verdict_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  verdict_->setAccessibleDescription(QStringLiteral("Verdict"));
  QFont bold = verdict_->font();
  bold.setBold(true);
  verdict_->setFont(bold);
  layout->addWidget(verdict_);
  legend_ = new QWidget(body);
  legend_->setObjectName(QStringLiteral("legend"));
  legend_->setAccessibleName(QStringLiteral("Legend"));
  legendLayout_ = new QVBoxLayout(legend_);
  legendLayout_->setContentsMargins(0, 0, 0, 0);
  legendLayout_->setSpacing(2);
  layout->addWidget(legend_);
  table_ = new ResultsTableView(body);
  table_->setObjectName(QStringLiteral("resultsTable"));
  model_ = new ResultsModel(results_, this);
  table_->setModel(model_);
  layout->addWidget(table_, 1);
  notes_ = new QLabel(body);
  notes_->setObjectName(QStringLiteral("notes"));
  notes_->setWordWrap(true);
  notes_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(notes_);
  setWidget(body);
  Show({}, false);
}

// The model reads results_, which goes before the child widgets do: a
// window closed as it is destroyed would have its table ask a gone model.
ResultsPanel::~ResultsPanel() { table_->setModel(nullptr); }

void ResultsPanel::closeEvent(QCloseEvent* event) {
  QDockWidget::closeEvent(event);
  emit closedByUser();
}

// Wide enough for a table of a few columns and a verdict in three lines or
// so; under the chart, tall enough for the verdict and a few rows.
QSize ResultsPanel::sizeHint() const {
  return QSize(52 * fontMetrics().averageCharWidth(), 16 * fontMetrics().lineSpacing());
}

void ResultsPanel::FillLegend() {
  while (QLayoutItem* item = legendLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const LegendEntry& entry : results_.legend) {
    auto* row = new QWidget(legend_);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    const int side = fontMetrics().height() - 2;
    QPixmap swatch(side, side);
    swatch.fill(QColor(entry.colour.r, entry.colour.g, entry.colour.b));
    {
      QPainter border(&swatch);
      border.setPen(Qt::darkGray);
      border.drawRect(0, 0, side - 1, side - 1);
    }
    auto* square = new QLabel(row);
    square->setPixmap(swatch);
    square->setAccessibleName(Q(ColourName(entry.colour)));
    auto* meaning = new QLabel(Q(entry.meaning), row);
    meaning->setWordWrap(true);
    meaning->setAccessibleName(Q(ColourName(entry.colour) + ": " + entry.meaning));
    line->addWidget(square);
    line->addWidget(meaning, 1);
    legendLayout_->addWidget(row);
  }
}

void ResultsPanel::Show(ResultsTable results, bool announce) {
  // A live run refreshes the panel up to ten times a second with the same
  // legend; rows made anew each time would show only after their queued
  // show, so the legend would blink.
  const bool newLegend = results.legend != results_.legend || legendLayout_->count() == 0;
  model_->Reset([&] { results_ = std::move(results); });
  table_->FitColumns();
  const QString verdict =
      Q(results_.Shown() ? results_.verdict
                         : (results_.notes.empty() ? std::string() : results_.notes.front()));
  verdict_->setText(verdict);
  // The verdict is the label's name, so a screen reader reads it and hears it change.
  verdict_->setAccessibleName(verdict);
  if (newLegend) FillLegend();
  legend_->setVisible(!results_.legend.empty());
  table_->setVisible(results_.Shown() && !results_.columns.empty());
  QStringList notes;
  if (results_.Shown()) {
    if (!results_.caption.empty()) notes << Q(results_.caption);
    for (const std::string& note : results_.notes) notes << Q(note);
  }
  notes_->setText(notes.join(QLatin1Char('\n')));
  notes_->setVisible(!notes.isEmpty());
  if (announce && QAccessible::isActive()) {
    QAccessibleEvent changed(verdict_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
  }
}
