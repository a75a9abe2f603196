/*
 * Works out which values a settings field takes and words them for messages, tooltips and screen
 * readers. Kept intersects OK's range with the change handler's clamp, and both range texts are
 * built from its result, so they name the same bounds. Take decides on a value from outside the
 * dialog with the header's Accepts and LostToShownDigits, and refuses with RangeMessage.
 */
#include "platform/fields.h"

FieldRange FieldRow::Kept() const {
  FieldRange r{validMin, validMax, true, true};
  // On equal bounds the exclusive one wins: a range starting at 0 with a clamp that leaves 0 out
  // gives "above 0".
  if (clamp.min > r.lo || (clamp.min == r.lo && !clamp.minInclusive)) {
    r.lo = clamp.min;
    r.loInclusive = clamp.minInclusive;
  }
  if (clamp.max < r.hi || (clamp.max == r.hi && !clamp.maxInclusive)) {
    r.hi = clamp.max;
    r.hiInclusive = clamp.maxInclusive;
  }
  return r;
}

std::string FieldRow::Text(double value) const {
  return type == FieldType::Double ? FormatDouble(value) : FormatInt(static_cast<int>(value));
}

std::string FieldRow::RangeText() const {
  const FieldRange r = Kept();
  std::string text = (r.loInclusive ? "" : "above ") + Text(r.lo);
  text += r.hiInclusive ? (r.loInclusive ? " to " : " up to ") : " to below ";
  return text + Text(r.hi);
}

std::string FieldRow::RangeMessage() const {
  const FieldRange r = Kept();
  if (r.loInclusive && r.hiInclusive) {
    if (type == FieldType::Double) return DoubleRangeMessage(r.lo, r.hi);
    return IntRangeMessage(static_cast<int>(r.lo), static_cast<int>(r.hi));
  }
  std::string text = type == FieldType::Double ? "Please enter a number " : "Please enter an integer ";
  text += (r.loInclusive ? "from " : "above ") + Text(r.lo);
  text += (r.hiInclusive ? " up to " : r.loInclusive ? " to below " : " and below ") + Text(r.hi);
  return text + ".";
}

std::optional<int> FieldRow::ChoiceIndex(std::string_view word) const {
  // Stops at the shorter list, so a returned index has both a word and a button.
  for (std::size_t i = 0; i < choiceWords.size() && i < choiceIds.size(); ++i)
    if (word == choiceWords[i]) return static_cast<int>(i);
  return std::nullopt;
}

bool FieldRow::LostToShownDigits(double v) const {
  // The raw value is compared here, while Accepts rounds to 15 digits first, so the two can differ
  // next to an open bound. NaN fails these comparisons and is never inside.
  const bool inside = v >= validMin && v <= validMax &&
                      (clamp.minInclusive ? v >= clamp.min : v > clamp.min) &&
                      (clamp.maxInclusive ? v <= clamp.max : v < clamp.max);
  return type == FieldType::Double && inside && !Accepts(v);
}

Outcome<double> FieldRow::Take(double value) const {
  // Has to come before the Accepts test, which is false for such a value and would refuse it.
  if (LostToShownDigits(value)) return value;
  if (!Accepts(value)) return Failure(RangeMessage());
  return type == FieldType::Double ? FieldClamp::AsShown(value) : value;
}

std::string FieldRow::ChoiceWords() const {
  std::string text;
  for (std::size_t i = 0; i < choiceWords.size(); ++i) {
    if (i != 0) text += i + 1 == choiceWords.size() ? " or " : ", ";
    text += choiceWords[i];
  }
  return text;
}

namespace {

std::string Capitalised(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

}  // namespace

std::string FieldRow::AccessibleName() const {
  if (!IsEdit()) return Capitalised(meaning) + ": " + ChoiceWords();
  return Capitalised(meaning) + ", " + RangeText();
}

std::string FieldRow::Tooltip() const {
  if (!IsEdit()) return Capitalised(meaning) + ".";
  return Capitalised(meaning) + ": " + RangeText() + ".";
}

std::string FieldRow::ButtonName(std::string_view buttonText) const {
  return std::string(buttonText) + ", " + meaning;
}
