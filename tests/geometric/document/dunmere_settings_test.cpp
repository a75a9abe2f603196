#include "geometric/document/dunmere_settings.h"

#include <gtest/gtest.h>

#include "common/run_control.h"
#include "common/uniform.h"
#include "geometric/document/dunmere_experiments.h"

// The count before OK is the run's own: exact where every value takes one
// draw, the mean where Bernoulli trials take 1 / p a value on average.
TEST(DunmereSettings, PlannedDrawsAreWhatTheRunsDraw) {
  SeedFixed();
  RunControl control;
  for (int method : {1, 2}) {
    SCOPED_TRACE(method);
    const SampleSettings sample{method, 0.3, 500};
    EXPECT_EQ(::Run(sample, control).draws, PlannedDraws(sample).draws);
    EXPECT_FALSE(PlannedDraws(sample).expected);
    const PLevelsSettings plev{method, 0.3, 50, 0.3, 40};
    EXPECT_EQ(::Run(plev, control).record.draws, PlannedDraws(plev).draws);
    const PowerSettings power{method, 0.3, 50, 0.05, 30};
    EXPECT_EQ(::Run(power, control).record.draws, PlannedDraws(power).draws);
    EXPECT_EQ(PlannedDraws(power).draws, 19u * 30u * 50u);
  }
  // 50000 values of mean 5 trials, standard deviation sqrt(50000 * 20) = 1000.
  const SampleSettings trials{0, 0.2, 50000};
  const PlannedDrawCount planned = PlannedDraws(trials);
  EXPECT_TRUE(planned.expected);
  EXPECT_EQ(planned.draws, 250000u);
  EXPECT_NEAR(static_cast<double>(::Run(trials, control).draws), 250000.0, 5000.0);
  const TimeSettings time{2000, 0.1, 0.5};
  EXPECT_NEAR(static_cast<double>(::Run(time, control).times.draws),
              static_cast<double>(PlannedDraws(time).draws),
              0.02 * static_cast<double>(PlannedDraws(time).draws));
  EXPECT_EQ(PlannedDraws(time).draws, PlannedDraws(TimeSettings{2000, 0.5, 0.1}).draws);
}
