// The bar under the chart while a display is built step by step (a sample
// drawn value by value): the line that says how the last value was drawn,
// Step, the speed at which values come by themselves, Finish and Stop.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

class StepBar : public QWidget {
  Q_OBJECT

 public:
  explicit StepBar(QWidget* parent = nullptr);

  void SetLine(const QString& line);
  // Values a second the speed control asks for; 0 for Step by hand.
  double Rate() const;

  QLabel* label() const { return label_; }
  QPushButton* stepButton() const { return step_; }
  QComboBox* speed() const { return speed_; }
  QPushButton* finishButton() const { return finish_; }
  QPushButton* stopButton() const { return stop_; }

 signals:
  // `values` more values: one for Step, as many as the speed gives meanwhile.
  void step(int values);
  void finish();
  void stop();

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void Tick();

  QLabel* label_;
  QPushButton* step_;
  QComboBox* speed_;
  QPushButton* finish_;
  QPushButton* stop_;
  QTimer timer_;
  QElapsedTimer sinceTick_;
  double owed_ = 0.0;  // values the speed has asked for and not yet drawn
};
