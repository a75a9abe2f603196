/*
 * Checks how a typed entry becomes a random state and how the dialog passes that state on. Text
 * goes through ReadRandomStateEntry, which gives an odd 32-bit number or a refusal; digits are
 * read as a number and names are hashed by RandomState::OfName. DialogHost stands in for the
 * window, so AskRandomState runs from opening to OK or Cancel in one call. The last test also
 * drives RandomStateDialog directly, to see what a refusal leaves behind.
 */
#include "platform/random_state_dialog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/uniform.h"
#include "platform/fields.h"
#include "platform/host.h"
#include "tests/fake_controls.h"

namespace {

// FNV-1a's published 32-bit test vectors, made odd.
constexpr std::uint32_t kFnvEmpty = 0x811c9dc5u;   // ""
constexpr std::uint32_t kFnvA = 0xe40c292cu + 1u;  // "a", even
// Kept even, unlike kFnvA, so each use has to add the 1 itself.
constexpr std::uint32_t kFnvFoobar = 0xbf9cf968u;  // "foobar", even
const std::string kRefused(kRandomStateMessage);

class DialogHost : public Host {
 public:
  void SetTitle(const std::string&) override {}
  void SetDocumentTitle(const std::string&) override {}
  void ShowMessage(const std::string&, MessageIcon) override {}
  void UpdateAllViews() override {}
  // Plays the user in one pass: the opening text is captured first, so shown is filled even when
  // an empty entry then cancels without reaching OnOK.
  bool RunDialog(DialogLogic& dialog) override {
    FakeControls controls(&dialog);
    dialog.OnInitDialog(controls);
    shown = controls.Text(RandomStateDialog::kCurrent);
    if (entry.empty()) return false;
    controls.Type(RandomStateDialog::kEntry, entry);
    return dialog.OnOK(controls);
  }
  bool RunJob(const std::function<void(RunControl&)>&) override { return false; }
  std::string entry;  // empty: Cancel
  std::string shown;
};

}  // namespace

TEST(RandomState, ANameIsItsFnv1aHashMadeOdd) {
  EXPECT_EQ(RandomState::OfName(""), kFnvEmpty);
  EXPECT_EQ(RandomState::OfName("a"), kFnvA);
  EXPECT_EQ(RandomState::OfName("foobar"), kFnvFoobar + 1u);
}

TEST(RandomState, EntriesOfTheDialog) {
  struct Row {
    const char* name;
    std::string text;
    bool ok;
    std::uint32_t state;
  };
  // 4294967295 is 2^32 - 1 and already odd; one more is refused, neither wrapped to 0 nor hashed
  // as a name. Rows that expect OfName of their own text prove that the entry was taken as a name,
  // not what its hash is. The 0 in refused rows is never compared.
  const Row rows[] = {
      {"an odd number", "12345", true, 12345u},
      {"an even number is made odd", "12344", true, 12345u},
      {"0 becomes 1", "0", true, 1u},
      {"the largest", "4294967295", true, 4294967295u},
      {"blanks at the ends", "  77\t", true, 77u},
      {"one too many", "4294967296", false, 0},
      {"far too many", "99999999999999999999999", false, 0},
      {"a name", "foobar", true, kFnvFoobar + 1u},
      {"a name keeps its inner blanks, loses the outer", "  a ", true, kFnvA},
      {"a name beyond ASCII", "Анна", true, RandomState::OfName("Анна")},
      {"digits with a letter are a name", "12abc", true, RandomState::OfName("12abc")},
      {"nothing", "", false, 0},
      {"only blanks", "   ", false, 0},
      {"a sign", "-5", false, 0},
      {"a decimal", "3.5", false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome<std::uint32_t> read = ReadRandomStateEntry(row.text);
    // Must be an ASSERT: the lines below read the value or the message according to row.ok.
    ASSERT_EQ(read.ok(), row.ok);
    if (row.ok) {
      EXPECT_EQ(*read, row.state);
      EXPECT_EQ(*read % 2u, 1u) << "a state is odd";
    } else {
      EXPECT_EQ(read.message(), kRefused);
    }
  }
  EXPECT_NE(RandomState::OfName("Anna"), RandomState::OfName("anna")) << "names are taken as typed";
}

// OK sets the state the next run starts from; a refused entry keeps the
// dialog open with the focus on it; Cancel changes nothing.
TEST(RandomState, TheCommandShowsTheStateAndSetsANewOne) {
  DialogHost host;
  // A global that the test sets itself and does not put back.
  g_randomState = 1234567u;
  host.entry = "Maria";
  EXPECT_TRUE(AskRandomState(host));
  EXPECT_EQ(host.shown, "Current state: 1234567");
  EXPECT_EQ(g_randomState, RandomState::OfName("Maria"));

  g_randomState = 99u;
  host.entry = "";
  EXPECT_FALSE(AskRandomState(host));
  EXPECT_EQ(g_randomState, 99u);

  RandomStateDialog dialog(99u);
  FakeControls controls(&dialog);
  dialog.OnInitDialog(controls);
  EXPECT_EQ(controls.Text(RandomStateDialog::kEntry), "99");
  controls.Type(RandomStateDialog::kEntry, "-1");
  EXPECT_FALSE(dialog.OnOK(controls));
  EXPECT_EQ(controls.messages, std::vector<std::string>{kRefused});
  EXPECT_EQ(controls.focus, RandomStateDialog::kEntry);
  EXPECT_EQ(dialog.m_state, 99u);
  ASSERT_EQ(dialog.Fields().size(), 1u);
  EXPECT_EQ(dialog.Fields().front()->AccessibleName(),
            "New random state, a number or a student's name, 0 to 4294967295");
}
