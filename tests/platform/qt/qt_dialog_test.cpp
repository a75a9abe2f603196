/*
 * Opens the program's dialogs as real Qt windows, drives them with synthetic keys and clicks, and
 * checks layout, tab order, messages, focus and stored values. A global environment creates the
 * one QApplication before the first test. Most tests build a DialogLogic, put a QtDialog on top of
 * it and read the results back from either; the logic is declared first because the dialog works
 * on it by reference. A warning box blocks its caller, so a MessageBoxCloser has to be alive
 * before a step that may open one.
 */
#include "platform/qt/qt_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFontInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "geometric/ui/dialogs.h"
#include "platform/fields.h"
#include "power/ui/dialog_settings.h"

namespace {

// One application for the whole run, gone before the process exits (Qt's
// own globals must outlive it).
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Qt reads the platform name while QApplication is constructed, so it is set before that. A
    // value already in the environment wins, which lets the tests run on a real display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QApplication>(argc_, argv_);
    QApplication::setApplicationName("Dunmere");
  }
  void TearDown() override { app_.reset(); }

 private:
  // QApplication keeps references to argc and argv, so they are members and stand before app_:
  // they are ready when it is built and outlive it.
  int argc_ = 1;
  char name_[16] = "qt_dialog_test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

// The initialiser runs before main, so the environment is registered before the tests start.
// GoogleTest takes ownership and deletes it.
[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon;
};

// Closes every message box that opens while it lives and records it.
class MessageBoxCloser {
 public:
  // A message box runs its own event loop while its caller waits, and the timer fires inside that
  // loop. This is how a box gets closed although the test itself is blocked in the call that
  // opened it.
  MessageBoxCloser() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        seen.push_back({box->windowTitle(), box->text(), box->icon()});
        // The default button is clicked as Enter would do; a box without one is rejected, so it
        // cannot stay open either way.
        box->defaultButton() != nullptr ? box->defaultButton()->click() : box->reject();
      }
    });
    timer_.start(5);
  }
  QStringList Texts() const {
    QStringList texts;
    for (const SeenBox& b : seen) texts << b.text;
    return texts;
  }
  std::vector<SeenBox> seen;

 private:
  QTimer timer_;
};

// The events go straight to w and are handled before this returns, whether or not the window is
// active.
void Key(QWidget* w, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
}

// Select the whole text of an edit, type over it one key at a time and leave
// it with Tab; the change handler has run when this returns.
void TypeOver(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  // With no characters to type over the selection, Backspace has to remove it.
  if (text.isEmpty()) Key(edit, Qt::Key_Backspace);
  // Qt's key codes for letters are those of the capitals, while the text keeps the character as
  // typed.
  for (QChar ch : text) Key(edit, ch.toUpper().unicode(), QString(ch));
  Key(edit, Qt::Key_Tab);
  // Delivers what the focus change has queued; without it the change handler could still be
  // waiting when the caller looks at the fields.
  QApplication::processEvents();
}

// Null when the control is missing or is not an edit.
QLineEdit* EditOf(const QtDialog& d, int id) { return qobject_cast<QLineEdit*>(d.Control(id)); }

// Saves a picture of the widget, but just when SIM_ARTIFACTS names a folder, which is created if
// need be. An ordinary run writes nothing.
void SaveArtifact(QWidget& w, const QString& name) {
  const QByteArray dir = qgetenv("SIM_ARTIFACTS");
  if (dir.isEmpty()) return;
  QDir().mkpath(QString::fromLocal8Bit(dir));
  w.grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

struct Named {
  const char* name;
  // Makes a new logic on each call, since a dialog changes the members of the one it works on and
  // tests must not see each other's values.
  std::function<std::unique_ptr<DialogLogic>()> make;
};

// The order is part of the contract: other tests fetch the time dialog as AllDialogs()[4], and one
// of them casts the result to CDialtime. A new dialog belongs at the end.
std::vector<Named> AllDialogs() {
  return {{"settings",
           [] {
             auto d = std::make_unique<DialogSettings>();
             d->m_sampleSize = 100;
             d->m_pvCycles = 1000;
             d->m_nEmp = d->m_nTh = 5;
             d->m_intervals = 10;
             d->m_pvIntervals = 50;
             d->m_speedCount = 1000000;
             d->m_alpha = 0.2;
             d->m_speedStep = 2;
             return std::unique_ptr<DialogLogic>(std::move(d));
           }},
          {"generate_sample", [] { return std::unique_ptr<DialogLogic>(std::make_unique<CDialparam>()); }},
          {"p_levels", [] { return std::unique_ptr<DialogLogic>(std::make_unique<CDialplev>()); }},
          {"power", [] { return std::unique_ptr<DialogLogic>(std::make_unique<CDialpower>()); }},
          {"time", [] {
             auto d = std::make_unique<CDialtime>();
             d->m_size = 100000;
             d->m_pFrom = 0.01;
             d->m_pTo = 0.2;
             return std::unique_ptr<DialogLogic>(std::move(d));
           }}};
}

class QtDialogTest : public ::testing::Test {};

}  // namespace

TEST_F(QtDialogTest, DialogFontIsASansFontWithWindowsLikeBaseUnits) {
  const QFont font = DialogFont(DialogSettings::Resource());
  EXPECT_EQ(font.pointSize(), 8);
  const QFontInfo info(font);
  // The numbers below hold for the metrics of this font, so with a substitute the test is skipped
  // rather than failed.
  if (info.family() != "Liberation Sans")
    GTEST_SKIP() << "Liberation Sans not installed: " << info.family().toStdString();
  const DialogBaseUnits units = BaseUnitsOf(font);
  // At 96 dpi: 333 pixels for the 52 letters, 12 pixels high.
  EXPECT_EQ(units.x, 6);
  EXPECT_EQ(units.y, 12);
  // Horizontal units are quarters of units.x and vertical ones eighths of units.y, rounded to the
  // nearest pixel: (305 * 6 + 2) / 4 = 458, (13 * 12 + 4) / 8 = 20, (50 * 6 + 2) / 4 = 75 and (14
  // * 12 + 4) / 8 = 21.
  EXPECT_EQ(DialogUnitsToPixels(305, 13, 50, 14, units), QRect(458, 20, 75, 21));
}

TEST_F(QtDialogTest, GeometryFollowsTheTemplateInDialogUnits) {
  for (const Named& n : AllDialogs()) {
    SCOPED_TRACE(n.name);
    auto logic = n.make();
    QtDialog d(*logic);
    const DialogTemplate& t = logic->Template();
    const DialogBaseUnits u = d.BaseUnits();
    ASSERT_GT(u.x, 0);
    ASSERT_GT(u.y, 0);
    EXPECT_EQ(d.windowTitle().toStdString(), t.caption);
    EXPECT_EQ(d.size(), QSize((t.width * u.x + 2) / 4, (t.height * u.y + 4) / 8));
    // Equal limits mean that the user cannot resize the dialog.
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
    // The loop below pairs widgets and template entries by index, so it must not start with lists
    // of different length.
    ASSERT_EQ(d.Widgets().size(), t.controls.size());
    for (std::size_t i = 0; i < t.controls.size(); ++i) {
      const ControlTemplate& c = t.controls[i];
      const QRect expected((c.x * u.x + 2) / 4, (c.y * u.y + 4) / 8, (c.width * u.x + 2) / 4,
                           (c.height * u.y + 4) / 8);
      EXPECT_EQ(d.Widgets()[i]->geometry(), expected) << "control " << i << " id " << c.id;
      // A geometry is relative to the parent. Controls drawn inside a group box are therefore
      // children of the dialog too, not of the box; otherwise the template's coordinates would be
      // shifted.
      EXPECT_EQ(d.Widgets()[i]->parentWidget(), &d);
    }
    d.show();
    QApplication::processEvents();
    SaveArtifact(d, QString("dialog_") + n.name);
  }
}

TEST_F(QtDialogTest, KindsTabOrderAndDefaultButton) {
  for (const Named& n : AllDialogs()) {
    SCOPED_TRACE(n.name);
    auto logic = n.make();
    QtDialog d(*logic);
    const DialogTemplate& t = logic->Template();
    // The tab stops the template asks for, in its order, gathered while each widget's kind is
    // checked. They are compared with Qt's real focus chain at the end.
    std::vector<QWidget*> stops;
    for (std::size_t i = 0; i < t.controls.size(); ++i) {
      const ControlTemplate& c = t.controls[i];
      QWidget* w = d.Widgets()[i];
      switch (c.kind) {
        case ControlKind::DefaultButton:
        case ControlKind::Button: {
          auto* b = qobject_cast<QPushButton*>(w);
          ASSERT_NE(b, nullptr);
          EXPECT_EQ(b->isDefault(), c.kind == ControlKind::DefaultButton);
          EXPECT_EQ(b->text().toStdString(), c.text);
          break;
        }
        case ControlKind::Edit: {
          auto* e = qobject_cast<QLineEdit*>(w);
          ASSERT_NE(e, nullptr);
          EXPECT_TRUE(e->hasFrame());
          break;
        }
        case ControlKind::AutoRadio: {
          auto* radio = qobject_cast<QRadioButton*>(w);
          ASSERT_NE(radio, nullptr);
          // The group's one stop is its checked button, the first when none is.
          QAbstractButton* checked = radio->group()->checkedButton();
          // With no button checked, the first of the group takes the stop, so the keyboard can
          // still reach the group.
          const bool stop =
              checked != nullptr ? radio == checked : radio == radio->group()->buttons().front();
          EXPECT_EQ((w->focusPolicy() & Qt::TabFocus) != 0, stop) << c.id;
          if (stop) stops.push_back(w);
          break;
        }
        case ControlKind::GroupBox:
          ASSERT_NE(qobject_cast<QGroupBox*>(w), nullptr);
          EXPECT_EQ(w->focusPolicy(), Qt::NoFocus);
          break;
        case ControlKind::Label:
          EXPECT_EQ(w->focusPolicy(), Qt::NoFocus);
          break;
      }
      // Radio buttons were dealt with above by their group's rule. One that holds the stop and
      // also carried this flag would be listed twice, and the comparison below would fail.
      if (c.flags & kTabStop) stops.push_back(w);
    }
    EXPECT_EQ(stops.front(), d.Control(kIdOk));
    // The Tab chain of the window, from OK round to OK, visits the tab stops
    // and the radio groups in template order, and nothing else.
    std::vector<QWidget*> chain;
    QWidget* w = stops.front();
    // The focus chain is a ring through all widgets of the window, labels and frames among them,
    // hence the filter on the focus policy. The test comes after the step because the walk starts
    // on the very widget that ends it.
    do {
      if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled()) chain.push_back(w);
      w = w->nextInFocusChain();
    } while (w != stops.front());
    EXPECT_EQ(chain, stops);
  }
}

TEST_F(QtDialogTest, TabKeyWalksTheTabStopsAndTheCheckedRadio) {
  CDialplev logic;
  logic.m_method = 1;
  QtDialog d(logic);
  d.show();
  d.activateWindow();
  QApplication::processEvents();
  // QApplication::focusWidget() is null while no window of the application is active, so the
  // checks below would mean nothing there.
  if (QApplication::activeWindow() != &d) GTEST_SKIP() << "the platform does not activate windows";
  // The first field, the method group, opens with the focus at its checked button.
  ASSERT_EQ(QApplication::focusWidget(), d.Control(kRadioExponential));
  // Seven Tabs go once round and end at the starting button. The unchecked radio buttons of the
  // group are passed over.
  const int expected[] = {kEditParameter, kEditSize, kEditSecond,      kEditRepeats,
                          kIdOk,          kIdCancel, kRadioExponential};
  for (int id : expected) {
    Key(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), d.Control(id)) << id;
  }
}

TEST_F(QtDialogTest, RadioGroupsFollowTheGroupFlag) {
  DialogSettings logic;
  QtDialog d(logic);
  d.show();
  QApplication::processEvents();
  auto* perMax = qobject_cast<QRadioButton*>(d.Control(DialogSettings::kPerMax));
  auto* perInverse = qobject_cast<QRadioButton*>(d.Control(DialogSettings::kPerInverse));
  auto* equalWidth = qobject_cast<QRadioButton*>(d.Control(DialogSettings::kEqualWidth));
  auto* quantile = qobject_cast<QRadioButton*>(d.Control(DialogSettings::kQuantile));
  EXPECT_TRUE(perMax->isChecked());
  EXPECT_TRUE(equalWidth->isChecked());
  EXPECT_EQ(perMax->group(), perInverse->group());
  EXPECT_EQ(equalWidth->group(), quantile->group());
  EXPECT_NE(perMax->group(), equalWidth->group());
  perInverse->click();
  quantile->click();
  EXPECT_FALSE(perMax->isChecked());
  EXPECT_FALSE(equalWidth->isChecked());
  // Arrow keys move the choice within a group, in template order and round
  // its ends, and leave the other group alone.
  d.activateWindow();
  QApplication::processEvents();
  // Puts the group back to its first button, as the clicks above left perInverse checked.
  perMax->click();
  perMax->setFocus(Qt::MouseFocusReason);
  // With two buttons, each move but the first goes round an end: Down from the last reaches the
  // first, Left from the first reaches the last, and Right returns.
  const std::pair<int, QRadioButton*> moves[] = {{Qt::Key_Down, perInverse},
                                                 {Qt::Key_Down, perMax},
                                                 {Qt::Key_Left, perInverse},
                                                 {Qt::Key_Right, perMax}};
  for (const auto& [key, to] : moves) {
    // The key goes to the widget that holds the focus now, so each row starts where the row before
    // it ended.
    Key(d.focusWidget(), key);
    EXPECT_EQ(d.focusWidget(), to) << key;
    EXPECT_TRUE(to->isChecked()) << key;
    EXPECT_TRUE(to->focusPolicy() & Qt::TabFocus) << "the checked button holds the group's stop";
  }
  EXPECT_TRUE(quantile->isChecked());
  // The exchange clears a whole group when the index matches no button.
  d.SetChecked(DialogSettings::kQuantile, false);
  EXPECT_FALSE(quantile->isChecked());
  EXPECT_FALSE(equalWidth->isChecked());
}

// Names a widget in a failure message: the text of a button or label, and the Qt class name for
// anything else, such as an edit.
std::string Text(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdString();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
  return w->metaObject()->className();
}

// What a control paints: a radio button its indicator and its text, as far
// as they reach within its rectangle; any other control its whole rectangle.
QRect Painted(QWidget* w) {
  QRect r = w->geometry();
  if (auto* radio = qobject_cast<QRadioButton*>(w)) {
    QStyleOptionButton option;
    option.initFrom(radio);
    option.text = radio->text();
    // The left edge of the contents is where the style starts the text, so it covers the indicator
    // and the gap after it.
    const int text = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio).left();
    // The text may be wider than the control, which clips it, so the smaller width counts. The
    // blank part right of a short text is left out: a frame line may run there.
    r.setWidth(std::min(r.width(), text + radio->fontMetrics().horizontalAdvance(radio->text())));
  }
  return r;
}

// The lines of a group's frame, one pixel wide, and its title, in dialog
// coordinates: none of them may run through what a control paints.
std::vector<std::pair<std::string, QRect>> FrameParts(const GroupFrame& g) {
  // The frame and title rectangles are in the group's own coordinates and need its position added.
  // QRect's right and bottom are the last pixels inside, so the one-pixel lines lie on the frame
  // and not beside it.
  const QRect f = g.FrameRect().translated(g.pos());
  return {{"title", g.TitleRect().translated(g.pos())},
          {"top line", QRect(f.left(), f.top(), f.width(), 1)},
          {"bottom line", QRect(f.left(), f.bottom(), f.width(), 1)},
          {"left line", QRect(f.left(), f.top(), 1, f.height())},
          {"right line", QRect(f.right(), f.top(), 1, f.height())}};
}

TEST_F(QtDialogTest, GroupFramesAndTitlesCoverNoControl) {
  for (const Named& n : AllDialogs()) {
    auto logic = n.make();
    QtDialog d(*logic);
    d.show();
    QApplication::processEvents();
    const QImage image = d.grab().toImage();
    const QRgb background = d.palette().color(QPalette::Window).rgb();
    int frames = 0, groups = 0;
    for (const ControlTemplate& c : logic->Template().controls) groups += c.kind == ControlKind::GroupBox;
    for (QWidget* w : d.Widgets()) {
      auto* g = qobject_cast<GroupFrame*>(w);
      if (g == nullptr) continue;
      ++frames;
      // The top line is drawn where the frame says, right of the title.
      const QPoint onTop = g->pos() + QPoint(g->TitleRect().right() + 4, g->FrameRect().top());
      EXPECT_NE(image.pixel(onTop), background) << n.name << " " << g->title().toStdString();
      EXPECT_GE(g->TitleRect().width(), g->fontMetrics().horizontalAdvance(g->title())) << "the whole title";
      for (const auto& [part, rect] : FrameParts(*g)) {
        for (QWidget* c : d.Widgets()) {
          // Frames are checked against the other controls and not against one another.
          if (qobject_cast<GroupFrame*>(c) != nullptr) continue;
          EXPECT_FALSE(rect.intersects(Painted(c)))
              << n.name << ": the " << part << " of \"" << g->title().toStdString() << "\" runs through \""
              << Text(c) << "\"";
        }
      }
    }
    // The cast above skips a group box that is not a GroupFrame, so without this count such a box
    // would go unnoticed.
    EXPECT_EQ(frames, groups) << n.name << ": every group box drawn as a frame";
  }
}

TEST_F(QtDialogTest, GroupBoxesLeaveTheMouseToTheControlsInside) {
  DialogSettings logic;
  QtDialog d(logic);
  for (int id : {DialogSettings::kSampleSize, DialogSettings::kAlpha, DialogSettings::kPerMax}) {
    QWidget* w = d.Control(id);
    // childAt returns the topmost child at a point, so a group frame that caught the mouse would
    // be found here in place of the control it surrounds.
    QWidget* hit = d.childAt(w->geometry().center());
    EXPECT_TRUE(hit == w || w->isAncestorOf(hit)) << id;
  }
}

TEST_F(QtDialogTest, OpeningShowsTheValuesAndFocusesTheFirstField) {
  DialogSettings logic;
  logic.m_sampleSize = 100;
  logic.m_alpha = 0.2;
  logic.m_method = 1;
  QtDialog d(logic);
  // Created before show(), so a box that opening should not bring up would be closed and recorded
  // instead of blocking the test.
  MessageBoxCloser closer;
  d.show();
  QApplication::processEvents();
  EXPECT_EQ(EditOf(d, DialogSettings::kSampleSize)->text(), "100");
  EXPECT_EQ(EditOf(d, DialogSettings::kAlpha)->text(), "0.2");
  EXPECT_TRUE(d.Checked(DialogSettings::kPerInverse));
  EXPECT_EQ(d.focusWidget(), d.Control(DialogSettings::kSampleSize));
  EXPECT_EQ(EditOf(d, DialogSettings::kSampleSize)->selectedText(), "100") << "typing replaces the value";
  EXPECT_TRUE(closer.seen.empty());
}

// Typed, then left with Tab: the handler runs; without a message the focus
// is where Tab took it.
TEST_F(QtDialogTest, LeavingAFieldRunsTheChangeHandler) {
  // One field typed into and left: the messages expected, the control that has the focus
  // afterwards and the text the field then shows. The same 0 becomes 0.0001 in one dialog and
  // 1e-05 in another, without a message. After a message the focus need not be at the edited
  // field: a p of 2 in P-levels ends at the repeats.
  struct Row {
    const char* name;
    std::function<std::unique_ptr<DialogLogic>()> make;
    int id;
    QString typed;
    QStringList messages;
    int focus;
    QString shown;
  } rows[] = {
      {"Generate sample p 0",
       [] { return std::unique_ptr<DialogLogic>(std::make_unique<CDialparam>()); },
       kEditParameter,
       "0",
       {},
       kEditSize,
       "0.0001"},
      {"P-levels p 0",
       [] { return std::unique_ptr<DialogLogic>(std::make_unique<CDialplev>()); },
       kEditParameter,
       "0",
       {},
       kEditSize,
       "1e-05"},
      {"P-levels p 2",
       [] { return std::unique_ptr<DialogLogic>(std::make_unique<CDialplev>()); },
       kEditParameter,
       "2",
       {"Please enter a number between 0 and 1."},
       kEditRepeats,
       "1"},
      {"Power size emptied",
       [] { return std::unique_ptr<DialogLogic>(std::make_unique<CDialpower>()); },
       kEditSize,
       "",
       {"Please enter an integer."},
       kEditSize,
       "100"},
      {"Time b 1", AllDialogs()[4].make, kEditSecond, "1", {}, kIdOk, "0.99"},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto logic = row.make();
    QtDialog d(*logic);
    d.show();
    QApplication::processEvents();
    // Starts after the dialog is open, so the messages it records come from the typing alone.
    MessageBoxCloser closer;
    TypeOver(EditOf(d, row.id), row.typed);
    EXPECT_EQ(closer.Texts(), row.messages);
    for (const SeenBox& box : closer.seen) {
      EXPECT_EQ(box.title, "Dunmere");
      EXPECT_EQ(box.icon, QMessageBox::Warning);
    }
    EXPECT_EQ(EditOf(d, row.id)->text(), row.shown);
    EXPECT_EQ(d.focusWidget(), d.Control(row.focus));
    if (!row.messages.isEmpty()) {
      auto* focused = EditOf(d, row.focus);
      // After a message the focused field is fully selected, so the next key replaces its text.
      EXPECT_EQ(focused->selectedText(), focused->text());
    }
  }
}

TEST_F(QtDialogTest, OkClosesOnlyWhenEveryValuePasses) {
  auto logic = AllDialogs()[4].make();  // Time
  QtDialog d(*logic);
  d.show();
  QApplication::processEvents();
  MessageBoxCloser closer;
  TypeOver(EditOf(d, kEditSize), "200000");
  EXPECT_EQ(closer.Texts(), QStringList{"Please enter an integer between 0 and 100000."});
  auto* ok = qobject_cast<QPushButton*>(d.Control(kIdOk));
  // Leaving the field gave the first message but left the 200000 in place; OK reads the field
  // again and refuses it with a second one.
  ok->click();
  EXPECT_EQ(closer.Texts().size(), 2);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.focusWidget(), d.Control(kEditSize));
  TypeOver(EditOf(d, kEditSize), "5000");
  ok->click();
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(static_cast<CDialtime&>(*logic).m_size, 5000);
  // Still the two boxes from before: neither leaving the field with 5000 nor the accepting OK
  // added one.
  EXPECT_EQ(closer.seen.size(), 2u);
}

TEST_F(QtDialogTest, RunQtDialogReturnsTheOutcome) {
  enum class End { Ok, Cancel, Close, Escape };
  const std::pair<End, bool> rows[] = {
      {End::Ok, true}, {End::Cancel, false}, {End::Close, false}, {End::Escape, false}};
  for (const auto& [end, expected] : rows) {
    SCOPED_TRACE(static_cast<int>(end));
    DialogSettings logic;
    // The fields start with values that OK accepts, so the 9 entered below is the one cause of the
    // single message expected at the end.
    logic.m_sampleSize = 100;
    logic.m_pvCycles = 1000;
    logic.m_nEmp = logic.m_nTh = 5;
    logic.m_intervals = 10;
    logic.m_pvIntervals = 50;
    logic.m_speedCount = 1000000;
    logic.m_alpha = 0.2;
    logic.m_speedStep = 2;
    MessageBoxCloser closer;
    bool driven = false;
    // RunQtDialog does not return until the dialog closes, so the steps are queued beforehand and
    // run inside its event loop. The flag driven tells whether they found the dialog.
    QTimer::singleShot(0, [&] {
      auto* d = dynamic_cast<QtDialog*>(QApplication::activeModalWidget());
      if (d == nullptr) return;
      driven = true;
      // A refused value first: the dialog stays open with the focus on it.
      EditOf(*d, DialogSettings::kSampleSize)->setText("9");
      // This click opens the warning and returns once the closer has shut it, so the state can be
      // checked on the next line.
      qobject_cast<QPushButton*>(d->Control(kIdOk))->click();
      if (!d->isVisible() || d->focusWidget() != d->Control(DialogSettings::kSampleSize)) return;
      EditOf(*d, DialogSettings::kSampleSize)->setText("250");
      switch (end) {
        case End::Ok:
          qobject_cast<QPushButton*>(d->Control(kIdOk))->click();
          break;
        case End::Cancel:
          qobject_cast<QPushButton*>(d->Control(kIdCancel))->click();
          break;
        case End::Close:
          d->close();
          break;
        case End::Escape:
          Key(d->focusWidget(), Qt::Key_Escape);
          break;
      }
      // Should the dialog still be open, end it so that the test cannot hang.
      if (d->isVisible()) d->done(99);
    });
    const bool result = RunQtDialog(logic, nullptr);
    EXPECT_TRUE(driven);
    EXPECT_EQ(result, expected);
    EXPECT_EQ(closer.Texts(), QStringList{"Please enter an integer between 10 and 10000."});
    // The refused 9 was read before the failure; OK stores the 250.
    EXPECT_EQ(logic.m_sampleSize, expected ? 250 : 9);
  }
}

// Every field of every dialog tells a screen reader and the mouse what it is
// and takes, also where the dialog shows no label; the dialog opens with the
// focus on its first field.
TEST_F(QtDialogTest, EveryFieldIsNamedAndTheFirstHasTheFocus) {
  const std::map<std::string, int> firstField = {{"settings", DialogSettings::kSampleSize},
                                                 {"generate_sample", kRadioBernoulli},
                                                 {"p_levels", kRadioBernoulli},
                                                 {"power", kRadioBernoulli},
                                                 {"time", kEditSize}};
  for (const Named& named : AllDialogs()) {
    SCOPED_TRACE(named.name);
    const std::unique_ptr<DialogLogic> logic = named.make();
    QtDialog d(*logic);
    d.show();
    QApplication::processEvents();
    EXPECT_EQ(d.focusWidget(), d.Control(firstField.at(named.name)));
    for (const FieldRow* row : logic->Fields()) {
      // A row for an edit has one control; a choice has a radio button for each of its ids, and
      // all of them need a name and a tooltip.
      const std::vector<int> ids = row->IsEdit()
                                       ? std::vector<int>{row->id}
                                       : std::vector<int>(row->choiceIds.begin(), row->choiceIds.end());
      for (int id : ids) {
        QWidget* w = d.Control(id);
        ASSERT_NE(w, nullptr) << id;
        EXPECT_FALSE(w->toolTip().isEmpty()) << id;
        if (row->IsEdit()) {
          EXPECT_EQ(w->accessibleName().toStdString(), row->AccessibleName());
          EXPECT_TRUE(w->toolTip().contains(QString::fromStdString(row->RangeText()))) << id;
        } else {
          const QString text = qobject_cast<QAbstractButton*>(w)->text();
          // A screen reader hears the button's own words first, then more after the comma, since
          // the words alone do not tell what is being chosen.
          EXPECT_TRUE(w->accessibleName().startsWith(text + ", ")) << id;
        }
      }
    }
  }
}

// The note under the fields comes with the values that pass the period, as
// they are typed, and goes with them; the dialog grows by it and no more.
TEST_F(QtDialogTest, TheNoteBeforeOkFollowsTheFields) {
  CDialparam logic;
  QtDialog d(logic);
  d.show();
  QApplication::processEvents();
  const QSize plain = d.size();
  ASSERT_NE(d.NoteLabel(), nullptr);
  EXPECT_TRUE(d.NoteLabel()->isHidden());
  // setText without leaving the field: the note must follow the text itself and not wait for the
  // change handler.
  EditOf(d, kEditSize)->setText("1000000");
  EditOf(d, kEditParameter)->setText("0.0001");
  EXPECT_TRUE(d.NoteLabel()->isVisibleTo(&d));
  EXPECT_EQ(d.NoteLabel()->text().toStdString(), logic.Note(d));
  // Bernoulli needs about 1 / p draws for a value, so 1,000,000 / 0.0001 gives the 10,000,000,000
  // named here.
  EXPECT_TRUE(d.NoteLabel()->text().contains("about 10,000,000,000"));
  EXPECT_GT(d.height(), plain.height());
  EXPECT_EQ(d.width(), plain.width());
  // The dialog must have grown far enough for the whole label to fit inside it.
  EXPECT_GE(d.height(), d.NoteLabel()->geometry().bottom());
  SaveArtifact(d, "generate_sample_note");
  // Exponential draws one number a value: no note.
  qobject_cast<QAbstractButton*>(d.Control(kRadioExponential))->click();
  EXPECT_TRUE(d.NoteLabel()->isHidden());
  EXPECT_EQ(d.size(), plain);
}
