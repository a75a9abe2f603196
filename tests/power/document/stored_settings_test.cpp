// Quillet's confirmed settings kept between runs of the program: each under
// its JSON key as a file writes it, read back as a file's member is read, a
// refused value ignored on its own.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "platform/experiment_file.h"
#include "power/document/quillet_doc.h"

namespace {

using Store = std::map<std::string, std::string>;

// Reads the map the way the program's store is read: a key that is absent gives no value, so its
// setting keeps the default. An empty map therefore restores the defaults whole.
QuilletSettings Restored(const Store& store) {
  return RestoreStoredSettings(QuilletSettings::EditFields(), CQuillet02bDoc::kDefaultSettings,
                               [&store](const std::string& key) -> std::optional<std::string> {
                                 const auto it = store.find(key);
                                 if (it == store.end()) return std::nullopt;
                                 return it->second;
                               });
}

}  // namespace

TEST(StoredSettings, EverySettingComesBackAsItWasConfirmed) {
  // The values follow the order of the members. Alpha is the double nearest to 0.1 + 0.2, which
  // needs all 17 digits: written as 0.3 it would read back as a different double and the final
  // comparison would fail.
  const QuilletSettings confirmed{250, 5000, 7, 3, 12, 20, 2000, 0.30000000000000004, 5, 1, 1};
  Store store;
  for (const auto& [key, text] : StoredSettings(QuilletSettings::EditFields(), confirmed)) store[key] = text;
  // Two settings written under one key would overwrite each other in the map, so the size also
  // shows that the keys are distinct.
  EXPECT_EQ(store.size(), 11u);
  EXPECT_EQ(store.at("sampleSize"), "250");
  EXPECT_EQ(store.at("alpha"), "0.30000000000000004") << "every digit, as a file keeps it";
  EXPECT_EQ(Restored(store), confirmed);
  EXPECT_EQ(Restored({}), CQuillet02bDoc::kDefaultSettings) << "nothing stored: the defaults";
}

TEST(StoredSettings, ARefusedValueIsIgnoredAndTheOthersTaken) {
  struct Row {
    const char* name;
    const char* key;
    std::string text;
  };
  const Row rows[] = {
      {"below the range", "sampleSize", "9"},
      {"above the range", "speedCount", "10000001"},
      {"not an integer", "nTh", "12.5"},
      {"not a number", "nEmp", "abc"},
      {"nothing", "intervals", ""},
      {"out of the double range", "alpha", "1e400"},
      {"a level above 1", "alpha", "1.5"},
      {"no such button", "method", "2"},
      {"a second member smuggled in", "pvCycles", "100,\"sampleSize\":20"},
      {"trailing text", "speedStep", "3x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A valid neighbour in every row, under a key no row uses. It has to be taken even though the
    // row's own value is refused.
    Store store = {{"pvIntervals", "20"}};
    store[row.key] = row.text;
    QuilletSettings expected = CQuillet02bDoc::kDefaultSettings;
    expected.m_pvIntervals = 20;
    EXPECT_EQ(Restored(store), expected);
  }
}
