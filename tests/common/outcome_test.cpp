/*
 * Checks that an Outcome holds either a value or a failure message, and that a message can be
 * passed up. Half fails on odd numbers and Check puts its own words in front, so Check(3) ends as
 * "cannot halve: 3 is odd".
 */
#include "common/outcome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

Outcome<int> Half(int n) {
  if (n % 2 != 0) return Failure(std::to_string(n) + " is odd");
  return n / 2;
}

Outcome<> Check(int n) {
  const Outcome<int> half = Half(n);
  if (!half) return Failure("cannot halve: " + half.message());
  return {};
}

TEST(Outcome, CarriesTheValueOrTheMessage) {
  const Outcome<int> even = Half(8);
  ASSERT_TRUE(even);
  EXPECT_EQ(*even, 4);
  const Outcome<int> odd = Half(7);
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.message(), "7 is odd");
}

TEST(Outcome, VoidPassesAMessageOn) {
  EXPECT_TRUE(Check(2).ok());
  const Outcome<> failed = Check(3);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.message(), "cannot halve: 3 is odd");
}

TEST(Outcome, HoldsValuesThatOnlyMove) {
  Outcome<std::unique_ptr<int>> made = std::make_unique<int>(5);
  ASSERT_TRUE(made);
  // Dereferencing the moved Outcome lets the pointer be moved out; a unique_ptr cannot be copied.
  const std::unique_ptr<int> taken = *std::move(made);
  EXPECT_EQ(*taken, 5);
  // A string value is a value, never mistaken for a message.
  const Outcome<std::string> text = std::string("text");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "text");
}

}  // namespace
