// The settings of an experiment as one table: what the dialog's data exchange
// moves and checks, what its change handler keeps, and what the command line
// and the experiment files call each value and accept. The table's member
// pointers reach into a plain settings struct, which the dialog derives from,
// so the command line and the files build settings without any dialog.
#pragma once

#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/outcome.h"
#include "platform/dialog.h"

enum class FieldType { Int, Double, Choice };

// What a change handler makes of the value just read from an edit field:
// a value within [min, max] (a bound left out where it is not inclusive) is
// kept, one below becomes belowTo, one above becomes aboveTo.
struct FieldClamp {
  double min;
  bool minInclusive;
  double max;
  bool maxInclusive;
  double belowTo;
  double aboveTo;

  // A field whose values no handler changes.
  static constexpr FieldClamp None() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    return {-inf, true, inf, true, -inf, inf};
  }
  // A field that keeps [smallest, largest] and moves anything outside to the
  // nearer of the two.
  static constexpr FieldClamp Between(double smallest, double largest) {
    return {smallest, true, largest, true, smallest, largest};
  }

  // A value is judged, and kept, as its field will show it: the 15-digit
  // write-back can round a value just below an open bound onto it
  // (0.9999999999999999 shows as 1), and OK reads what the field shows.
  static double AsShown(double value) {
    const std::optional<double> shown = ScanDouble(FormatDouble(value));
    return shown ? *shown : value;
  }
  bool Keeps(double value) const {
    value = AsShown(value);
    return (minInclusive ? value >= min : value > min) && (maxInclusive ? value <= max : value < max);
  }
  double Apply(double value) const {
    const double shown = AsShown(value);
    if (minInclusive ? shown < min : shown <= min) return belowTo;
    if (maxInclusive ? shown > max : shown >= max) return aboveTo;
    return shown;
  }
};

// The values a field takes without a change: OK's range narrowed by what the
// change handler leaves alone.
struct FieldRange {
  double lo, hi;
  bool loInclusive, hiInclusive;
};

// One field of a dialog: an edit holding an integer or a number, or a radio
// group whose member is the index of the checked button.
struct FieldRow {
  int id;              // the edit; the first button of a radio group
  const char* member;  // the dialog member, "m_pHyp"
  const char* option;  // the command-line option without dashes, "p-hyp"
  const char* key;     // the JSON settings key, "pHyp"
  const char* meaning;
  FieldType type;
  double validMin, validMax;  // OK's range check
  FieldClamp clamp;
  // A Choice field's buttons in index order, and the words that choose them.
  std::span<const int> choiceIds;
  std::span<const char* const> choiceWords;

  bool IsEdit() const { return type != FieldType::Choice; }
  FieldRange Kept() const;
  // Whether a confirmed value comes through unchanged.
  bool Accepts(double value) const { return value >= validMin && value <= validMax && clamp.Keeps(value); }
  // A number inside the range that its 15 shown digits round onto an open
  // bound (0.99999999999999989 shows as 1): a dialog cannot keep it, yet the
  // range takes it, so the command line and files keep it exactly.
  bool LostToShownDigits(double value) const;
  // What the command line and files take: Accepts, or LostToShownDigits.
  bool Admits(double value) const { return Accepts(value) || LostToShownDigits(value); }
  // A value from outside the window (the command line, a file), taken as the
  // dialog would take it: refused with RangeMessage() when OK would refuse it
  // or a change handler would alter it; otherwise the value as its field
  // shows it (15 digits for a number), which is what OK reads back, except a
  // value LostToShownDigits, kept as it is.
  Outcome<double> Take(double value) const;
  // "1 to 100000", "above 0 up to 1", "0.01 to below 1".
  std::string RangeText() const;
  // The range message for the values kept: "Please enter a number between
  // 0.0001 and 1.", "Please enter a number above 0 up to 1.", "Please enter
  // a number from 0.01 to below 1.".
  std::string RangeMessage() const;
  // "Please enter an integer." or "Please enter a number.".
  std::string_view TypeMessage() const { return type == FieldType::Double ? kEnterNumber : kEnterInteger; }
  // The index of the button a word chooses in a Choice field, or nothing.
  std::optional<int> ChoiceIndex(std::string_view word) const;
  // "max or inverse", "bernoulli, exponential or inverse".
  std::string ChoiceWords() const;
  // The word of a Choice field's index, "" for an index with no button.
  std::string_view ChoiceWord(double index) const {
    return index >= 0 && index < static_cast<double>(choiceWords.size())
               ? choiceWords[static_cast<std::size_t>(index)]
               : std::string_view();
  }
  // "%d", or "%.*g" with precision 15, of a value of this field.
  std::string Text(double value) const;
  // What the field is and takes, for a screen reader and a tooltip, also
  // where the dialog shows no label: "Sample size, 1 to 1000000" and
  // "Sample size: 1 to 1000000."; a radio group's button says its own text
  // and the group's meaning, "Exponential, sampler".
  std::string AccessibleName() const;
  std::string Tooltip() const;
  std::string ButtonName(std::string_view buttonText) const;
};

// A field with the dialog member it exchanges.
template <class Owner>
struct EditField : FieldRow {
  int Owner::*intMember;        // Int and Choice fields
  double Owner::*doubleMember;  // Double fields

  double Value(const Owner& o) const { return type == FieldType::Double ? o.*doubleMember : o.*intMember; }
  // Stores a value of this field's type (an integer for Int and Choice).
  void Set(Owner& o, double value) const {
    if (type == FieldType::Double)
      o.*doubleMember = value;
    else
      o.*intMember = static_cast<int>(value);
  }
  void ClampMember(Owner& o) const {
    if (type == FieldType::Double)
      o.*doubleMember = clamp.Apply(o.*doubleMember);
    else
      o.*intMember = static_cast<int>(clamp.Apply(o.*intMember));
  }
  // Moves the member to or from its control.
  void Exchange(DataExchange& dx, Owner& o) const {
    switch (type) {
      case FieldType::Int:
        dx.Int(id, o.*intMember);
        break;
      case FieldType::Double:
        dx.Double(id, o.*doubleMember);
        break;
      case FieldType::Choice:
        dx.Radio(choiceIds, o.*intMember);
        break;
    }
  }
  // OK's range check of the member (nothing while the controls are filled).
  void CheckRange(DataExchange& dx, const Owner& o) const {
    if (type == FieldType::Double)
      dx.MinMaxDouble(o.*doubleMember, validMin, validMax);
    else
      dx.MinMaxInt(o.*intMember, static_cast<int>(validMin), static_cast<int>(validMax));
  }
};

// The field of `id` in a table, or nullptr.
template <class Owner>
const EditField<Owner>* FindField(std::span<const EditField<Owner>> fields, int id) {
  for (const EditField<Owner>& f : fields)
    if (f.id == id) return &f;
  return nullptr;
}

// The row of a table that `row` is, or nullptr: how a front end that knows
// only FieldRow reaches the member of its settings.
template <class Owner>
const EditField<Owner>* RowOf(std::span<const EditField<Owner>> fields, const FieldRow& row) {
  for (const EditField<Owner>& f : fields)
    if (&f == &row) return &f;
  return nullptr;
}

// The rows of a table as a front end that knows only FieldRow sees them.
template <class Owner>
std::vector<const FieldRow*> RowsOf(std::span<const EditField<Owner>> fields) {
  std::vector<const FieldRow*> rows;
  for (const EditField<Owner>& f : fields) rows.push_back(&f);
  return rows;
}

// The settings the fields hold now, read as OK reads them but without a
// message, each edit as its change handler would keep it: nothing when a
// field does not parse, OK would refuse its value, or no button is checked.
template <class Owner>
std::optional<Owner> ReadFields(std::span<const EditField<Owner>> fields, const Controls& controls,
                                Owner settings) {
  for (const EditField<Owner>& f : fields) {
    double value = 0.0;
    if (f.type == FieldType::Choice) {
      value = -1.0;
      for (std::size_t i = 0; i < f.choiceIds.size(); ++i)
        if (controls.Checked(f.choiceIds[i])) {
          value = static_cast<double>(i);
          break;
        }
    } else if (f.type == FieldType::Int) {
      const std::optional<int> read = ScanInt(controls.Text(f.id));
      if (!read) return std::nullopt;
      value = f.clamp.Apply(*read);
    } else {
      const std::optional<double> read = ScanNumberField(controls.Text(f.id));
      if (!read) return std::nullopt;
      value = f.clamp.Apply(*read);
    }
    if (!(value >= f.validMin && value <= f.validMax)) return std::nullopt;
    f.Set(settings, value);
  }
  return settings;
}

// Table rows.
template <class Owner>
constexpr EditField<Owner> IntField(int id, const char* member, const char* option, const char* key,
                                    const char* meaning, int Owner::*pointer, int validMin, int validMax,
                                    FieldClamp clamp = FieldClamp::None()) {
  return {{id,
           member,
           option,
           key,
           meaning,
           FieldType::Int,
           static_cast<double>(validMin),
           static_cast<double>(validMax),
           clamp,
           {},
           {}},
          pointer,
          nullptr};
}

template <class Owner>
constexpr EditField<Owner> DoubleField(int id, const char* member, const char* option, const char* key,
                                       const char* meaning, double Owner::*pointer, double validMin,
                                       double validMax, FieldClamp clamp = FieldClamp::None()) {
  return {{id, member, option, key, meaning, FieldType::Double, validMin, validMax, clamp, {}, {}},
          nullptr,
          pointer};
}

template <class Owner>
constexpr EditField<Owner> ChoiceField(const char* member, const char* option, const char* key,
                                       const char* meaning, int Owner::*pointer, std::span<const int> ids,
                                       std::span<const char* const> words) {
  return {{ids.front(), member, option, key, meaning, FieldType::Choice, 0.0,
           static_cast<double>(ids.size() - 1), FieldClamp::None(), ids, words},
          pointer,
          nullptr};
}
