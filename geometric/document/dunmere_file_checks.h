// What a Dunmere experiment file's sample record must agree with: the cells
// a sample of its parameter and size can reach, and the test results its
// own counts give.
#pragma once

#include "geometric/model/frequencies.h"
#include "platform/experiment_file.h"

// The most cells a sample of `sampleSize` values with parameter p can have,
// by any of the three methods: an exponential value is bounded by the
// smallest uniform (2^-32), the inverse search by the double precision of
// its sums, and Bernoulli trials far beyond what any sample of that size
// reaches (a value past it has a probability below 2^-40 in all).
int DunmereMaxCells(double p, int sampleSize);

// The record's chi2, d.f. and p-value recomputed from its observed and
// expected counts must be the ones stored; the first that differs is named
// ("freq.df does not match the counts, which give 5"). A record without
// cells was never tested and must hold zeros.
void CheckFrequencyTest(const JsonFields& freq, const Frequencies& f);
