#include "platform/qt/qt_dialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <algorithm>

#include "platform/fields.h"
#include "platform/qt/message_box.h"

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

GroupFrame::GroupFrame(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

QRect GroupFrame::TitleRect() const {
  if (title().isEmpty()) return {};
  const QFontMetrics metrics(font());
  const int pad = metrics.averageCharWidth() / 2;
  return QRect(metrics.averageCharWidth() - pad, 0, metrics.horizontalAdvance(title()) + 2 * pad,
               metrics.height());
}

QRect GroupFrame::FrameRect() const {
  const int top = QFontMetrics(font()).height() / 2;
  return QRect(0, top, width(), height() - top);
}

// The frame at the template rectangle with its top line through the middle
// of the title, as the reference platform draws a group box; Qt's own puts
// the title above the frame and the frame lower, over the first controls.
void GroupFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // An etched line, shadow and light, as the reference platform draws it; a
  // style's own group frame makes room for a title above itself.
  const QRect frame = FrameRect();
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(frame.adjusted(0, 0, -2, -2));
  painter.setPen(palette().color(QPalette::Light));
  painter.drawRect(frame.adjusted(1, 1, -1, -1));
  const QRect title = TitleRect();
  if (title.isEmpty()) return;
  painter.fillRect(title, palette().window());
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  painter.drawText(title, Qt::AlignCenter | Qt::TextSingleLine, this->title());
}

QtDialog::QtDialog(DialogLogic& logic, QWidget* parent) : QtDialog(logic.Template(), &logic, parent) {}

QtDialog::QtDialog(const DialogTemplate& dialog, QWidget* parent) : QtDialog(dialog, nullptr, parent) {}

QtDialog::QtDialog(const DialogTemplate& t, DialogLogic* logic, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      template_(t),
      logic_(logic) {
  setWindowTitle(ToQt(t.caption));
  setFont(DialogFont(t));
  units_ = BaseUnitsOf(font());
  const QRect client = DialogUnitsToPixels(0, 0, t.width, t.height, units_);
  client_ = client.size();
  setFixedSize(client_);

  QButtonGroup* radioGroup = nullptr;
  QWidget* previous = nullptr;
  for (const ControlTemplate& c : t.controls) {
    QWidget* w = Build(c, radioGroup);
    w->setGeometry(DialogUnitsToPixels(c.x, c.y, c.width, c.height, units_));
    widgets_.push_back(w);
    if (c.id != kIdStatic) byId_[c.id] = w;
    // The Tab key visits the controls in template order; the focus policies
    // decide which of them take a stop.
    if (c.kind != ControlKind::Label && c.kind != ControlKind::GroupBox) {
      if (previous != nullptr) setTabOrder(previous, w);
      previous = w;
    }
  }
  for (QButtonGroup* group : findChildren<QButtonGroup*>()) {
    UpdateGroupStop(group);
    connect(group, &QButtonGroup::buttonToggled, this, [this, group] { UpdateGroupStop(group); });
  }
  // Group boxes are frames behind the controls they surround, as on the
  // reference platform, where they never take the mouse.
  for (QWidget* w : widgets_)
    if (qobject_cast<QGroupBox*>(w) != nullptr) w->lower();
  if (logic_ != nullptr) {
    DescribeFields();
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("note"));
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    note_->hide();
    for (QWidget* w : widgets_) {
      if (auto* edit = qobject_cast<QLineEdit*>(w))
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateNote(); });
    }
    for (QButtonGroup* group : findChildren<QButtonGroup*>())
      connect(group, &QButtonGroup::buttonToggled, this, [this] { UpdateNote(); });
  }
}

void QtDialog::DescribeFields() {
  for (const FieldRow* row : logic_->Fields()) {
    if (row->IsEdit()) {
      if (QWidget* w = Control(row->id)) {
        w->setAccessibleName(ToQt(row->AccessibleName()));
        w->setToolTip(ToQt(row->Tooltip()));
      }
      continue;
    }
    for (int id : row->choiceIds) {
      if (auto* button = qobject_cast<QAbstractButton*>(Control(id))) {
        button->setAccessibleName(ToQt(row->ButtonName(button->text().toStdString())));
        button->setToolTip(ToQt(row->Tooltip()));
      }
    }
  }
}

QWidget* QtDialog::FirstField() const {
  if (logic_ == nullptr) return nullptr;
  const std::vector<const FieldRow*> rows = logic_->Fields();
  const auto isField = [&rows](int id) {
    return std::any_of(rows.begin(), rows.end(), [id](const FieldRow* row) {
      return row->id == id ||
             std::find(row->choiceIds.begin(), row->choiceIds.end(), id) != row->choiceIds.end();
    });
  };
  for (std::size_t i = 0; i < template_.controls.size(); ++i) {
    if (template_.controls[i].id == kIdStatic || !isField(template_.controls[i].id)) continue;
    QWidget* w = widgets_[i];
    // A radio group is entered at the button that holds its stop.
    if (auto* radio = qobject_cast<QRadioButton*>(w); radio != nullptr && radio->group() != nullptr) {
      for (QAbstractButton* button : radio->group()->buttons())
        if (button->focusPolicy() & Qt::TabFocus) return button;
    }
    return w;
  }
  return nullptr;
}

// The note stands under the template's controls, and the dialog grows by its
// lines; without one the dialog keeps the template's size.
void QtDialog::UpdateNote() {
  if (note_ == nullptr || !initialized_) return;
  const QString text = ToQt(logic_->Note(*this));
  if (text == note_->text() && note_->isVisible() == !text.isEmpty()) return;
  note_->setText(text);
  if (QWidget* ok = Control(kIdOk)) ok->setAccessibleDescription(text);
  if (text.isEmpty()) {
    note_->hide();
    setFixedSize(client_);
    return;
  }
  const int margin = std::max(units_.x * 7 / 4, 4);
  const int width = client_.width() - 2 * margin;
  const int height = note_->heightForWidth(width);
  note_->setGeometry(margin, client_.height(), width, height);
  note_->show();
  setFixedSize(client_.width(), client_.height() + height + margin);
}

// A radio group is one stop of the Tab key, held by its checked button (the
// first when none is checked); the arrow keys move within the group.
void QtDialog::UpdateGroupStop(QButtonGroup* group) {
  const QList<QAbstractButton*> buttons = group->buttons();
  QAbstractButton* stop = group->checkedButton();
  if (stop == nullptr && !buttons.isEmpty()) stop = buttons.front();
  for (QAbstractButton* button : buttons)
    button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool QtDialog::eventFilter(QObject* watched, QEvent* event) {
  auto* radio = qobject_cast<QRadioButton*>(watched);
  if (radio == nullptr || event->type() != QEvent::KeyPress || radio->group() == nullptr)
    return QDialog::eventFilter(watched, event);
  int step = 0;
  switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      step = -1;
      break;
    case Qt::Key_Right:
    case Qt::Key_Down:
      step = 1;
      break;
    default:
      return QDialog::eventFilter(watched, event);
  }
  // Template order, round the ends, as the dialog convention moves.
  const QList<QAbstractButton*> buttons = radio->group()->buttons();
  const qsizetype n = buttons.size();
  const qsizetype next = (buttons.indexOf(radio) + step + n) % n;
  QAbstractButton* target = buttons.at(next);
  target->setChecked(true);
  target->setFocus(Qt::TabFocusReason);
  return true;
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
      // The user's changes only; the logic's own writes are no entry.
      connect(edit, &QLineEdit::textEdited, this, [this, id] {
        if (initialized_ && logic_ != nullptr) logic_->OnEditTyped(id);
      });
      // Leaving the field or Enter completes the entry. The handler runs from
      // the event loop, not inside the focus change, since it may show a
      // message box and move the focus itself.
      connect(edit, &QLineEdit::editingFinished, this, [this, id] {
        QMetaObject::invokeMethod(
            this,
            [this, id] {
              if (logic_ != nullptr) logic_->OnEntryComplete(id, *this);
            },
            Qt::QueuedConnection);
      });
      return edit;
    }
    case ControlKind::AutoRadio: {
      auto* radio = new QRadioButton(text, this);
      radio->installEventFilter(this);
      // The reference platform's narrow gap between button and text: with a
      // toolkit's wider one, a text that the template fitted would run over
      // the frame of its group.
      radio->setStyleSheet(QStringLiteral("QRadioButton { spacing: %1px; }").arg(std::max(units_.x / 2, 2)));
      if ((c.flags & kGroup) || radioGroup == nullptr) {
        radioGroup = new QButtonGroup(this);
        radioGroup->setExclusive(true);
      }
      radioGroup->addButton(radio);
      return radio;
    }
    case ControlKind::GroupBox: {
      auto* box = new GroupFrame(text, this);
      box->setFocusPolicy(Qt::NoFocus);
      box->setAttribute(Qt::WA_TransparentForMouseEvents);
      return box;
    }
    case ControlKind::Label:
      break;
  }
  auto* label = new QLabel(text, this);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // A static text of several lines breaks at words, as the reference
  // platform's do; one of a single line keeps its line.
  const int lines = DialogUnitsToPixels(0, 0, 0, c.height, units_).height() / QFontMetrics(font()).height();
  label->setWordWrap(lines >= 2);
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
  ShowMessageBox(this, QMessageBox::Warning, QGuiApplication::applicationDisplayName(), ToQt(text));
}

void QtDialog::FocusAndSelectAll(int id) {
  QWidget* w = Control(id);
  if (w == nullptr) return;
  w->setFocus(Qt::OtherFocusReason);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->selectAll();
}

void QtDialog::showEvent(QShowEvent* event) {
  if (!initialized_ && !event->spontaneous()) {
    if (logic_ != nullptr) logic_->OnInitDialog(*this);
    initialized_ = true;
    UpdateNote();
    // The first field has the focus when the dialog opens, so that typing
    // starts there; a dialog without fields gives it to its first tab stop.
    if (QWidget* first = FirstField()) {
      first->setFocus(Qt::TabFocusReason);
      if (auto* edit = qobject_cast<QLineEdit*>(first)) edit->selectAll();
    } else {
      const std::vector<ControlTemplate>& controls = template_.controls;
      for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].flags & kTabStop) {
          widgets_[i]->setFocus(Qt::TabFocusReason);
          break;
        }
      }
    }
  }
  QDialog::showEvent(event);
}

void QtDialog::Ok() {
  if (logic_ == nullptr || logic_->OnOK(*this)) accept();
}

bool RunQtDialog(DialogLogic& logic, QWidget* parent) {
  QtDialog dialog(logic, parent);
  return dialog.exec() == QDialog::Accepted;
}
