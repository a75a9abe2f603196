/*
 * Lays out a run's progress line, bar and Cancel button in one row that starts hidden. The caller
 * feeds it text and a fraction. A click on Cancel and the Escape key both come back as the same
 * signal, and the bar itself neither stops a run nor hides afterwards.
 */
#include "shell/gui/run_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <algorithm>

RunBar::RunBar(QWidget* parent)
    : QWidget(parent),
      label_(new QLabel(this)),
      bar_(new QProgressBar(this)),
      cancel_(new QPushButton(this)) {
  setObjectName(QStringLiteral("runBar"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 3, 6, 3);
  label_->setObjectName(QStringLiteral("runText"));
  bar_->setObjectName(QStringLiteral("runProgress"));
  bar_->setRange(0, kSteps);
  bar_->setTextVisible(false);
  cancel_->setObjectName(QStringLiteral("runCancel"));
  cancel_->setText(QStringLiteral("Cancel"));
  cancel_->setAccessibleDescription(QStringLiteral("Stops the run; the window keeps what it showed before."));
  layout->addWidget(label_, 2);
  layout->addWidget(bar_, 3);
  layout->addWidget(cancel_);
  connect(cancel_, &QPushButton::clicked, this, &RunBar::cancelled);
  // Escape stops a run, as it did when runs had a dialog; only while the bar shows.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, &RunBar::cancelled);
  cancel_->setToolTip(QStringLiteral("Stop the run (Esc)"));
  hide();
}

// Sets only a minimum, with one average character to spare, so a longer line can still widen the
// label.
void RunBar::FitText(const QString& widest) {
  label_->setMinimumWidth(label_->fontMetrics().horizontalAdvance(widest) +
                          label_->fontMetrics().averageCharWidth());
}

void RunBar::SetProgress(const QString& text, double fraction) {
  label_->setText(text);
  bar_->setAccessibleName(text);
  // Clamped because QProgressBar ignores a value outside its range. 0.12 gives step 120, and
  // 0.9999 is cut to 999, so the bar is full only at 1.
  bar_->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * kSteps));
}
