// Edit > Random State...: the state of the generator on display, and a new
// one typed as a number or as a student's name, so that each student of a
// class draws data of their own and can draw them again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/outcome.h"
#include "platform/dialog.h"

// The state an entry sets: a whole number from 0 to 4294967295, made odd as
// every seed is (an even one plus 1), or any other text with a letter in it,
// a name, through RandomState::OfName after blanks at either end are cut.
// Anything else (nothing, a sign, a decimal point, a number too large) is
// refused with kRandomStateMessage.
Outcome<std::uint32_t> ReadRandomStateEntry(std::string_view text);
inline constexpr std::string_view kRandomStateMessage =
    "Please enter a whole number from 0 to 4294967295, or a name.";

class Host;

class RandomStateDialog : public DialogLogic {
 public:
  enum : int { kEntry = 1100, kCurrent = 1101, kRule = 1102 };

  // The state shown when the dialog opens; on OK, m_state is the new one.
  explicit RandomStateDialog(std::uint32_t current) : m_current(current), m_state(current) {}

  static const DialogTemplate& Resource();
  const DialogTemplate& Template() const override { return Resource(); }
  void DoDataExchange(DataExchange& dx) override;
  std::vector<const FieldRow*> Fields() const override;

  std::uint32_t m_current;
  std::uint32_t m_state;
};

// The command: the dialog with the process's state, which OK replaces; the
// runs that follow continue from the new state. False when cancelled.
bool AskRandomState(Host& host);
