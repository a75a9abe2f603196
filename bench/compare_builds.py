#!/usr/bin/python3
"""Two builds' speed side by side, alternating, as a Markdown table.

    bench/compare_builds.py OLD_BUILD NEW_BUILD [--rounds R] [--quick] [-o TABLE.md]

The benchmark rows the runs spend time in, and whole command-line runs.
Each build dir needs bench/power_bench, bench/geometric_bench,
shell/Quillet0.2b and shell/Dunmere. For each target (--targets, default
avx512 and avx2) every selected row runs once a round in each build, the
two builds one after the other, the order turned every round; a row on one
thread is pinned to one CPU (--cpu), a row on several is not. A row without
a lane argument runs alone in its process, so that --lanes holds for it
whatever the build does at the end of other rows. Its figure is the CPU time
an iteration on one thread (the process's where the row counts it), the wall
and the process's CPU time on several. Whole runs are timed as processes (CPU and wall) on the
widest target, which the programs cannot be told otherwise.

The table gives each figure's median over the rounds and the median of the
per-round ratios new/old, which holds when the machine's speed drifts
between rounds; a ratio above --limit (1.05) is flagged.
"""
import argparse
import datetime
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_table  # noqa: E402  (beside this file)

PROGRAMS = {"power_bench": "bench/power_bench", "geometric_bench": "bench/geometric_bench",
            "Quillet0.2b": "shell/Quillet0.2b", "Dunmere": "shell/Dunmere"}

# A target: the benchmarks' --lanes value and the label their lane rows
# carry, plainest first. A build without a target runs the widest it has
# below it.
TARGETS = {
    "portable": ("portable", "portable"),
    "sse4": ("sse4", "SSE4"),
    "avx2": ("avx2", "AVX2"),
    "avx512": ("avx512", "AVX-512"),
    "avx512dl": ("avx512dl", "AVX-512 DL"),
}

# The rows the runs spend time in; the plain definitions' rows (Baseline,
# baseline) time the references, not the program.
SELECTED = {
    "power_bench": [
        r"^(Q1|Q2|PLevelsDefaults)_Threads", r"^BM_SampleTest/", r"^BM_PLevelsPerVariate/",
        r"^BM_PLevelsLarge/",
    ],
    "geometric_bench": [
        r"^(D1|D2|PLevelsDefault|PowerDefault)/(?!baseline/)", r"^DScaling/",
        r"^BM_PreparedTests/", r"^BM_TalliedTests/", r"^BM_ScanBernoulli/",
        r"^BM_CountBernoulli/", r"^BM_CountSteps/",
    ],
}

# Families whose rows take the target as an argument: its place among the
# row's arguments. The value is the target's place among those the build
# offers, which differs between builds, so it is read from the labels.
LANE_ARGUMENT = {
    "BM_PreparedTests": -1, "BM_TalliedTests": -1, "BM_ScanBernoulli": -1,
    "BM_CountBernoulli": -1, "BM_CountSteps": 2,
}
# A quick run of a lane family that shows every target's argument.
LANE_PROBE = ("geometric_bench", "BM_CountBernoulli/200/4096/")

# A row renamed between builds: (program, old name's pattern, new name).
NAME_MAP = [
    # e.g. ("power_bench", r"^BM_OldName/(.*)$", r"BM_NewName/\1"),
]

# Whole runs: (name, program, arguments, one thread). A run on one thread is
# pinned; the others use the CPUs the process may use, as a user's run does.
WHOLE_RUNS = [
    ("Quillet sample-test (defaults)", "Quillet0.2b", ["sample-test", "--seed", "1"], False),
    ("Quillet p-levels (defaults)", "Quillet0.2b", ["p-levels", "--seed", "1"], False),
    ("Quillet speed-test (defaults)", "Quillet0.2b", ["speed-test", "--seed", "1"], False),
    ("Quillet p-levels max n 100, 10000 x 100000, quantile", "Quillet0.2b",
     ["p-levels", "--seed", "1", "--method", "max", "--n-emp", "100", "--n-th", "100",
      "--sample-size", "10000", "--pv-cycles", "100000", "--chopping", "quantile"], False),
    ("Quillet p-levels max n 100, 10000 x 20000, quantile, 1 thread", "Quillet0.2b",
     ["p-levels", "--seed", "1", "--method", "max", "--n-emp", "100", "--n-th", "100",
      "--sample-size", "10000", "--pv-cycles", "20000", "--chopping", "quantile"], True),
    ("Quillet p-levels max n 50, 20 cells, 1000 x 100000, 1 thread", "Quillet0.2b",
     ["p-levels", "--seed", "1", "--method", "max", "--n-emp", "50", "--n-th", "50",
      "--intervals", "20", "--sample-size", "1000", "--pv-cycles", "100000"], True),
    ("Quillet p-levels inverse n 5, 10000 x 100000, quantile, 1 thread", "Quillet0.2b",
     ["p-levels", "--seed", "1", "--method", "inverse", "--sample-size", "10000",
      "--pv-cycles", "100000", "--chopping", "quantile"], True),
    ("Dunmere sample (defaults)", "Dunmere", ["sample"], False),
    ("Dunmere p-levels (defaults)", "Dunmere", ["p-levels"], False),
    ("Dunmere power (defaults)", "Dunmere", ["power"], False),
    ("Dunmere time (defaults)", "Dunmere", ["time"], False),
    ("Dunmere p-levels bernoulli p 0.05, 10000 x 10000", "Dunmere",
     ["p-levels", "--method", "bernoulli", "--p", "0.05", "--p-hyp", "0.05", "--size", "10000",
      "--repeats", "10000"], False),
    ("Dunmere p-levels bernoulli p 0.05, 10000 x 10000, 1 thread", "Dunmere",
     ["p-levels", "--method", "bernoulli", "--p", "0.05", "--p-hyp", "0.05", "--size", "10000",
      "--repeats", "10000"], True),
    ("Dunmere p-levels bernoulli p 0.01, 100000 x 2000", "Dunmere",
     ["p-levels", "--method", "bernoulli", "--p", "0.01", "--p-hyp", "0.01", "--size", "100000",
      "--repeats", "2000"], False),
    ("Dunmere power exponential p 0.5, 10000 x 10000, 1 thread", "Dunmere",
     ["power", "--method", "exponential", "--p", "0.5", "--size", "10000", "--repeats",
      "10000"], True),
    ("Dunmere p-levels exponential p 0.0001, 10000 x 2000, 1 thread", "Dunmere",
     ["p-levels", "--method", "exponential", "--p", "0.0001", "--p-hyp", "0.0001", "--size",
      "10000", "--repeats", "2000"], True),
    # From about 2700 tests the band's quantile is the series', cheap: the time is the sampling's.
    ("Dunmere p-levels exponential p 0.0001, 10000 x 10000, 1 thread", "Dunmere",
     ["p-levels", "--method", "exponential", "--p", "0.0001", "--p-hyp", "0.0001", "--size",
      "10000", "--repeats", "10000"], True),
    ("Dunmere p-levels inverse p 0.001, 100000 x 10000, 1 thread", "Dunmere",
     ["p-levels", "--method", "inverse", "--p", "0.001", "--p-hyp", "0.001", "--size", "100000",
      "--repeats", "10000"], True),
    ("Dunmere power inverse p 0.2, 100000 x 1000", "Dunmere",
     ["power", "--method", "inverse", "--p", "0.2", "--size", "100000", "--repeats", "1000"],
     False),
]
# --quick keeps these whole runs.
QUICK_WHOLE_RUNS = {"Quillet p-levels (defaults)", "Dunmere p-levels (defaults)",
                    "Dunmere p-levels bernoulli p 0.05, 10000 x 10000, 1 thread"}


class CompareError(Exception):
    pass


def run(command, what):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise CompareError(f"{what}: exit {result.returncode}: {result.stderr.strip()[-500:]}")
    return result.stdout


def binary(build, program):
    path = os.path.join(build, PROGRAMS[program])
    if not os.access(path, os.X_OK):
        raise CompareError(f"{path}: no such program (build the benchmarks and the programs)")
    return path


def list_rows(build, program):
    out = run([binary(build, program), "--benchmark_list_tests=true"], f"{build}: {program}")
    return [line.strip() for line in out.splitlines() if line.strip()]


def family_and_arguments(name):
    parts = name.split("/")
    return parts[0], parts[1:]


def lane_place(name):
    family, arguments = family_and_arguments(name)
    if family not in LANE_ARGUMENT:
        return None
    # Options such as real_time or threads:N are no arguments.
    places = [i for i, a in enumerate(arguments) if re.fullmatch(r"\d+", a)]
    return places[LANE_ARGUMENT[family]]


def benchmark(build, program, names, lanes, min_time, cpu):
    """One process running exactly these rows; its JSON rows by name."""
    fd, out = tempfile.mkstemp(prefix="compare-", suffix=".json")
    os.close(fd)
    try:
        command = [binary(build, program), f"--lanes={lanes}",
                   "--benchmark_filter=^(" + "|".join(re.escape(n) for n in names) + ")$",
                   f"--benchmark_min_time={min_time}", f"--benchmark_out={out}",
                   "--benchmark_out_format=json"]
        if cpu is not None:
            command = ["taskset", "-c", str(cpu)] + command
        run(command, f"{build}: {program} {' '.join(names[:2])}")
        report = make_table.load(out)
    except make_table.ReportError as e:
        raise CompareError(str(e)) from e
    finally:
        os.unlink(out)
    rows = {}
    for name, row, _ in make_table.rows_of(report):
        if row.get("error_occurred"):
            raise CompareError(f"{build}: {program} {name}: {row.get('error_message')}")
        rows[name] = row
    missing = set(names) - set(rows)
    if missing:
        raise CompareError(f"{build}: {program} ran no row {sorted(missing)[0]}")
    return rows


def lane_arguments(build, min_time):
    """Each target's lane argument in this build, from the probe's labels."""
    program, prefix = LANE_PROBE
    names = [n for n in list_rows(build, program) if n.startswith(prefix)]
    rows = benchmark(build, program, names, "avx512", min_time, None)
    found = {}
    for name, row in rows.items():
        label = row.get("label", "").split(",")[0].strip()
        found[label] = family_and_arguments(name)[1][lane_place(name)]
    return found


def standing_in(lanes, target):
    """The target a build runs for this one: itself, or the widest below it."""
    names = list(TARGETS)
    for name in reversed(names[:names.index(target) + 1]):
        if TARGETS[name][1] in lanes:
            return name
    raise CompareError(f"no target at or below {target} among {', '.join(lanes)}")


def threads_of(name):
    """The threads a row runs on: 1, or 0 for several."""
    m = re.search(r"/threads:(\d+)", name) or re.search(r"_Threads(\d+|All)/", name)
    if m:
        return 1 if m.group(1) == "1" else 0
    family, arguments = family_and_arguments(name)
    if family in ("D1", "D2", "DScaling", "PLevelsDefault", "PowerDefault"):
        numbers = [a for a in arguments if re.fullmatch(r"\d+", a)]
        return 1 if numbers[-1] == "1" else 0
    return 1


def figures_ns(row, threads):
    """What a row costs: CPU on one thread, the process's where counted; on
    several the wall, and the process's CPU where counted."""
    if threads == 1:
        if "cpu_s" in row:
            return [(row["cpu_s"] * 1e9, "CPU")]
        return [(row["cpu_time"] * make_table.TIME_UNITS[row.get("time_unit", "ns")], "CPU")]
    return [(make_table.time_ns(row), "wall")] + (
        [(row["cpu_s"] * 1e9, "CPU")] if "cpu_s" in row else [])


def canonical(name, lane_value):
    """A lane row's name with its target argument as L."""
    place = lane_place(name)
    if place is None:
        return name
    family, arguments = family_and_arguments(name)
    if arguments[place] != lane_value:
        return None
    arguments = list(arguments)
    arguments[place] = "L"
    return "/".join([family] + arguments)


def renamed(program, old_name):
    for where, pattern, new in NAME_MAP:
        if where == program and re.match(pattern, old_name):
            return re.sub(pattern, new, old_name)
    return old_name


class Job:
    """Rows run in one process per build: (program, target, names by build)."""

    def __init__(self, program, target, old_names, new_names, keys, threads, runs):
        self.program, self.target = program, target
        self.names = {"old": old_names, "new": new_names}
        self.keys, self.threads = keys, threads
        # The target each build runs for this one.
        self.runs = runs


def plan_jobs(builds, targets, min_time, only):
    jobs, notes = [], []
    lanes = {side: lane_arguments(build, min_time) for side, build in builds.items()}
    for target in targets:
        for side in builds:
            other = standing_in(lanes[side], target)
            if other != target:
                notes.append(f"the {side} build has no {target}: its {other} stands in")
    for program, patterns in SELECTED.items():
        listed = {side: list_rows(build, program) for side, build in builds.items()}
        for target in targets:
            rows = {}
            for side in ("old", "new"):
                value = lanes[side].get(TARGETS[standing_in(lanes[side], target)][1])
                for name in listed[side]:
                    current = renamed(program, name) if side == "old" else name
                    if not any(re.search(p, current) for p in patterns):
                        continue
                    if lane_place(current) is not None and value is None:
                        continue
                    key = canonical(current, value)
                    if key is not None and (only is None or re.search(only, key)):
                        rows.setdefault(key, {})[side] = name
            lone = sorted(k for k, v in rows.items() if len(v) == 1)
            for key in lone:
                side = "new" if "new" in rows[key] else "old"
                notes.append(f"{program} {key} ({target}): only in the {side} build")
            both = [k for k, v in rows.items() if len(v) == 2]
            groups = {}
            for key in both:
                if lane_place(rows[key]["new"]) is not None:
                    groups.setdefault(family_and_arguments(key)[0], []).append(key)
                else:
                    groups[key] = [key]
            for keys in groups.values():
                jobs.append(Job(program, target, [rows[k]["old"] for k in keys],
                                [rows[k]["new"] for k in keys], keys, threads_of(keys[0]),
                                {side: standing_in(lanes[side], target) for side in builds}))
    return jobs, notes


def timed(command, cpu):
    """Wall and user + system seconds of one process."""
    if cpu is not None:
        command = ["taskset", "-c", str(cpu)] + command
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    stderr = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise CompareError(f"{' '.join(command)}: exit {process.returncode}: {stderr[-500:]}")
    return wall, usage.ru_utime + usage.ru_stime


def measure(args, builds, jobs, whole_runs, progress):
    """figures[(section, key, target, measure)][side] = [one figure a round]."""
    figures = {}
    for rnd in range(args.rounds):
        order = ("old", "new") if rnd % 2 == 0 else ("new", "old")
        for job in jobs:
            cpu = args.cpu if job.threads == 1 else None
            for side in order:
                runs = job.runs[side]
                rows = benchmark(builds[side], job.program, job.names[side], TARGETS[runs][0],
                                 args.min_time, cpu)
                for key, name in zip(job.keys, job.names[side]):
                    check_label(rows[name], runs, builds[side], name)
                    for value, kind in figures_ns(rows[name], job.threads):
                        cell = figures.setdefault((job.program, key, job.target, kind), {})
                        cell.setdefault(side, []).append(value)
        for name, program, arguments, one_thread in whole_runs:
            cpu = args.cpu if one_thread else None
            extra = ["--threads", "1"] if one_thread else []
            for side in order:
                wall, used = timed([binary(builds[side], program)] + arguments + extra, cpu)
                for kind, value in (("CPU", used), ("wall", wall)):
                    cell = figures.setdefault(("whole runs", name, "widest", kind), {})
                    cell.setdefault(side, []).append(value * 1e9)
        progress(f"round {rnd + 1} of {args.rounds} done")
    return figures


def check_label(row, target, build, name):
    """A row that names its target must have run on the one asked."""
    label = row.get("label", "").split(",")[0].strip()
    known = {t[1] for t in TARGETS.values()}
    if label in known and label != TARGETS[target][1]:
        raise CompareError(f"{build}: {name} ran on {label}, not {TARGETS[target][1]}")


def ratio_of(cell):
    pairs = [n / o for o, n in zip(cell["old"], cell["new"]) if o > 0]
    return statistics.median(pairs) if pairs else float("nan")


def table(figures, limit):
    lines = ["| Row | Target | Measure | Old | New | New / old | |",
             "|---|---|---|---|---|---|---|"]
    over = []
    # Whole runs first, then each row's targets side by side.
    first = {}
    for section, key, _, _ in figures:
        first.setdefault((section, key), len(first))
    order = sorted(figures, key=lambda f: (f[0] != "whole runs", first[(f[0], f[1])], f[2],
                                           f[3] != "wall"))
    for section, key, target, kind in order:
        cell = figures[(section, key, target, kind)]
        ratio = ratio_of(cell)
        flag = f"**over {limit:g}**" if ratio > limit else ""
        if flag:
            over.append((section, key, target, kind, ratio))
        row = f"{section}: `{key}`" if section != "whole runs" else key
        cells = [row, target, kind, make_table.time_text(statistics.median(cell["old"]), "ns"),
                 make_table.time_text(statistics.median(cell["new"]), "ns"),
                 f"{ratio:.3f}", flag]
        lines.append("| " + " | ".join(make_table.escape(c) for c in cells) + " |")
    return lines, over


def configuration(build):
    """What of a build's configuration changes its speed, from its CMake cache."""
    cache = {}
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
            for line in f:
                m = re.match(r"^([A-Za-z0-9_]+):[A-Z]+=(.*)$", line.strip())
                if m:
                    cache[m.group(1)] = m.group(2)
    except OSError:
        return "configuration unknown"
    qt = cache.get("SIM_WITH_QT", "ON") == "ON" and not cache.get("Qt6_DIR", "").endswith(
        "NOTFOUND") and "Qt6_DIR" in cache
    parts = [cache.get("CMAKE_BUILD_TYPE") or "no build type", "Qt" if qt else "no Qt"]
    if cache.get("SIM_SANITIZE") == "ON":
        parts.append("sanitizers")
    return ", ".join(parts)


def cpu_name():
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("old", metavar="OLD_BUILD")
    parser.add_argument("new", metavar="NEW_BUILD")
    parser.add_argument("--rounds", type=int, help="rounds of every row (5; --quick 1)")
    parser.add_argument("--quick", action="store_true",
                        help="a trial: one round, short rows, three whole runs")
    parser.add_argument("--targets", default="avx512,avx2",
                        help=f"comma-separated, of {', '.join(TARGETS)} (avx512,avx2)")
    parser.add_argument("--cpu", type=int, help="the CPU for one-thread rows (the last allowed)")
    parser.add_argument("--min-time", type=float,
                        help="Google Benchmark's minimum seconds a row (0.2; --quick 0.02)")
    parser.add_argument("--only", metavar="REGEX", help="just the rows whose name matches")
    parser.add_argument("--rename", action="append", default=[],
                        metavar="PROGRAM:OLD_REGEX=NEW",
                        help="an old row's new name, re.sub style, e.g. "
                        "'power_bench:^BM_Old/(.*)=BM_New/\\1' (may be repeated)")
    parser.add_argument("--no-whole-runs", action="store_true", help="benchmark rows only")
    parser.add_argument("--old-name", help="what the table calls the old build (its folder)")
    parser.add_argument("--new-name", help="what the table calls the new build (its folder)")
    parser.add_argument("--limit", type=float, default=1.05, help="flag ratios above (1.05)")
    parser.add_argument("--raw", metavar="FILE.json", help="also write every round's figures")
    parser.add_argument("-o", "--output", help="write the table here instead of standard output")
    args = parser.parse_args(argv)
    args.rounds = args.rounds or (1 if args.quick else 5)
    args.min_time = args.min_time or (0.02 if args.quick else 0.2)
    if args.rounds < 1 or args.min_time <= 0:
        parser.error("--rounds and --min-time must be positive")
    if args.cpu is None:
        args.cpu = max(os.sched_getaffinity(0))
    for rule in args.rename:
        m = re.fullmatch(r"([^:]+):(.+?)=(.*)", rule)
        if not m or m.group(1) not in SELECTED:
            parser.error(f"--rename {rule}: not PROGRAM:OLD_REGEX=NEW with PROGRAM one of "
                         + ", ".join(SELECTED))
        try:
            re.compile(m.group(2))
        except re.error as e:
            parser.error(f"--rename {rule}: {e}")
        NAME_MAP.append(m.groups())
    targets = [t for t in args.targets.split(",") if t]
    unknown = [t for t in targets if t not in TARGETS]
    if unknown or not targets:
        parser.error(f"--targets: unknown target {unknown[0] if unknown else '(none)'}")
    builds = {"old": os.path.abspath(args.old), "new": os.path.abspath(args.new)}

    def progress(text):
        print(f"compare_builds: {text}", file=sys.stderr, flush=True)

    configurations = {side: configuration(build) for side, build in builds.items()}
    differ = []
    if configurations["old"] != configurations["new"]:
        # Qt alone adds milliseconds of loading to every whole run.
        differ.append(f"the builds are configured differently (old {configurations['old']}, "
                      f"new {configurations['new']}): whole runs compare more than the code")
        print(f"compare_builds: {differ[0]}", file=sys.stderr)
    started = datetime.datetime.now(datetime.timezone.utc)
    load_before = os.getloadavg()
    try:
        for build in builds.values():
            for program in PROGRAMS:
                binary(build, program)
        jobs, notes = plan_jobs(builds, targets, args.min_time, args.only)
        whole_runs = [] if args.no_whole_runs else [
            w for w in WHOLE_RUNS if (not args.quick or w[0] in QUICK_WHOLE_RUNS)
            and (args.only is None or re.search(args.only, w[0]))]
        progress(f"{sum(len(j.keys) for j in jobs)} rows in {len(jobs)} processes a build, "
                 f"{len(whole_runs)} whole runs, {args.rounds} rounds")
        figures = measure(args, builds, jobs, whole_runs, progress)
    except CompareError as e:
        print(f"compare_builds: {e}", file=sys.stderr)
        return 1
    load_after = os.getloadavg()
    lines, over = table(figures, args.limit)
    head = [
        f"{cpu_name()}; {os.cpu_count()} CPUs; one-thread rows on CPU {args.cpu}; "
        f"{args.rounds} rounds, rows of at least {args.min_time:g} s; "
        f"{started.strftime('%Y-%m-%dT%H:%M')}Z, "
        f"{(datetime.datetime.now(datetime.timezone.utc) - started).seconds // 60} min; "
        "load " + " ".join(f"{x:.1f}" for x in load_before) + " before, "
        + " ".join(f"{x:.1f}" for x in load_after) + " after",
        "",
        f"Old: {args.old_name or os.path.basename(builds['old'])} ({configurations['old']}); "
        f"new: {args.new_name or os.path.basename(builds['new'])} ({configurations['new']}).",
        "",
    ]
    summary = [""]
    if over:
        summary += [f"Over {args.limit:g}:", ""] + [
            f"- {s}: `{k}`, {t}, {m}: {r:.3f}" if s != "whole runs" else f"- {k}, {m}: {r:.3f}"
            for s, k, t, m, r in over] + [""]
    else:
        summary.append(f"No row over {args.limit:g}.")
    summary += [f"- {n}" for n in differ + notes]
    text = "\n".join(head + lines + summary) + "\n"
    try:
        if args.raw:
            raw = [{"section": s, "row": k, "target": t, "measure": m, "old_ns": c["old"],
                    "new_ns": c["new"]} for (s, k, t, m), c in figures.items()]
            make_table.write_whole(args.raw, json.dumps(raw, indent=1) + "\n")
        if args.output:
            make_table.write_whole(args.output, text)
        else:
            sys.stdout.write(text)
    except OSError as e:
        print(f"compare_builds: {e.filename}: {e.strerror}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
