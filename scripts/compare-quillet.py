#!/usr/bin/env python3
"""Runs one set of Quillet experiments (the sample test and P-Levels, both
methods and both cell layouts, small to large exponents, 1, 2 and 15 threads)
with two builds of the program and reports every run whose JSON loses or
changes a value of the old one, or whose messages differ. Keys that only the
new one has are listed, not counted. The speed test measures the clock and is
left out.

    scripts/compare-quillet.py OLD_QUILLET NEW_QUILLET
"""
import json
import subprocess
import sys


def runs():
    for threads in (1, 2, 15):
        for method in ("max", "inverse"):
            for chopping in ("equal-width", "quantile"):
                for n in (1, 5, 50, 2000):
                    for args in (
                        f"sample-test --n-emp {n} --n-th {n} --sample-size 10000",
                        f"sample-test --n-emp {n} --n-th 3 --sample-size 500 --intervals 20",
                        f"p-levels --n-emp {n} --n-th {n}",
                        f"p-levels --n-emp {n} --n-th {n} --sample-size 1000 --pv-cycles 3000"
                        " --intervals 50 --alpha 0.05",
                    ):
                        yield (f"{args} --method {method} --chopping {chopping} --threads {threads}"
                               " --seed 12345 --json").split()


def run(program, args):
    done = subprocess.run([program] + args, capture_output=True, text=True, check=False)
    try:
        # Numbers kept as their text, so that a changed last digit shows.
        out = json.loads(done.stdout, parse_float=str, parse_int=str)
    except ValueError:
        out = done.stdout
    return out, done.stderr, done.returncode


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    old_program, new_program = sys.argv[1:]
    count = differ = 0
    new_keys = set()
    for args in runs():
        count += 1
        old, old_err, old_rc = run(old_program, args)
        new, new_err, new_rc = run(new_program, args)
        if isinstance(old, dict) and isinstance(new, dict):
            new_keys |= set(new) - set(old)
            same = all(key in new and new[key] == value for key, value in old.items())
        else:
            same = old == new
        if not same or old_err != new_err or old_rc != new_rc:
            differ += 1
            print("differs: " + " ".join(args))
    if new_keys:
        print("keys only the new build writes: " + ", ".join(sorted(new_keys)))
    print(f"{count} runs, {differ} differ")
    sys.exit(1 if differ else 0)


if __name__ == "__main__":
    main()
