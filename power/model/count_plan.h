// The one choice of the target a sample is counted on, made once per run from
// the sample: the switch's target, or narrower vectors where a wide group of
// variates costs more than it gives. Every target gives the same numbers; the
// plan only says which is the faster.
#pragma once

#include "common/lanes_isa.h"

// A sample shorter than one group of the widest vectors (AVX-512: 8 chains of
// 16 lanes, 128 variates) of few draws each pays more for setting up and
// storing that group than its multiplies save: its lanes draw on vectors of
// at most kShortSampleVectorBytes. From kShortSampleWideMinDraws draws a
// variate the wide group pays again. Variates of one draw counted while they
// are drawn (CountDrawnAbove) keep the switch's target: that kernel exists
// only where compares give bit masks.
// One thread, AVX2 against AVX-512, alternating (bench/target_sweep.py):
// P-Levels defaults (N 100, n 5, 1000 tests) 0.080 against 0.096 ms, n 20
// 0.108 against 0.101; the sample test by maximum, N 100, n 1: 0.206 against
// 0.228 us; BM_MaxLanesRun, 100 variates of 1 draw 7.4 against 21.7 ns, of 5
// draws 14 against 24, of 10 draws 23 against 27, of 20 draws 43 against 33;
// from 128 variates AVX-512 is the faster (P-Levels, N 300, n 5: 0.124 and
// 0.189 ms against 0.119 and 0.153, equal-width and quantile cells).
inline constexpr int kShortSampleVectorBytes = 32;
inline constexpr int kShortSampleWideMinDraws = 20;

// Whether a sample of `size` variates of `draws` draws is short on `target`.
bool IsShortSample(int draws, int size, LaneIsa target);

// The target a run's samples of `size` variates of `draws` draws each are
// counted on: the switch's, or a narrower one for a short sample. Asked once
// per run, never per variate.
LaneIsa PlanCountTarget(int draws, int size);
