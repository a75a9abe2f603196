// Dialogs as data and their data exchange, independent of any widget toolkit.
// A dialog is a template (what the window looks like) plus a DialogLogic (how
// its members move to and from the controls, and how they are validated).
// The Qt side builds a window from the template and implements Controls; the
// tests implement Controls with a fake.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct FieldRow;

enum class ControlKind { DefaultButton, Button, Edit, AutoRadio, GroupBox, Label };

enum ControlFlag : unsigned {
  kTabStop = 1u << 0,     // reached with the Tab key
  kGroup = 1u << 1,       // starts a group (radio groups, label groups)
  kBorder = 1u << 2,      // edit with a border
  kAutoHScroll = 1u << 3  // edit scrolls horizontally
};

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdStatic = -1;  // a control without an id of its own

struct ControlTemplate {
  int id = kIdStatic;
  ControlKind kind = ControlKind::Label;
  std::string text;
  int x = 0, y = 0, width = 0, height = 0;  // dialog units
  unsigned flags = 0;
};

// A dialog resource. Its number (template 130, 131, ...) is not kept: the
// window never asks for it, and the function returning the table names it.
struct DialogTemplate {
  std::string caption;
  int width = 0, height = 0;  // dialog units
  std::string fontFace = "MS Shell Dlg";
  int fontPoints = 8;
  std::vector<ControlTemplate> controls;  // template order is the tab order
};

// What data exchange needs from a dialog window.
class Controls {
 public:
  virtual ~Controls() = default;
  virtual std::string Text(int id) const = 0;
  virtual void SetText(int id, const std::string& text) = 0;
  virtual bool Checked(int id) const = 0;
  virtual void SetChecked(int id, bool checked) = 0;
  // A modal warning message box; returns when the user dismissed it.
  virtual void ShowWarning(const std::string& text) = 0;
  // Keyboard focus to a control; an edit gets its whole text selected.
  virtual void FocusAndSelectAll(int id) = 0;
};

// The four standard validation texts.
inline constexpr std::string_view kEnterInteger = "Please enter an integer.";
inline constexpr std::string_view kEnterNumber = "Please enter a number.";
std::string IntRangeMessage(int lo, int hi);           // "Please enter an integer between lo and hi."
std::string DoubleRangeMessage(double lo, double hi);  // bounds written as FormatDouble does

// Lenient scanning as "%d" and "%lf" do: leading white space and a sign are
// accepted, reading stops at the first character that cannot continue the
// number and the rest is ignored. Nothing when no number starts the text.
// An integer beyond the int range saturates at INT_MIN / INT_MAX, so a range
// check refuses it. Only decimal numbers are read (no inf, nan or hex forms).
// With `used`, how much of the text the number took.
std::optional<int> ScanInt(std::string_view text, std::size_t* used = nullptr);
std::optional<double> ScanDouble(std::string_view text, std::size_t* used = nullptr);
// A number field of a dialog: as ScanDouble, and a decimal comma where the
// point would stand reads as the point ("0,5" is 0.5), as a user of a
// comma locale types it.
std::optional<double> ScanNumberField(std::string_view text);

// "%d", and "%.*g" with precision 15.
std::string FormatInt(int value);
std::string FormatDouble(double value);

// One pass of data exchange in one direction.
class DataExchange {
 public:
  // Thrown by a step that refused a value, after its message was shown and
  // the focus set; it ends the pass.
  struct Refusal {};

  DataExchange(Controls& controls, bool saveAndValidate);
  bool Saving() const { return save_; }
  Controls& controls() { return controls_; }

  // Edit fields. Writing replaces a field's text only when it differs.
  void Int(int id, int& value);
  void Double(int id, double& value);
  // A radio group: the index in `ids` of the checked button, -1 when none is.
  void Radio(std::initializer_list<int> ids, int& index) {
    Radio(std::span<const int>(ids.begin(), ids.size()), index);
  }
  void Radio(std::span<const int> ids, int& index);

  // Range checks, only when saving; a failure shows the range message, puts
  // the focus on the control read last and throws Refusal.
  void MinMaxInt(int value, int lo, int hi);
  void MinMaxDouble(double value, double lo, double hi);

  // Focus on the control read last (text selected for an edit), then throw.
  [[noreturn]] void Fail();

 private:
  // An edit field read by `scan` (`refusal` when it reads nothing) or written
  // as `format` gives it.
  template <class T, class Scan, class Format>
  void Edit(int id, T& value, Scan scan, Format format, std::string_view refusal);
  template <class T>
  void InRange(T value, T lo, T hi, std::string (*message)(T, T));

  Controls& controls_;
  bool save_;
  int lastControl_ = kIdStatic;
};

// The behaviour of one dialog: its template, its exchange, its change handlers.
class DialogLogic {
 public:
  virtual ~DialogLogic() = default;
  virtual const DialogTemplate& Template() const = 0;
  virtual void DoDataExchange(DataExchange& dx) = 0;
  // Change handler of an edit field, run once the user's entry in it is
  // complete; see OnEntryComplete.
  // False when it refused the entry with a message.
  virtual bool OnEditChange(int id, Controls& controls);
  // The rows of the fields the dialog exchanges, so that a window can say
  // what each control is and takes; none for a dialog of texts.
  virtual std::vector<const FieldRow*> Fields() const { return {}; }
  // A note on the values the fields hold now, read as OK would take them but
  // without a message ("" for none): what the run will do that the user
  // should know before OK. The window shows it as the fields change.
  virtual std::string Note(const Controls& /*controls*/) const { return {}; }

  // One exchange pass; false when a step failed (its message was shown).
  bool UpdateData(Controls& controls, bool saveAndValidate);
  // Opening the dialog: members to controls.
  void OnInitDialog(Controls& controls) { UpdateData(controls, false); }
  // The user changed an edit's text (a keystroke, a paste). Nothing runs yet:
  // a half-typed "0." must not be clamped before the "3" follows.
  void OnEditTyped(int id);
  // The entry of an edit is complete (it lost the focus, or Enter was
  // pressed): its change handler runs if the user changed it since.
  // False when the handler refused the entry with a message.
  bool OnEntryComplete(int id, Controls& controls);
  // OK: an entry still open is completed first, and when its handler showed
  // a message the dialog stays open; otherwise true when every value passed
  // and the dialog may close with OK.
  bool OnOK(Controls& controls);

 private:
  std::vector<int> typedInto_;  // edits changed since their entry was complete
};
