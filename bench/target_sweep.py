#!/usr/bin/env python3
"""Times every sweep row (BM_*At) of the benchmarks once per target, pinned to
one core, the targets alternating round by round, and prints the medians and
every place where a wider target is slower than a narrower one, or a target
slower than the plain loop, by more than the noise.

  bench/target_sweep.py [--build build] [--cpu 3] [--rounds 3] [--noise 0.05]
                        [--filter REGEX] [--program power_bench ...]

Exit status 1 when it finds such a place, so a script can ask."""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

# Plainest first, as the benchmarks' --lanes names them.
TARGETS = ["portable", "sse4", "avx2", "avx512", "avx512dl"]
PROGRAMS = ["power_bench", "geometric_bench"]


def run(program, lanes, cpu, pattern, min_time):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        command = ["taskset", "-c", str(cpu), program, "--lanes=" + lanes,
                   "--benchmark_filter=" + pattern, "--benchmark_min_time=%g" % min_time,
                   "--benchmark_out=" + out.name, "--benchmark_out_format=json"]
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        text = open(out.name).read()
    if not text:  # no row matched
        return lanes, {}
    report = json.loads(text)
    return report["context"].get("lanes", lanes), {
        b["name"]: b["real_time"] for b in report["benchmarks"] if b.get("run_type") == "iteration"
        and not b.get("error_occurred")}


def setting(name):
    """The row's name, the plain loop's named as the row it is the plain loop of."""
    return name.replace("AtPlain/", "At/")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--cpu", type=int, default=3)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--noise", type=float, default=0.05)
    parser.add_argument("--min-time", type=float, default=0.05)
    parser.add_argument("--filter", default="At/")
    parser.add_argument("--program", action="append")
    parser.add_argument("--targets", default=",".join(TARGETS))
    parser.add_argument("--json", help="write the medians here")
    args = parser.parse_args()

    targets = args.targets.split(",")
    found = False
    medians_out = {}
    for name in args.program or PROGRAMS:
        program = os.path.join(args.build, "bench", name)
        times = {}  # setting -> target -> [real times]
        plain = {}  # setting -> [real times]
        names = {}  # target -> the name the program gave it
        for r in range(args.rounds):
            # Each round starts one target later, so that no target always runs first.
            order = targets[r % len(targets):] + targets[:r % len(targets)]
            for lanes in order:
                shown, rows = run(program, lanes, args.cpu, args.filter, args.min_time)
                names[lanes] = shown
                for row, t in rows.items():
                    times.setdefault(setting(row), {}).setdefault(lanes, []).append(t)
            _, rows = run(program, targets[-1], args.cpu, args.filter.replace("At/", "AtPlain/"),
                          args.min_time)
            for row, t in rows.items():
                plain.setdefault(setting(row), []).append(t)

        available = [t for t in targets if any(t in v for v in times.values())]
        # Targets the processor lacks fall back to a narrower one: keep the first of each name.
        distinct = []
        for t in available:
            if names.get(t) not in [names.get(d) for d in distinct]:
                distinct.append(t)
        print("%s (cpu %d, %d rounds, medians of real time; load %s)" %
              (name, args.cpu, args.rounds, os.getloadavg()[0]))
        print("%-58s %10s " % ("row", "plain") + " ".join("%10s" % names[t] for t in distinct))
        for row in sorted(times):
            med = {t: statistics.median(times[row][t]) for t in distinct if t in times[row]}
            base = statistics.median(plain[row]) if row in plain else None
            medians_out.setdefault(name, {})[row] = {"plain": base, **{names[t]: v for t, v in med.items()}}
            marks = []
            for i, wide in enumerate(distinct):
                for narrow in distinct[:i]:
                    if wide in med and narrow in med and med[wide] > med[narrow] * (1 + args.noise):
                        marks.append("%s %.0f%% slower than %s" %
                                     (names[wide], 100 * (med[wide] / med[narrow] - 1), names[narrow]))
                if base is not None and wide in med and med[wide] > base * (1 + args.noise):
                    marks.append("%s slower than plain" % names[wide])
            print("%-58s %10s " % (row, "%.4g" % base if base is not None else "-") +
                  " ".join("%10.4g" % med[t] if t in med else "%10s" % "-" for t in distinct) +
                  ("  <- " + "; ".join(marks) if marks else ""))
            found = found or bool(marks)
        print()
    if args.json:
        with open(args.json, "w") as f:
            json.dump(medians_out, f, indent=1)
    print("inversions found" if found else "no inversion beyond %.0f%%" % (100 * args.noise))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
