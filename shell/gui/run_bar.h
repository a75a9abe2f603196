// The bar under the chart while a long run goes: what runs and how far it
// got, and Cancel. The window stays usable meanwhile; the bar takes the
// place the modal progress dialog had.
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
