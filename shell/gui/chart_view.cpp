#include "shell/gui/chart_view.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRubberBand>
#include <QShortcut>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "common/atomic_file.h"
#include "platform/document.h"
#include "platform/qt/chart_export.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_surface.h"
#include "shell/gui/file_dialog.h"

namespace {

const QString kPngFilter = QStringLiteral("PNG image (*.png)");
const QString kSvgFilter = QStringLiteral("SVG image (*.svg)");
const QString kPdfFilter = QStringLiteral("PDF document (*.pdf)");
const QString kCsvFilter = QStringLiteral("CSV file (*.csv)");

// The extension a filter such as "PNG image (*.png)" stands for.
QString FilterExtension(const QString& filter) {
  // In "PNG image (*.png)" the star is at 11 and the bracket at 16, so mid(12, 4) yields ".png",
  // dot included.
  const qsizetype star = filter.indexOf(QStringLiteral("*."));
  const qsizetype close = filter.indexOf(QLatin1Char(')'), star);
  return star < 0 || close < 0 ? QString() : filter.mid(star + 1, close - star - 1);
}

// A name typed without an extension takes the one of the chosen filter.
QString WithExtension(const QString& path, const QString& filter) {
  // Any suffix counts, even one foreign to the filter: "plot.v2" stays as typed, while "plot"
  // under the PNG filter becomes "plot.png".
  if (!QFileInfo(path).suffix().isEmpty()) return path;
  return path + FilterExtension(filter);
}

}  // namespace

ChartView::ChartView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  menu_ = new QMenu(this);
  rubberBand_ = new QRubberBand(QRubberBand::Rectangle, this);
  // The chart takes no keyboard focus, so the window's keys stay as they
  // were; its keys are the window's while it shows.
  for (const QKeySequence& key : {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
    auto* shortcut = new QShortcut(key, this, nullptr, nullptr, Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &ChartView::MenuKey);
  }
  // Escape belongs to the chart only while it is zoomed.
  escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WindowShortcut);
  escape_->setEnabled(false);
  connect(escape_, &QShortcut::activated, this, [this] {
    rubberBand_->hide();
    if (view_ != nullptr) view_->ResetZoom();
    ZoomChanged();
  });
}

// A widget of the window that has the focus and a menu of its own gets its
// own; otherwise the chart's opens, at the mouse when it is over the chart.
void ChartView::MenuKey() {
  QWidget* focus = QApplication::focusWidget();
  if (focus != nullptr && focus != this && focus->window() == window() &&
      focus->contextMenuPolicy() != Qt::NoContextMenu) {
    QContextMenuEvent event(QContextMenuEvent::Keyboard, focus->rect().center(),
                            focus->mapToGlobal(focus->rect().center()));
    QApplication::sendEvent(focus, &event);
    return;
  }
  const QPoint mouse = mapFromGlobal(QCursor::pos());
  ShowContextMenu(rect().contains(mouse) ? mouse : rect().center());
}

void ChartView::ZoomChanged() {
  escape_->setEnabled(view_ != nullptr && view_->Zoomed());
  update();
}

void ChartView::SetContextMenu(const QList<QAction*>& actions, std::function<void()> aboutToShow) {
  menu_->clear();
  menu_->addActions(actions);
  aboutToShow_ = std::move(aboutToShow);
}

void ChartView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Every paint draws the whole client area, so a resize shows no leftovers.
  painter.fillRect(rect(), Qt::white);
  if (view_ == nullptr) return;
  QtSurface surface(painter, Size{width(), height()});
  view_->OnDraw(surface);
  escape_->setEnabled(view_->Zoomed());
}

QImage ChartView::RenderImage() {
  const Size size{width(), height()};
  return RenderChart(size, [this](Surface& surface) {
    if (view_ != nullptr) view_->OnDraw(surface);
  });
}

// The view laid out at the window's pixel size, as the screen shows it, then
// scaled to the printable width of the page (to its height when the page is
// too short), the aspect kept.
PageLayout ChartView::PageLayoutOn(QPaintDevice& device) const {
  return LayOutPage(page_ ? page_() : PrintedPage{}, device,
                    QSize(std::max(width(), 1), std::max(height(), 1)));
}

// Under the header, with the verdict and legend below; without them the
// chart alone, as it always was.
void ChartView::DrawOnPage(QPainter& painter) {
  const Size client{std::max(width(), 1), std::max(height(), 1)};
  const PrintedPage page = page_ ? page_() : PrintedPage{};
  const PageLayout layout = LayOutPage(page, *painter.device(), QSize(client.width, client.height));
  DrawPage(painter, page, layout, [&](QPainter& onPage) {
    QtSurface surface(onPage, client);
    if (view_ != nullptr) view_->OnDraw(surface);
  });
}

Outcome<> ChartView::Print(QPrinter& printer) {
  static constexpr const char* kNotPrinted = "The chart could not be printed.";
  if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty()) {
    QPainter painter;
    if (!painter.begin(&printer)) return Failure(kNotPrinted);
    DrawOnPage(painter);
    if (!painter.end()) return Failure(kNotPrinted);
    return {};
  }
  // A PDF file is made whole in memory and then written in one piece, so a
  // failed print leaves an earlier file of that name as it was.
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter pdf(&buffer);
    pdf.setPageLayout(printer.pageLayout());
    pdf.setResolution(printer.resolution());
    pdf.setTitle(printer.docName());
    QPainter painter;
    if (!painter.begin(&pdf)) return Failure(kNotPrinted);
    DrawOnPage(painter);
    if (!painter.end()) return Failure(kNotPrinted);
  }
  const QByteArray& data = buffer.data();
  const Outcome<> written =
      WriteFileAtomically(printer.outputFileName().toStdString(),
                          std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
  if (written) return {};
  return Failure(std::string(kNotPrinted) + (written.message().empty() ? "" : "\n" + written.message()));
}

Outcome<PrintResult> ChartView::PrintWithDialog(QPrinter& printer) {
  QPrintDialog dialog(&printer, this);
  dialog.setMinMax(1, 1);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
  if (dialog.exec() != QDialog::Accepted) return PrintResult::Cancelled;
  const Outcome<> printed = Print(printer);
  if (!printed) return Failure(printed.message());
  return PrintResult::Printed;
}

void ChartView::CopyChart() { QGuiApplication::clipboard()->setImage(RenderImage()); }

Outcome<> ChartView::SaveChart(const QString& path) {
  return ExportChart(path.toStdString(), Size{width(), height()}, [this](Surface& surface) {
    if (view_ != nullptr) view_->OnDraw(surface);
  });
}

Outcome<> ChartView::SaveCsv(const QString& path) {
  // The callback runs once per save; with no callback or an empty text, no file is touched.
  const std::string data = csv_ ? csv_() : std::string();
  if (data.empty()) return Failure("There are no data to save.");
  return WriteFileAtomically(path.toStdString(), data);
}

// Produces the whole CSV text just to test it, so a call costs as much as generating the data for
// an export.
bool ChartView::HasCsv() const { return csv_ && !csv_().empty(); }

void ChartView::contextMenuEvent(QContextMenuEvent* event) {
  if (event->reason() == QContextMenuEvent::Keyboard) {
    ShowContextMenu(rect().contains(event->pos()) ? event->pos() : rect().center());
  } else {
    ShowContextMenu(event->pos());
  }
}

void ChartView::ShowContextMenu(const QPoint& at) {
  if (menu_->isEmpty()) return;
  if (aboutToShow_) aboutToShow_();
  menu_->exec(mapToGlobal(at));
}

bool ChartView::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const std::string text =
      view_ != nullptr ? view_->HitTest(help->pos().x(), help->pos().y(), width(), height()) : std::string();
  if (text.empty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), QString::fromStdString(text), this);
  }
  return true;
}

void ChartView::wheelEvent(QWheelEvent* event) {
  const int steps = event->angleDelta().y();
  if (view_ == nullptr || steps == 0 || !view_->CanZoom()) return QWidget::wheelEvent(event);
  // Each notch of the wheel halves (away: doubles) the cells on display.
  const double factor = std::pow(0.5, steps / 120.0);
  if (view_->ZoomAround(static_cast<int>(event->position().x()), factor, width())) ZoomChanged();
  event->accept();
}

void ChartView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && view_ != nullptr && view_->CanZoom()) {
    dragFrom_ = event->position().toPoint();
    rubberBand_->setGeometry(QRect(dragFrom_, QSize()));
    rubberBand_->show();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void ChartView::mouseMoveEvent(QMouseEvent* event) {
  if (rubberBand_->isVisible()) {
    rubberBand_->setGeometry(QRect(dragFrom_, event->position().toPoint()).normalized());
    event->accept();
    return;
  }
  QWidget::mouseMoveEvent(event);
}

void ChartView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rubberBand_->isVisible()) {
    rubberBand_->hide();
    const int to = static_cast<int>(event->position().x());
    // A click, or a drag of a few pixels, is not a range.
    if (std::abs(to - dragFrom_.x()) >= 4 && view_ != nullptr &&
        view_->ZoomToColumns(dragFrom_.x(), to, width()))
      update();
    event->accept();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void ChartView::mouseDoubleClickEvent(QMouseEvent* event) {
  rubberBand_->hide();
  if (view_ != nullptr && view_->ResetZoom()) ZoomChanged();
  event->accept();
}

void ChartView::AskAndSaveChart() {
  QString filter;
  const QString path = AskFileName(this, QStringLiteral("Export Chart"), FileDialogMode::Save,
                                   {kPngFilter, kSvgFilter, kPdfFilter}, &filter);
  if (path.isEmpty()) return;
  // The extension is added before saving because it decides the file format.
  if (const Outcome<> saved = SaveChart(WithExtension(path, filter)); !saved)
    Warn(QString::fromStdString(saved.message()));
}

void ChartView::AskAndSaveCsv() {
  QString filter;
  const QString path =
      AskFileName(this, QStringLiteral("Export Data as CSV"), FileDialogMode::Save, {kCsvFilter}, &filter);
  if (path.isEmpty()) return;
  if (const Outcome<> saved = SaveCsv(WithExtension(path, filter)); !saved)
    Warn(QString::fromStdString(saved.message()));
}

void ChartView::Warn(const QString& text) { ShowMessageBox(this, QMessageBox::Warning, messageTitle_, text); }
