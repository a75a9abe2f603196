#!/usr/bin/env python3
"""The 0.95 quantile of the one-sample Kolmogorov statistic D_n, computed
without Durbin's matrix: N(t), the number of n uniforms at or below t, is a
Markov chain over the sorted bounds of {i/n - d < U_(i) < (i-1)/n + d for all
i} (Noe 1972); each step moves a binomial share of the points still above.

For small n the chain runs in exact rational arithmetic (fractions) and the
quantile is bracketed by two rationals whose exact probabilities lie on either
side of 0.95; for larger n it runs in floating point and the bracket is as
wide as the stated tolerance. Writes reference/data/kolmogorov_quantiles.csv:
n, lower, upper, arithmetic, with P(D_n < lower) < 0.95 <= P(D_n < upper).

    python3 reference/kolmogorov_quantiles.py > reference/data/kolmogorov_quantiles.csv
"""
from fractions import Fraction
import math
import sys

LEVEL = Fraction(95, 100)


def cdf(n, d, exact):
    one = Fraction(1) if exact else 1.0
    if d <= 0:
        return 0 * one
    if d >= 1:
        return one
    bounds = []
    caps = 0
    for i in range(1, n + 1):
        a = (Fraction(i, n) if exact else i / n) - d
        b = (Fraction(i - 1, n) if exact else (i - 1) / n) + d
        if a <= 0:
            caps += 1
        elif a < 1:
            bounds.append((a, 0))
        if b <= 0:
            return 0 * one
        if b < 1:
            bounds.append((b, 1))
    bounds.sort()
    bounds.append((one, 1))
    prob = {0: one}
    floors = 0
    last = 0 * one
    for t, is_upper in bounds:
        end = t >= 1
        floor = n if end else floors + is_upper
        cap = n if end else min(caps, n)
        q = one if end else (t - last) / (1 - last)
        nxt = {}
        for l, pl in prob.items():
            rest = n - l
            k0 = max(l, floor)
            r = k0 - l
            if r > rest:
                continue
            term = math.comb(rest, r) * q**r * (1 - q) ** (rest - r)
            for k in range(k0, min(cap, n) + 1):
                if r > rest:
                    break
                nxt[k] = nxt.get(k, 0 * one) + pl * term
                if q == 1 or r == rest:
                    break
                term = term * (rest - r) / (r + 1) * q / (1 - q)
                r += 1
        prob = {k: v for k, v in nxt.items() if v != 0}
        if not prob:
            return 0 * one
        if is_upper:
            floors += 1
        else:
            caps += 1
        last = t
    return prob.get(n, 0 * one)


def quantile(n, exact, width):
    level = LEVEL if exact else 0.95
    lo = Fraction(1, 2 * n) if exact else 0.5 / n
    hi = Fraction(1) if exact else 1.0
    if not exact:
        # A bracket around the limit's value, closed by regula falsi with
        # the Illinois step.
        guess = 1.3581 / math.sqrt(n)
        a, b = 0.9 * guess, 1.1 * guess
        fa, fb = cdf(n, a, False) - level, cdf(n, b, False) - level
        assert fa < 0 <= fb
        side = 0
        for _ in range(100):
            if b - a <= width:
                break
            x = b - fb * (b - a) / (fb - fa)
            if not a < x < b:
                x = (a + b) / 2
            fx = cdf(n, x, False) - level
            if fx >= 0:
                b, fb = x, fx
                if side == 1:
                    fa /= 2
                side = 1
            else:
                a, fa = x, fx
                if side == -1:
                    fb /= 2
                side = -1
        lo, hi = a, b
    while hi - lo > width:
        mid = (lo + hi) / 2
        if exact:
            # Keep the rationals short: a binary fraction near the middle.
            mid = Fraction(round(mid * 2**60), 2**60)
        if cdf(n, mid, exact) >= level:
            hi = mid
        else:
            lo = mid
    return lo, hi


def main():
    print("n,lower,upper,arithmetic")
    for n in (1, 2, 3, 4, 5, 7, 10, 13, 20, 30):
        lo, hi = quantile(n, True, Fraction(1, 10**14))
        print(f"{n},{float(lo):.17g},{float(hi):.17g},exact", flush=True)
    for n in (50, 100, 200, 500, 1000, 2000, 3000, 5000):
        lo, hi = quantile(n, False, 1e-12)
        print(f"{n},{lo:.17g},{hi:.17g},float", flush=True)


if __name__ == "__main__":
    sys.exit(main())
