// A dialog window without a window: texts, checks, messages and focus are
// recorded. The user's typing reaches the dialog logic as the platform's edit
// controls deliver it: each change of the text, then the entry's completion
// when the field is left; the logic's own writes deliver nothing.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/dialog.h"

class FakeControls : public Controls {
 public:
  explicit FakeControls(DialogLogic* logic = nullptr) : logic_(logic) {}

  std::string Text(int id) const override {
    const auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
  }
  void SetText(int id, const std::string& text) override {
    writes.push_back(id);
    texts[id] = text;
  }
  bool Checked(int id) const override {
    const auto it = checks.find(id);
    return it != checks.end() && it->second;
  }
  void SetChecked(int id, bool checked) override {
    checks[id] = checked;
    checkWrites.push_back(id);
  }
  void ShowWarning(const std::string& text) override { messages.push_back(text); }
  void FocusAndSelectAll(int id) override {
    focus = id;
    selected = id;
    focused.push_back(id);
  }

  // The user replaces the whole text of an edit field and leaves it.
  void Type(int id, const std::string& text) {
    Edit(id, text);
    Leave(id);
  }
  // The text changes as a keystroke or a paste changes it; the entry goes on.
  void Edit(int id, const std::string& text) {
    texts[id] = text;
    if (logic_ != nullptr) logic_->OnEditTyped(id);
  }
  // The keystrokes of `text` one by one into the field, after selecting it.
  void Keys(int id, const std::string& text) {
    for (std::size_t n = 1; n <= text.size(); ++n) Edit(id, text.substr(0, n));
  }
  // The field loses the focus, or Enter is pressed in it: the entry is complete.
  void Leave(int id) {
    if (logic_ == nullptr) return;
    ++notifications;
    ++nesting_;
    if (nesting_ > maxNesting) maxNesting = nesting_;
    logic_->OnEntryComplete(id, *this);
    --nesting_;
  }
  // The user clicks one button of an automatic radio group.
  void Click(const std::vector<int>& group, int id) {
    for (int other : group) checks[other] = other == id;
  }
  // The one button checked among `group`, 0 when none is.
  int CheckedOf(const std::vector<int>& group) const {
    int found = 0;
    for (int id : group)
      if (Checked(id)) found = found == 0 ? id : -1;
    return found;
  }

  std::map<int, std::string> texts;
  std::map<int, bool> checks;
  std::vector<std::string> messages;
  int focus = 0;                 // control that last got the focus, 0 for none
  int selected = 0;              // control whose whole text was last selected
  std::vector<int> focused;      // controls given the focus, in order
  std::vector<int> writes;       // edits whose text the logic set, in order
  std::vector<int> checkWrites;  // radio buttons the logic set, in order
  int notifications = 0;         // completed entries delivered to the logic
  int maxNesting = 0;            // deepest nesting of deliveries

 private:
  DialogLogic* logic_;
  int nesting_ = 0;
};
