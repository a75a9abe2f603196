#include "platform/qt/qt_dialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c) {
  const long long product = static_cast<long long>(a) * b;
  const long long half = c / 2;
  return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

QString ToQt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

QFont DialogFont(const DialogTemplate& dialog) {
  QFont font;
  if (dialog.fontFace == "MS Shell Dlg" || dialog.fontFace == "MS Shell Dlg 2") {
    font.setFamilies({"Liberation Sans", "Arial", "Helvetica"});
  } else {
    font.setFamilies({ToQt(dialog.fontFace)});
  }
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(dialog.fontPoints);
  return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  return {(letters + 26) / 52, metrics.height()};
}

QRect DialogUnitsToPixels(int x, int y, int width, int height, DialogBaseUnits units) {
  return QRect(MulDiv(x, units.x, 4), MulDiv(y, units.y, 8), MulDiv(width, units.x, 4),
               MulDiv(height, units.y, 8));
}

QtDialog::QtDialog(DialogLogic& logic, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      logic_(logic) {
  const DialogTemplate& t = logic.Template();
  setWindowTitle(ToQt(t.caption));
  setFont(DialogFont(t));
  units_ = BaseUnitsOf(font());
  const QRect client = DialogUnitsToPixels(0, 0, t.width, t.height, units_);
  setFixedSize(client.size());

  QButtonGroup* radioGroup = nullptr;
  QWidget* previousStop = nullptr;
  for (const ControlTemplate& c : t.controls) {
    QWidget* w = Build(c, radioGroup);
    w->setGeometry(DialogUnitsToPixels(c.x, c.y, c.width, c.height, units_));
    widgets_.push_back(w);
    if (c.id != kIdStatic) byId_[c.id] = w;
    if (c.flags & kTabStop) {
      if (previousStop != nullptr) setTabOrder(previousStop, w);
      previousStop = w;
    }
  }
  // Group boxes are frames behind the controls they surround, as on the
  // reference platform, where they never take the mouse.
  for (QWidget* w : widgets_)
    if (qobject_cast<QGroupBox*>(w) != nullptr) w->lower();
}

QWidget* QtDialog::Build(const ControlTemplate& c, QButtonGroup*& radioGroup) {
  const QString text = ToQt(c.text);
  const Qt::FocusPolicy keyboard = (c.flags & kTabStop) ? Qt::StrongFocus : Qt::ClickFocus;
  if (c.kind != ControlKind::AutoRadio && (c.flags & kGroup)) radioGroup = nullptr;
  switch (c.kind) {
    case ControlKind::DefaultButton:
    case ControlKind::Button: {
      auto* button = new QPushButton(text, this);
      button->setDefault(c.kind == ControlKind::DefaultButton);
      button->setFocusPolicy(keyboard);
      const int id = c.id;
      connect(button, &QPushButton::clicked, this, [this, id] {
        if (id == kIdOk) Ok();
        if (id == kIdCancel) reject();
      });
      return button;
    }
    case ControlKind::Edit: {
      auto* edit = new QLineEdit(text, this);
      edit->setFrame((c.flags & kBorder) != 0);
      edit->setFocusPolicy(keyboard);
      const int id = c.id;
      // Every change, the logic's own write-back included: the logic tells them apart.
      connect(edit, &QLineEdit::textChanged, this, [this, id] {
        if (initialized_) logic_.OnEditChange(id, *this);
      });
      return edit;
    }
    case ControlKind::AutoRadio: {
      auto* radio = new QRadioButton(text, this);
      radio->setFocusPolicy(keyboard);
      if ((c.flags & kGroup) || radioGroup == nullptr) {
        radioGroup = new QButtonGroup(this);
        radioGroup->setExclusive(true);
      }
      radioGroup->addButton(radio);
      return radio;
    }
    case ControlKind::GroupBox: {
      auto* box = new QGroupBox(text, this);
      box->setFocusPolicy(Qt::NoFocus);
      box->setAttribute(Qt::WA_TransparentForMouseEvents);
      return box;
    }
    case ControlKind::Label:
      break;
  }
  auto* label = new QLabel(text, this);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

QWidget* QtDialog::Control(int id) const {
  const auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

std::string QtDialog::Text(int id) const {
  QWidget* w = Control(id);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().toStdString();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text().toStdString();
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdString();
  if (auto* box = qobject_cast<QGroupBox*>(w)) return box->title().toStdString();
  return {};
}

void QtDialog::SetText(int id, const std::string& text) {
  QWidget* w = Control(id);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    // A field selected after a failure (emptied, or with its whole text
    // selected) stays selected when its value comes back.
    const bool wholeSelected =
        edit->selectedText() == edit->text() && (edit->hasSelectedText() || edit == focusWidget());
    edit->setText(ToQt(text));
    if (wholeSelected) edit->selectAll();
  }
  if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setText(ToQt(text));
  if (auto* label = qobject_cast<QLabel*>(w)) label->setText(ToQt(text));
  if (auto* box = qobject_cast<QGroupBox*>(w)) box->setTitle(ToQt(text));
}

bool QtDialog::Checked(int id) const {
  auto* button = qobject_cast<QAbstractButton*>(Control(id));
  return button != nullptr && button->isChecked();
}

void QtDialog::SetChecked(int id, bool checked) {
  auto* button = qobject_cast<QAbstractButton*>(Control(id));
  if (button == nullptr || button->isChecked() == checked) return;
  // An exclusive group refuses to clear its checked button; the exchange
  // clears it when no index matches.
  QButtonGroup* group = button->group();
  if (!checked && group != nullptr) group->setExclusive(false);
  button->setChecked(checked);
  if (!checked && group != nullptr) group->setExclusive(true);
}

void QtDialog::ShowWarning(const std::string& text) {
  QMessageBox::warning(this, QGuiApplication::applicationDisplayName(), ToQt(text));
}

void QtDialog::FocusAndSelectAll(int id) {
  QWidget* w = Control(id);
  if (w == nullptr) return;
  w->setFocus(Qt::OtherFocusReason);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->selectAll();
}

void QtDialog::showEvent(QShowEvent* event) {
  if (!initialized_ && !event->spontaneous()) {
    logic_.OnInitDialog(*this);
    initialized_ = true;
    // The first tab stop has the focus when the dialog opens.
    const std::vector<ControlTemplate>& controls = logic_.Template().controls;
    for (std::size_t i = 0; i < controls.size(); ++i) {
      if (controls[i].flags & kTabStop) {
        widgets_[i]->setFocus(Qt::TabFocusReason);
        break;
      }
    }
  }
  QDialog::showEvent(event);
}

void QtDialog::Ok() {
  if (logic_.OnOK(*this)) accept();
}

bool RunQtDialog(DialogLogic& logic, QWidget* parent) {
  QtDialog dialog(logic, parent);
  return dialog.exec() == QDialog::Accepted;
}
