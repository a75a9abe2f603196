// A field row names its range as the values a front end may give unchanged:
// OK's range narrowed by the change handler's clamp, open ends named as open.
#include "platform/fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

struct Owner {
  int count = 0;
  double level = 0.0;
  int choice = 0;
};

constexpr int kIds[] = {10, 11, 12};
constexpr const char* kWords[] = {"first", "second", "third"};

struct Row {
  const char* name;
  EditField<Owner> field;
  const char* rangeText;
  const char* rangeMessage;
  double kept, refused;  // a value accepted unchanged, one refused
};

const Row kRows[] = {
    {"integer, no clamp", IntField<Owner>(1, "m_count", "count", "count", "", &Owner::count, 10, 10000),
     "10 to 10000", "Please enter an integer between 10 and 10000.", 10, 9},
    {"integer, clamp narrower than OK",
     IntField<Owner>(1, "m_count", "count", "count", "", &Owner::count, 0, 100000,
                     FieldClamp::Between(1, 100000)),
     "1 to 100000", "Please enter an integer between 1 and 100000.", 1, 0},
    {"integer, clamp wider than OK",
     IntField<Owner>(1, "m_count", "count", "count", "", &Owner::count, 0, 100000,
                     FieldClamp::Between(1, 1000000)),
     "1 to 100000", "Please enter an integer between 1 and 100000.", 100000, 100001},
    {"number, open low end",
     DoubleField<Owner>(2, "m_level", "level", "level", "", &Owner::level, 0.0, 1.0,
                        FieldClamp{0.0, false, 1.0, true, 0.01, 1.0}),
     "above 0 up to 1", "Please enter a number above 0 up to 1.", 1e-300, 0.0},
    {"number, open high end",
     DoubleField<Owner>(2, "m_level", "level", "level", "", &Owner::level, 0.0, 1.0,
                        FieldClamp{0.01, true, 1.0, false, 0.01, 0.99}),
     "0.01 to below 1", "Please enter a number from 0.01 to below 1.", 0.995, 1.0},
    {"number, both ends open",
     DoubleField<Owner>(2, "m_level", "level", "level", "", &Owner::level, 0.0, 1.0,
                        FieldClamp{0.0, false, 1.0, false, 0.5, 0.5}),
     "above 0 to below 1", "Please enter a number above 0 and below 1.", 0.5, 1.0},
    {"number, narrow closed clamp",
     DoubleField<Owner>(2, "m_level", "level", "level", "", &Owner::level, 0.0, 1.0,
                        FieldClamp::Between(0.00001, 1.0)),
     "1e-05 to 1", "Please enter a number between 1e-05 and 1.", 0.00001, 0.0000099},
};

}  // namespace

TEST(FieldTable, RangesAreTheValuesKeptUnchanged) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.field.RangeText(), row.rangeText);
    EXPECT_EQ(row.field.RangeMessage(), row.rangeMessage);
    EXPECT_TRUE(row.field.Accepts(row.kept));
    EXPECT_FALSE(row.field.Accepts(row.refused));
    // A value from the command line or a file: kept as it is, or refused
    // with the same range message.
    const Outcome<double> kept = row.field.Take(row.kept);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, row.kept);
    const Outcome<double> refused = row.field.Take(row.refused);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.message(), row.rangeMessage);
  }
}

// The largest double below an open bound shows as the bound in 15 digits, so
// a dialog cannot keep it; the command line and files take it exactly.
TEST(FieldTable, ANumberJustBelowAnOpenBoundIsTakenExactly) {
  struct Owner {
    double level = 0.0;
  };
  const auto field = DoubleField<Owner>(2, "m_level", "level", "level", "", &Owner::level, 0.0, 1.0,
                                        FieldClamp{0.01, true, 1.0, false, 0.01, 0.99});
  const double below = std::nextafter(1.0, 0.0);
  EXPECT_FALSE(field.Accepts(below));
  EXPECT_TRUE(field.Admits(below));
  const Outcome<double> taken = field.Take(below);
  ASSERT_TRUE(taken);
  EXPECT_EQ(*taken, below);
  EXPECT_FALSE(field.Take(1.0));
  EXPECT_FALSE(field.Admits(0.0099));
}

// A number is taken as its field shows it, 15 digits, which is what the
// dialog's OK reads back; each field stores into its own member.
TEST(FieldTable, TakenAsShownAndStoredInTheMember) {
  constexpr EditField<Owner> level =
      DoubleField<Owner>(2, "m_level", "level", "level", "", &Owner::level, 0.0, 1.0);
  constexpr EditField<Owner> count =
      IntField<Owner>(1, "m_count", "count", "count", "", &Owner::count, 0, 100);
  const Outcome<double> shown = level.Take(0.30000000000000004);
  ASSERT_TRUE(shown);
  EXPECT_EQ(*shown, 0.3);
  Owner o;
  level.Set(o, *shown);
  count.Set(o, 42);
  EXPECT_EQ(o.level, 0.3);
  EXPECT_EQ(o.count, 42);
  EXPECT_EQ(count.Value(o), 42);
  const EditField<Owner> table[] = {level, count};
  EXPECT_EQ(RowOf<Owner>(table, table[1]), &table[1]);
  EXPECT_EQ(RowOf<Owner>(table, level), nullptr);  // the same row, but not this table's
}

TEST(FieldTable, ChoicesByWord) {
  const EditField<Owner> f =
      ChoiceField<Owner>("m_choice", "choice", "choice", "", &Owner::choice, kIds, kWords);
  EXPECT_EQ(f.ChoiceWords(), "first, second or third");
  EXPECT_EQ(f.ChoiceIndex("second"), 1);
  EXPECT_EQ(f.ChoiceIndex("Second"), std::nullopt);
  EXPECT_EQ(f.id, 10);
  EXPECT_EQ(f.validMax, 2.0);  // OK checks the index
  EXPECT_FALSE(f.IsEdit());
}
