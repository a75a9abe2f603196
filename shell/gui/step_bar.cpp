#include "shell/gui/step_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <cmath>
#include <iterator>

namespace {

struct Speed {
  const char* text;
  double rate;  // values a second
};
constexpr Speed kSpeeds[] = {
    {"Step by hand", 0.0},
    {"1 value a second", 1.0},
    {"2 values a second", 2.0},
    {"5 values a second", 5.0},
    {"20 values a second", 20.0},
    {"100 values a second", 100.0},
    {"1000 values a second", 1000.0},
};
// The values that come by themselves are drawn this often.
constexpr int kTickMilliseconds = 50;

}  // namespace

StepBar::StepBar(QWidget* parent)
    : QWidget(parent),
      label_(new QLabel(this)),
      step_(new QPushButton(QStringLiteral("&Step"), this)),
      speed_(new QComboBox(this)),
      finish_(new QPushButton(QStringLiteral("&Finish"), this)),
      stop_(new QPushButton(QStringLiteral("Sto&p"), this)) {
  setObjectName(QStringLiteral("stepBar"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 3, 6, 3);
  label_->setObjectName(QStringLiteral("stepLine"));
  label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long line is cut at the bar's end rather than widening the window,
  // which would keep the width after the bar hides.
  label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  step_->setObjectName(QStringLiteral("stepOne"));
  step_->setToolTip(QStringLiteral("Draw the next value"));
  speed_->setObjectName(QStringLiteral("stepSpeed"));
  speed_->setAccessibleName(QStringLiteral("Speed"));
  speed_->setToolTip(QStringLiteral("How fast the values come by themselves"));
  for (const Speed& s : kSpeeds) speed_->addItem(QString::fromLatin1(s.text));
  finish_->setObjectName(QStringLiteral("stepFinish"));
  finish_->setToolTip(QStringLiteral("Draw the rest of the sample at once"));
  stop_->setObjectName(QStringLiteral("stepStop"));
  stop_->setToolTip(QStringLiteral("Leave the sample; the display before it comes back"));
  layout->addWidget(label_, 1);
  layout->addWidget(step_);
  layout->addWidget(speed_);
  layout->addWidget(finish_);
  layout->addWidget(stop_);
  connect(step_, &QPushButton::clicked, this, [this] { emit step(1); });
  connect(finish_, &QPushButton::clicked, this, &StepBar::finish);
  connect(stop_, &QPushButton::clicked, this, &StepBar::stop);
  connect(speed_, &QComboBox::currentIndexChanged, this, [this] {
    owed_ = 0.0;
    sinceTick_.start();
    if (Rate() > 0.0) {
      timer_.start();
    } else {
      timer_.stop();
    }
  });
  timer_.setInterval(kTickMilliseconds);
  connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
  hide();
}

void StepBar::SetLine(const QString& line) {
  label_->setText(line);
  label_->setAccessibleName(line);
}

double StepBar::Rate() const {
  const int at = speed_->currentIndex();
  return at >= 0 && at < static_cast<int>(std::size(kSpeeds)) ? kSpeeds[at].rate : 0.0;
}

void StepBar::Tick() {
  // The time since the last tick, so that a slow paint does not slow the count.
  owed_ += Rate() * static_cast<double>(sinceTick_.restart()) / 1000.0;
  const double whole = std::floor(owed_);
  if (whole < 1.0) return;
  owed_ -= whole;
  emit step(static_cast<int>(whole));
}

void StepBar::hideEvent(QHideEvent* event) {
  // A sample that ended or was left stops the values that come by themselves.
  speed_->setCurrentIndex(0);
  timer_.stop();
  QWidget::hideEvent(event);
}
