#!/usr/bin/python3
"""Quillet's large P-Levels run written plainly in numpy, as a numpy user would:
per test, the maximum of n uniforms for each of 10000 variates
(rng.random((N, n)).max(axis=1)), the counts in 10 equiprobable cells of
F(x) = x^n (np.histogram), the chi-squared statistic and its p-value, and
the p-values counted into 50 cells at the end. Timed on a sub-sample of the
run's 100000 tests and scaled per draw. Needs Debian's python3-numpy.

    /usr/bin/python3 bench/numpy_quillet.py [tests] [--quillet PATH] [--threads T] [--lcg]

--quillet runs the program's whole P-Levels run of the same shape (100000 tests,
1e11 draws) right after, and prints its user CPU and wall per draw beside
numpy's and their ratio. --lcg draws Quillet's own uniforms instead (state times
663608941 modulo 2^32, 10000 lanes side by side), numpy's bare arithmetic
on the program's very numbers, for comparison only.
"""
import argparse
import math
import resource
import subprocess
import time

import numpy as np

N_EMP = N_TH = 100
SAMPLE = 10000
CELLS = 10
PV_CELLS = 50
ALPHA = 0.2
FULL_TESTS = 100000
MULTIPLIER = 663608941
SCALE = 2.32830643654e-10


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


def lcg_maxima(state, lane_start, step):
    """The largest state of each variate, N_EMP draws each, variates in turn."""
    lanes = (lane_start * np.uint32(state)).astype(np.uint32)
    best = np.zeros_like(lanes)
    for _ in range(N_EMP):
        lanes *= step
        np.maximum(best, lanes, out=best)
    return best


def numpy_run(tests, lcg):
    rng = np.random.default_rng(1)
    jump = pow(MULTIPLIER, N_EMP, 1 << 32)
    lane_start = np.array([pow(jump, v, 1 << 32) for v in range(SAMPLE)], dtype=np.uint32)
    step = np.uint32(MULTIPLIER)
    state = 1
    # Equiprobable cells of F(x) = x^n: edges (j/k)^(1/n).
    edges = (np.arange(CELLS + 1) / CELLS) ** (1.0 / N_TH)
    expected = SAMPLE / CELLS
    p_values = np.empty(tests)
    start = time.perf_counter()
    for i in range(tests):
        if lcg:
            x = lcg_maxima(state, lane_start, step) * SCALE
            state = state * pow(jump, SAMPLE, 1 << 32) % (1 << 32)
        else:
            x = rng.random((SAMPLE, N_EMP)).max(axis=1)
        counts, _ = np.histogram(x, edges)
        stat = float(((counts - expected) ** 2 / expected).sum())
        p_values[i] = chi2_tail(stat, CELLS - 1)
    pv_counts, _ = np.histogram(p_values, PV_CELLS, (0.0, 1.0))
    reject = float((p_values < ALPHA).mean())
    seconds = time.perf_counter() - start
    assert pv_counts.sum() == tests
    return seconds, reject


def quillet_run(path, threads):
    cmd = [path, "p-levels", "--json", "--seed", "1", "--method", "max", "--chopping", "quantile",
           "--n-emp", str(N_EMP), "--n-th", str(N_TH), "--sample-size", str(SAMPLE), "--intervals",
           str(CELLS), "--pv-cycles", str(FULL_TESTS), "--pv-intervals", str(PV_CELLS), "--threads",
           str(threads)]
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return after.ru_utime - before.ru_utime, wall


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tests", nargs="?", type=int, default=50)
    parser.add_argument("--quillet")
    parser.add_argument("--threads", type=int, default=1)
    parser.add_argument("--lcg", action="store_true")
    args = parser.parse_args()
    seconds, reject = numpy_run(args.tests, args.lcg)
    draws = args.tests * SAMPLE * N_EMP
    per_draw = seconds / draws
    source = "Quillet's generator" if args.lcg else "numpy's generator"
    print(f"numpy {np.__version__}, {source}: {args.tests} tests, {draws:.3g} draws in {seconds:.3f} s, "
          f"{per_draw * 1e9:.4f} ns a draw ({1 / per_draw / 1e6:.1f} M draws/s), reject rate {reject:.3f}; "
          f"the whole run of {FULL_TESTS} tests would take {per_draw * FULL_TESTS * SAMPLE * N_EMP:.0f} s")
    if args.quillet:
        user, wall = quillet_run(args.quillet, args.threads)
        full = FULL_TESTS * SAMPLE * N_EMP
        print(f"Quillet, {args.threads} thread(s), {FULL_TESTS} tests ({full:.3g} draws): user CPU {user:.3f} s "
              f"({user / full * 1e12:.2f} ps a draw), wall {wall:.3f} s; numpy per draw against Quillet's "
              f"CPU {per_draw * full / user:.0f}x, against its wall {per_draw * full / wall:.0f}x")


if __name__ == "__main__":
    main()
