// The host of a document run from the command line: dialogs are "filled in"
// from the options and confirmed through the same data exchange as on screen.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/fields.h"
#include "platform/host.h"

// The controls of a dialog without a window: texts and check marks by id.
class CliControls : public Controls {
 public:
  std::string Text(int id) const override;
  void SetText(int id, const std::string& text) override;
  bool Checked(int id) const override;
  void SetChecked(int id, bool checked) override;
  void ShowWarning(const std::string& text) override { warnings.push_back(text); }
  void FocusAndSelectAll(int id) override { focus = id; }

  std::map<int, std::string> texts;
  std::map<int, bool> checks;
  std::vector<std::string> warnings;
  int focus = kIdStatic;
};

// The fields of one dialog, whatever its class: the rows, and the value of a
// row's member in a dialog of that class.
struct DialogFields {
  std::vector<const FieldRow*> rows;
  std::function<std::optional<double>(const DialogLogic&, const FieldRow&)> value;
  // Sets a Double row's member, for a value the dialog's shown digits would lose.
  std::function<void(DialogLogic&, const FieldRow&, double)> set;
};

template <class Dialog, class Owner>
DialogFields FieldsOf(std::span<const EditField<Owner>> table) {
  DialogFields fields;
  for (const EditField<Owner>& row : table) fields.rows.push_back(&row);
  fields.value = [table](const DialogLogic& logic, const FieldRow& field) -> std::optional<double> {
    const auto* dialog = dynamic_cast<const Dialog*>(&logic);
    if (dialog == nullptr) return std::nullopt;
    for (const EditField<Owner>& row : table)
      if (&row == &field) return row.Value(*dialog);
    return std::nullopt;
  };
  fields.set = [table](DialogLogic& logic, const FieldRow& field, double v) {
    auto* dialog = dynamic_cast<Dialog*>(&logic);
    for (const EditField<Owner>& row : table)
      if (dialog != nullptr && &row == &field && row.type == FieldType::Double)
        (*dialog).*row.doubleMember = v;
  };
  return fields;
}

// One option typed into one edit field, or one radio button chosen.
struct FieldEntry {
  const FieldRow* field = nullptr;
  std::string text;        // the edit's text; empty for a radio button
  int button = kIdStatic;  // the radio button to check
};

class CliHost : public Host {
 public:
  void SetTitle(const std::string& title) override { titles.push_back(title); }
  void SetDocumentTitle(const std::string& title) override { documentTitle = title; }
  void ShowMessage(const std::string& text, MessageIcon) override { messages.push_back(text); }
  void UpdateAllViews() override { ++updates; }
  // Takes the entries one at a time, each followed by OK, as a user would
  // type one field and confirm, so a refusal always names its option; then
  // all of them pass OK once more as the dialog closes. An entry OK refuses,
  // or that the change handler would alter, is refused with the range the
  // command line accepts.
  bool RunDialog(DialogLogic& dialog) override;
  bool RunJob(const std::function<void(RunControl&)>& job) override;

  // The next dialog's fields and entries, in the order of its table; the
  // entries are cleared when it has run.
  const DialogFields* fields = nullptr;
  std::vector<FieldEntry> entries;
  // Progress on standard error while a job runs (when it is a terminal).
  bool showProgress = false;

  std::vector<std::string> titles;
  std::string documentTitle;
  std::vector<std::string> messages;
  int updates = 0;
  // Set when a dialog refused an entry: "--option: message".
  std::optional<std::string> refusal;
};
