/*
 * Moves values between a dialog's controls and its variables, and turns typed text into numbers
 * without regard to the locale. UpdateData runs the dialog's DoDataExchange with a DataExchange
 * that either fills the controls or reads and checks them. A refused entry shows a warning, takes
 * the focus and throws Refusal, which UpdateData turns into false. OnOK first completes the edits
 * still marked as typed into, and reads the controls only if none of them was refused.
 */
#include "platform/dialog.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <limits>
#include <system_error>

#include "common/number_format.h"

namespace {

// Spelled out because isspace follows the C locale and is undefined for negative char values.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  return i;
}

// A decimal literal beyond the double range: infinity when it overflowed,
// zero when it underflowed. Which one follows from the decimal exponent of
// its leading digit, since a number below 1 cannot overflow and one of 1 or
// more cannot underflow.
double OutOfRange(std::string_view literal) {
  std::size_t i = 0;
  const bool negative = literal[i] == '-';
  if (negative) ++i;
  // Keeps the value equal to 0.d1d2... times 10^exponent, d1 being the first nonzero digit. 1e400
  // gives 1 + 400 = 401, so infinity; 0.001e-400 gives -2 - 400 = -402, so zero.
  long long exponent = 0;
  bool seenPoint = false, seenLeading = false;
  for (; i < literal.size() && literal[i] != 'e' && literal[i] != 'E'; ++i) {
    if (literal[i] == '.') {
      seenPoint = true;
    } else if (!seenLeading && literal[i] == '0') {
      if (seenPoint) --exponent;
    } else {
      seenLeading = true;
      if (!seenPoint) ++exponent;
    }
  }
  if (i < literal.size()) {
    ++i;
    const bool down = literal[i] == '-';
    if (literal[i] == '+' || literal[i] == '-') ++i;
    long long e = 0;
    // The cap keeps an exponent of any length from overflowing. A digit is sure to follow the
    // sign, as ScanDouble drops an exponent without one.
    for (; i < literal.size(); ++i) e = std::min(e * 10 + (literal[i] - '0'), 1'000'000'000LL);
    exponent += down ? -e : e;
  }
  const double magnitude = exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -magnitude : magnitude;
}

}  // namespace

// Conversions go through <charconv>, never printf or strtod: a Qt application
// runs under the user's C locale, whose decimal separator may be a comma.
std::string FormatInt(int value) {
  // The longest int, -2147483648, takes 11 characters. to_chars writes no terminator, so the
  // string is built from the two pointers.
  char buffer[16];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

std::string FormatDouble(double value) { return FormatGeneral(value, 15); }

std::string IntRangeMessage(int lo, int hi) {
  return "Please enter an integer between " + FormatInt(lo) + " and " + FormatInt(hi) + ".";
}

std::string DoubleRangeMessage(double lo, double hi) {
  return "Please enter a number between " + FormatDouble(lo) + " and " + FormatDouble(hi) + ".";
}

// Text after the number is left to the caller: "12abc" gives 12 with *used = 2. On failure *used
// is not written.
std::optional<int> ScanInt(std::string_view text, std::size_t* used) {
  std::size_t i = SkipBlanks(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= text.size() || !IsDigit(text[i])) return std::nullopt;
  long long magnitude = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    // Growth stops past 2147483648, but the loop still consumes the remaining digits so that *used
    // covers the whole number.
    if (magnitude <= static_cast<long long>(INT_MAX) + 1) magnitude = magnitude * 10 + (text[i] - '0');
  }
  if (used != nullptr) *used = i;
  // Values beyond int saturate instead of wrapping: 3000000000 becomes INT_MAX, and a range check
  // with a lower maximum then refuses it.
  if (negative)
    return magnitude > static_cast<long long>(INT_MAX) + 1 ? INT_MIN : static_cast<int>(-magnitude);
  return magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
}

// Finds the literal's extent first, then converts just that part. ".5" and "5." pass, "." has no
// digit and is refused, and "1.5e" reads as 1.5 with the e left over.
std::optional<double> ScanDouble(std::string_view text, std::size_t* used) {
  std::size_t i = SkipBlanks(text);
  const std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  // An exponent counts only when at least one digit follows it.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  if (used != nullptr) *used = i;
  std::string_view literal = text.substr(start, i - start);
  if (literal.front() == '+') literal.remove_prefix(1);  // from_chars takes no plus sign
  double value = 0.0;
  const std::errc ec = std::from_chars(literal.data(), literal.data() + literal.size(), value).ec;
  // from_chars leaves value untouched here, so without this branch 1e400 would read as 0.
  if (ec == std::errc::result_out_of_range) return OutOfRange(literal);
  return value;
}

// A comma counts as the decimal separator only right after the optional sign and leading digits:
// "0,25" gives 0.25, and "1,234" gives 1.234, not a thousand.
std::optional<double> ScanNumberField(std::string_view text) {
  std::size_t i = SkipBlanks(text);
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  if (i >= text.size() || text[i] != ',') return ScanDouble(text);
  std::string withPoint(text);
  withPoint[i] = '.';
  return ScanDouble(withPoint);
}

DataExchange::DataExchange(Controls& controls, bool saveAndValidate)
    : controls_(controls), save_(saveAndValidate) {}

// lastControl_ is set before anything can fail, because Fail focuses that control. Fail throws, so
// *read is reached only with a value, and refused text leaves the variable as it was.
template <class T, class Scan, class Format>
void DataExchange::Edit(int id, T& value, Scan scan, Format format, std::string_view refusal) {
  lastControl_ = id;
  if (save_) {
    const std::optional<T> read = scan(controls_.Text(id));
    if (!read) {
      controls_.ShowWarning(std::string(refusal));
      Fail();
    }
    value = *read;
  } else {
    const std::string text = format(value);
    if (controls_.Text(id) != text) controls_.SetText(id, text);
  }
}

void DataExchange::Int(int id, int& value) {
  Edit(
      id, value, [](std::string_view text) { return ScanInt(text); }, FormatInt, kEnterInteger);
}

void DataExchange::Double(int id, double& value) {
  Edit(id, value, ScanNumberField, FormatDouble, kEnterNumber);
}

// Reading gives the position of the first checked button, or -1 if there is none; writing an index
// of -1 unchecks the whole group.
void DataExchange::Radio(std::span<const int> ids, int& index) {
  if (ids.empty()) return;
  lastControl_ = ids.front();
  if (save_) {
    index = -1;
    int i = 0;
    for (int id : ids) {
      if (controls_.Checked(id)) {
        index = i;
        break;
      }
      ++i;
    }
  } else {
    int i = 0;
    for (int id : ids) controls_.SetChecked(id, i++ == index);
  }
}

// Both bounds are allowed. The check must directly follow the exchange of the same control, since
// a refusal focuses whichever was exchanged last.
template <class T>
void DataExchange::InRange(T value, T lo, T hi, std::string (*message)(T, T)) {
  if (!save_) return;
  if (value < lo || value > hi) {
    controls_.ShowWarning(message(lo, hi));
    Fail();
  }
}

void DataExchange::MinMaxInt(int value, int lo, int hi) { InRange(value, lo, hi, IntRangeMessage); }

void DataExchange::MinMaxDouble(double value, double lo, double hi) {
  InRange(value, lo, hi, DoubleRangeMessage);
}

void DataExchange::Fail() {
  if (lastControl_ != kIdStatic) controls_.FocusAndSelectAll(lastControl_);
  throw Refusal{};
}

bool DialogLogic::OnEditChange(int, Controls&) { return true; }

void DialogLogic::OnEditTyped(int id) {
  if (std::find(typedInto_.begin(), typedInto_.end(), id) == typedInto_.end()) typedInto_.push_back(id);
}

// The id is erased before the handler runs, so each typed entry is handled once and the loop in
// OnOK comes to an end.
bool DialogLogic::OnEntryComplete(int id, Controls& controls) {
  const auto it = std::find(typedInto_.begin(), typedInto_.end(), id);
  if (it == typedInto_.end()) return true;
  typedInto_.erase(it);
  return OnEditChange(id, controls);
}

// OnEntryComplete stands left of && so that it still runs after an earlier refusal; the other way
// round, its id would never be erased and the loop would not end.
bool DialogLogic::OnOK(Controls& controls) {
  // An entry that its handler had to refuse keeps the dialog open, so that
  // the user sees the value that OK would take.
  bool entriesTaken = true;
  while (!typedInto_.empty()) entriesTaken = OnEntryComplete(typedInto_.front(), controls) && entriesTaken;
  if (!entriesTaken) return false;
  return UpdateData(controls, true);
}

// Variables exchanged before a refusal keep their new values, as nothing is rolled back.
bool DialogLogic::UpdateData(Controls& controls, bool saveAndValidate) {
  DataExchange dx(controls, saveAndValidate);
  try {
    DoDataExchange(dx);
  } catch (const DataExchange::Refusal&) {
    return false;
  }
  return true;
}
