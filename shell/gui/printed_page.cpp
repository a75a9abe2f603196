/*
 * Sets one page in two passes: the first measures every block of text and fits the chart into the
 * height left over, the second paints at the rectangles found. Both passes need the same page
 * contents and a device of the same metrics, since the drawing loops index the page's lists by the
 * layout's counts. Text is placed in device pixels, and only the chart is drawn through a scaled
 * painter.
 */
#include "shell/gui/printed_page.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>

namespace {

constexpr double kPointSize = 10.0;
// Shared by measuring and drawing, so that text wraps on paper where it wrapped in the layout.
constexpr int kFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The rectangle `text` takes from the top `y`, wrapped within `left`..`right`.
QRectF Block(const QFont& font, QPaintDevice& device, const QString& text, double left, double right,
             double y) {
  const QFontMetricsF metrics(font, &device);
  // The huge height leaves wrapped text unbounded, and an empty string is measured as a space so
  // that it still takes up a line.
  const QRectF bounds = metrics.boundingRect(QRectF(left, y, std::max(right - left, 1.0), 1e9), kFlags,
                                             text.isEmpty() ? " " : text);
  return QRectF(left, y, right - left, bounds.height());
}

}  // namespace

PageLayout LayOutPage(const PrintedPage& page, QPaintDevice& device, QSize client) {
  PageLayout l;
  l.font = QFont(QStringLiteral("Liberation Sans"));
  l.font.setPointSizeF(kPointSize);
  l.bold = l.font;
  l.bold.setBold(true);
  const double width = device.width(), height = device.height();
  const double line = QFontMetricsF(l.font, &device).lineSpacing();
  const double gap = line / 2;
  double y = 0;
  for (int i = 0; i < static_cast<int>(page.header.size()); ++i) {
    const QRectF r =
        Block(i == 0 ? l.bold : l.font, device, Q(page.header[static_cast<std::size_t>(i)]), 0, width, y);
    l.header.append(r);
    y = r.bottom();
  }
  if (!page.header.empty()) y += gap;
  const double chartTop = y;

  // The footer's height first, from a top of 0, then moved under the chart.
  l.swatch = line * 0.8;
  // The chart's scale depends on the footer's height, so the footer is measured before its place
  // is known.
  double f = 0;
  if (!page.verdict.empty()) {
    l.verdict = Block(l.bold, device, Q(page.verdict), 0, width, f);
    f = l.verdict.bottom() + gap / 2;
  }
  for (const LegendEntry& e : page.legend) {
    const QRectF r = Block(l.font, device, Q(e.meaning), l.swatch + gap, width, f);
    l.legend.append(r);
    f = r.bottom();
  }
  if (!page.notes.empty()) f += gap / 2;
  for (const std::string& note : page.notes) {
    const QRectF r = Block(l.font, device, Q(note), 0, width, f);
    l.notes.append(r);
    f = r.bottom();
  }
  // The extra gap is the one that parts chart and footer; with no verdict, legend or notes both
  // vanish.
  const double footer = f > 0 ? f + gap : 0;

  const QSizeF chart(std::max(client.width(), 1), std::max(client.height(), 1));
  const double room = std::max(height - chartTop - footer, 1.0);
  // The smaller ratio keeps the proportions: a client of 800 by 600 with width 4000 and room 2400
  // gives min(5, 4) = 4, a chart of 3200 by 2400 at the left edge.
  l.scale = std::min(width / chart.width(), room / chart.height());
  l.chart = QRectF(0, chartTop, chart.width() * l.scale, chart.height() * l.scale);

  const double below = l.chart.bottom() + (footer > 0 ? gap : 0);
  l.verdict.translate(0, below);
  for (QRectF& r : l.legend) r.translate(0, below);
  for (QRectF& r : l.notes) r.translate(0, below);
  return l;
}

void DrawPage(QPainter& painter, const PrintedPage& page, const PageLayout& l,
              const std::function<void(QPainter&)>& drawChart) {
  painter.save();
  painter.setPen(Qt::black);
  for (int i = 0; i < l.header.size(); ++i) {
    painter.setFont(i == 0 ? l.bold : l.font);
    painter.drawText(l.header[i], kFlags, Q(page.header[static_cast<std::size_t>(i)]));
  }
  painter.restore();

  painter.save();
  // Moving before scaling keeps the offset in device pixels.
  painter.translate(l.chart.topLeft());
  painter.scale(l.scale, l.scale);
  drawChart(painter);
  painter.restore();

  painter.save();
  painter.setPen(Qt::black);
  if (!page.verdict.empty()) {
    painter.setFont(l.bold);
    painter.drawText(l.verdict, kFlags, Q(page.verdict));
  }
  painter.setFont(l.font);
  for (int i = 0; i < l.legend.size(); ++i) {
    const LegendEntry& e = page.legend[static_cast<std::size_t>(i)];
    const QRectF& text = l.legend[i];
    // Centres the swatch on the first line of its text, even when the meaning wraps onto more.
    const double top = text.top() + (QFontMetricsF(l.font, painter.device()).height() - l.swatch) / 2;
    painter.setBrush(QColor(e.colour.r, e.colour.g, e.colour.b));
    painter.drawRect(QRectF(0, top, l.swatch, l.swatch));
    painter.drawText(text, kFlags, Q(e.meaning));
  }
  for (int i = 0; i < l.notes.size(); ++i)
    painter.drawText(l.notes[i], kFlags, Q(page.notes[static_cast<std::size_t>(i)]));
  painter.restore();
}
