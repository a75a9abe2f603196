/*
 * Lets the user replace the process's random state with a typed number or name. AskRandomState
 * opens the dialog on g_randomState and stores the result only if the dialog is accepted.
 * DoDataExchange works both ways: it fills the controls from m_current, and on saving it passes
 * the entry through ReadRandomStateEntry into m_state.
 */
#include "platform/random_state_dialog.h"

#include <limits>

#include "common/uniform.h"
#include "platform/fields.h"
#include "platform/host.h"

namespace {

// Plain comparisons do not depend on the locale and also hold for bytes that are negative as char.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// A letter of the Latin alphabet, or any byte of a character beyond ASCII.
bool IsLetter(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80;
}

// The result is a view into the caller's text, so it is valid only as long as that text.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

Outcome<std::uint32_t> ReadRandomStateEntry(std::string_view text) {
  const std::string_view entry = Trimmed(text);
  if (entry.empty()) return Failure(std::string(kRandomStateMessage));
  // Digits alone make a number, and otherwise one letter is enough for a name: "3rd" and "1e5" are
  // names, while "-5" and "1.5" have no letter and are refused.
  bool digits = true, letter = false;
  for (const char c : entry) {
    digits = digits && IsDigit(c);
    letter = letter || IsLetter(c);
  }
  if (digits) {
    std::uint64_t value = 0;
    for (const char c : entry) {
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      // Checking after each digit keeps value within 32 bits before the next multiplication, so
      // even a very long entry cannot overflow the 64 bits. Leading zeros do no harm: "007" is 7.
      if (value > std::numeric_limits<std::uint32_t>::max()) return Failure(std::string(kRandomStateMessage));
    }
    // Making the seed odd cannot overflow: the largest even entry, 4294967294, becomes 4294967295.
    return OddSeed(static_cast<std::uint32_t>(value));
  }
  if (!letter) return Failure(std::string(kRandomStateMessage));
  return RandomState::OfName(entry);
}

const DialogTemplate& RandomStateDialog::Resource() {
  static const DialogTemplate t{
      "Random State",
      230,
      112,
      "MS Shell Dlg",
      8,
      {
          {kEntry, ControlKind::Edit, "", 10, 44, 150, 14, kBorder | kAutoHScroll | kTabStop},
          {kIdOk, ControlKind::DefaultButton, "OK", 172, 7, 50, 14, kTabStop | kGroup},
          {kIdCancel, ControlKind::Button, "Cancel", 172, 25, 50, 14, kTabStop},
          {kCurrent, ControlKind::Label, "", 10, 10, 150, 8, kGroup},
          {kIdStatic, ControlKind::Label, "New state, a number or a student's name:", 10, 32, 150, 8, kGroup},
          {kRule, ControlKind::Label,
           "A number from 0 to 4294967295 is the state, made odd by adding 1 when even. A name becomes the "
           "FNV-1a hash of its UTF-8 letters, made odd the same way: the same name gives the same data.",
           10, 64, 212, 40, kGroup},
      }};
  return t;
}

// The row is static because callers receive a pointer to it that has to outlive the call.
std::vector<const FieldRow*> RandomStateDialog::Fields() const {
  // The entry is no setting of an experiment; its row only says what it takes.
  static constexpr FieldRow kRow{kEntry,
                                 "m_state",
                                 "seed",
                                 "randomState",
                                 "new random state, a number or a student's name",
                                 FieldType::Double,
                                 0.0,
                                 4294967295.0,
                                 FieldClamp::None(),
                                 {},
                                 {}};
  return {&kRow};
}

void RandomStateDialog::DoDataExchange(DataExchange& dx) {
  Controls& controls = dx.controls();
  if (!dx.Saving()) {
    controls.SetText(kCurrent, "Current state: " + std::to_string(m_current));
    controls.SetText(kEntry, std::to_string(m_current));
    return;
  }
  const Outcome<std::uint32_t> state = ReadRandomStateEntry(controls.Text(kEntry));
  if (!state) {
    controls.ShowWarning(state.message());
    controls.FocusAndSelectAll(kEntry);
    // The exception leaves before m_state is assigned, so a refused entry keeps the earlier value.
    // The warning and the focus come first, as nothing after the throw runs.
    throw DataExchange::Refusal{};
  }
  m_state = *state;
}

bool AskRandomState(Host& host) {
  RandomStateDialog dialog(g_randomState);
  // Cancelling returns before the assignment, so the generator's state stays as it was.
  if (!host.RunDialog(dialog)) return false;
  g_randomState = dialog.m_state;
  return true;
}
