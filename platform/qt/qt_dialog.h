// A QDialog built from a dialog template, with its logic attached: the window
// opens with OnInitDialog, the user's typing reaches the logic as typed text
// and then as a completed entry (the field left, or Enter), OK closes only
// when the logic's OnOK succeeds. Radio groups take one stop of the Tab key
// and move with the arrow keys; group boxes are drawn as the reference
// platform draws them.
#pragma once

#include <QDialog>
#include <QFont>
#include <QGroupBox>
#include <QRect>
#include <map>
#include <vector>

#include "platform/dialog.h"

class QButtonGroup;
class QLabel;
class QShowEvent;

// Pixels per dialog unit, times 4 across and times 8 down: the average width
// of the font's letters A-Z a-z and its character height.
struct DialogBaseUnits {
  int x = 0;
  int y = 0;
};

// The template's font; "MS Shell Dlg" becomes a sans font of the same metrics
// class (Liberation Sans, else Arial or any sans-serif).
QFont DialogFont(const DialogTemplate& dialog);
DialogBaseUnits BaseUnitsOf(const QFont& font);
// A rectangle in dialog units to pixels, rounded to the nearest pixel.
QRect DialogUnitsToPixels(int x, int y, int width, int height, DialogBaseUnits units);

// A group box drawn as the reference platform draws one: the frame fills the
// template rectangle and the title interrupts its top line.
class GroupFrame : public QGroupBox {
  Q_OBJECT

 public:
  GroupFrame(const QString& title, QWidget* parent);
  // In the widget's coordinates: the title's box, and the rectangle whose
  // edges are the frame's lines.
  QRect TitleRect() const;
  QRect FrameRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class QtDialog : public QDialog, public Controls {
  Q_OBJECT

 public:
  explicit QtDialog(DialogLogic& logic, QWidget* parent = nullptr);
  // A dialog of texts and buttons that exchanges nothing (an About box):
  // OK closes it.
  explicit QtDialog(const DialogTemplate& dialog, QWidget* parent = nullptr);

  DialogBaseUnits BaseUnits() const { return units_; }
  // The widget of a control id; nullptr when the template has none.
  QWidget* Control(int id) const;
  // Every control's widget, in template order.
  const std::vector<QWidget*>& Widgets() const { return widgets_; }
  // The line under the template's controls that shows the logic's note on
  // the values in the fields; hidden while there is none.
  QLabel* NoteLabel() const { return note_; }

  std::string Text(int id) const override;
  void SetText(int id, const std::string& text) override;
  bool Checked(int id) const override;
  void SetChecked(int id, bool checked) override;
  void ShowWarning(const std::string& text) override;
  void FocusAndSelectAll(int id) override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* Build(const ControlTemplate& control, QButtonGroup*& radioGroup);
  void UpdateGroupStop(QButtonGroup* group);
  void Ok();
  // Names and tooltips of the fields from the logic's rows.
  void DescribeFields();
  // The control of the first field in template order (a radio group's
  // stop), or nullptr when the logic has no fields.
  QWidget* FirstField() const;
  void UpdateNote();

  QtDialog(const DialogTemplate& dialog, DialogLogic* logic, QWidget* parent);

  const DialogTemplate& template_;
  DialogLogic* logic_;  // null: nothing to exchange
  DialogBaseUnits units_;
  std::vector<QWidget*> widgets_;
  std::map<int, QWidget*> byId_;
  QSize client_;            // the template's size in pixels
  QLabel* note_ = nullptr;  // only with a logic
  bool initialized_ = false;
};

// Runs the dialog modally; true when it closed with OK.
bool RunQtDialog(DialogLogic& logic, QWidget* parent);
