#include "platform/qt/message_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>

namespace {

// Title bars draw their text bold and somewhat larger than the dialog font,
// with about four buttons of the bar's height beside it.
constexpr double kTitleFontScale = 1.25;
constexpr int kTitleButtons = 4;

}  // namespace

int TitleBarWidth(const QString& title) {
  QFont font = QApplication::font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * kTitleFontScale);
  const QFontMetrics metrics(font);
  const int bar = metrics.height() + metrics.height() / 2;
  return metrics.horizontalAdvance(title) + kTitleButtons * bar + 2 * metrics.averageCharWidth();
}

void FitTitle(QMessageBox& box) {
  // A message box fixes its own size from its layout when shown, so the
  // width goes into the layout as a row of its own.
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  grid->addItem(
      new QSpacerItem(TitleBarWidth(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
      grid->rowCount(), 0, 1, grid->columnCount());
}

void ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
  QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
  FitTitle(box);
  box.exec();
}
