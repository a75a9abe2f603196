#!/usr/bin/python3
"""Quillet's large P-Levels shape written the way numpy would do it: the
maximum of n uniforms for each variate, equiprobable cells, the chi-squared
statistic and its p-value per test. Prints numpy's draws per second, to set
beside power_bench's BM_PLevelsLarge. Needs Debian's python3-numpy.

    /usr/bin/python3 bench/numpy_quillet.py [tests] [lcg]

With "lcg" the uniforms are Quillet's own (state times 663608941 modulo 2^32,
the maximum of n states taken as integers), 10000 variates side by side, so
numpy computes the program's very numbers; otherwise numpy's default generator.
"""
import math
import sys
import time

import numpy as np

N_EMP = N_TH = 100
SAMPLE = 10000
CELLS = 10


def chi2_tail(x, df):
    """Upper tail of chi-squared with an even or odd number of degrees of freedom."""
    if df % 2 == 0:
        term = total = math.exp(-x / 2)
        for i in range(1, df // 2):
            term *= x / (2 * i)
            total += term
        return total
    total = math.erfc(math.sqrt(x / 2))
    term = math.sqrt(2 * x / math.pi) * math.exp(-x / 2)
    for i in range(1, (df + 1) // 2):
        total += term
        term *= x / (2 * i + 1)
    return total


MULTIPLIER = 663608941
SCALE = 2.32830643654e-10


def lcg_maxima(state, lane_start, step):
    """The largest state of each variate, N_EMP draws each, variates in turn."""
    lanes = (lane_start * np.uint32(state)).astype(np.uint32)
    best = np.zeros_like(lanes)
    for _ in range(N_EMP):
        lanes *= step
        np.maximum(best, lanes, out=best)
    return best


def main():
    tests = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    lcg = len(sys.argv) > 2 and sys.argv[2] == "lcg"
    rng = np.random.default_rng(1)
    jump = pow(MULTIPLIER, N_EMP, 1 << 32)
    lane_start = np.array([pow(jump, v, 1 << 32) for v in range(SAMPLE)], dtype=np.uint32)
    step = np.uint32(MULTIPLIER)
    state = 1
    expected = SAMPLE / CELLS
    hits = 0
    start = time.perf_counter()
    for _ in range(tests):
        if lcg:
            x = lcg_maxima(state, lane_start, step) * SCALE
            state = state * pow(jump, SAMPLE, 1 << 32) % (1 << 32)
        else:
            x = rng.random((SAMPLE, N_EMP)).max(axis=1)
        cells = np.minimum((CELLS * x**N_TH).astype(np.int64), CELLS - 1)
        counts = np.bincount(cells, minlength=CELLS)
        stat = float(((counts - expected) ** 2 / expected).sum())
        hits += chi2_tail(stat, CELLS - 1) < 0.2
    seconds = time.perf_counter() - start
    draws = tests * SAMPLE * N_EMP
    source = "Quillet's generator" if lcg else "numpy's generator"
    print(f"numpy {np.__version__}, {source}: {tests} tests, {draws:.3g} draws in {seconds:.3f} s, "
          f"{draws / seconds / 1e6:.1f} M draws/s, {seconds / draws * 1e9:.3f} ns a draw, reject rate {hits / tests}")


if __name__ == "__main__":
    main()
