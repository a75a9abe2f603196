// The bar under the chart while a long run goes: what runs and how far it
// got, and Cancel. The window stays usable meanwhile, and its chart draws
// the run so far.
#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

class RunBar : public QWidget {
  Q_OBJECT

 public:
  // Steps of the bar from start to end.
  static constexpr int kSteps = 1000;

  explicit RunBar(QWidget* parent = nullptr);

  // `text` is the progress line ("P-levels: 12,000 of 100,000 tests"),
  // `fraction` the share done.
  void SetProgress(const QString& text, double fraction);
  // Room for the widest line the run will show, so the bar does not move as the digits grow.
  void FitText(const QString& widest);

  QLabel* label() const { return label_; }
  QProgressBar* progressBar() const { return bar_; }
  QPushButton* cancelButton() const { return cancel_; }

 signals:
  void cancelled();

 private:
  QLabel* label_;
  QProgressBar* bar_;
  QPushButton* cancel_;
};
