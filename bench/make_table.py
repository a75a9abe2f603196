#!/usr/bin/python3
"""Markdown tables from Google Benchmark's JSON reports (--benchmark_out=FILE
--benchmark_out_format=json, or --benchmark_format=json on standard output).

    bench/make_table.py [--baseline BASE.json]... CURRENT.json... [-o TABLE.md]

One section per report: the program, the run's context (processor, CPUs,
clock, caches, lane target, date) and a row per benchmark with its time and
CPU time per iteration, its rate (items or bytes per second, or a counter
such as draws/s) and its other counters. A benchmark run with repetitions
shows its median, whether the report holds the repetitions or only their
aggregates. With --baseline, rows whose program and name match a baseline's
get a column of their time over the baseline's (below 1 is faster). Rows
that failed or were skipped show their message.
"""
import argparse
import json
import math
import os
import statistics
import sys
import tempfile

TIME_UNITS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
# Fields of a row that are not counters.
ROW_FIELDS = {
    "name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
    "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit", "label",
    "aggregate_name", "aggregate_unit", "error_occurred", "error_message", "items_per_second",
    "bytes_per_second", "big_o", "rms",
}
# The processor's threads: the context says them.
HIDDEN_COUNTERS = {"hw_threads"}


class ReportError(Exception):
    pass


def load(path):
    try:
        with open(path, encoding="utf-8") as f:
            report = json.load(f)
    except OSError as e:
        raise ReportError(f"{path}: {e.strerror}") from e
    except json.JSONDecodeError as e:
        raise ReportError(f"{path}: not JSON ({e.msg}, line {e.lineno})") from e
    if not isinstance(report, dict) or not isinstance(report.get("benchmarks"), list):
        raise ReportError(f"{path}: not a Google Benchmark report (no \"benchmarks\" list)")
    return report


def program_of(report, path):
    executable = report.get("context", {}).get("executable")
    # The name alone: the folder it ran from says nothing about the figures.
    return os.path.basename(executable) if executable else os.path.basename(path)


def significant(value, digits=3):
    if value == 0 or not math.isfinite(value):
        return f"{value:g}"
    places = max(digits - 1 - math.floor(math.log10(abs(value))), 0)
    return f"{value:.{places}f}"


def si(value, unit=""):
    """3.2 GB/s, 125 G draws/s: a prefix joins a unit's symbol, not a word."""
    gap = " " if len(unit.split("/")[0]) > 1 else ""
    for factor, prefix in ((1e12, "T"), (1e9, "G"), (1e6, "M"), (1e3, "k")):
        if abs(value) >= factor:
            return f"{significant(value / factor)} {prefix}{gap}{unit}".rstrip()
    return f"{significant(value)} {unit}".rstrip()


def binary_size(size):
    for factor, prefix in ((1 << 30, "GiB"), (1 << 20, "MiB"), (1 << 10, "KiB")):
        if size >= factor and size % factor == 0:
            return f"{size // factor} {prefix}"
    return f"{size} B"


def context_line(context):
    parts = []
    if context.get("cpu"):
        parts.append(context["cpu"])
    cpus = context.get("num_cpus")
    if cpus:
        clock = f" at {context['mhz_per_cpu']} MHz" if context.get("mhz_per_cpu") else ""
        parts.append(f"{cpus} CPUs{clock}")
    caches = [
        f"L{c['level']}{'d' if c.get('type') == 'Data' else ''} {binary_size(c['size'])}"
        for c in context.get("caches", [])
        if c.get("type") != "Instruction" and "level" in c and "size" in c
    ]
    if caches:
        parts.append(", ".join(caches))
    if context.get("lanes"):
        parts.append(f"lanes {context['lanes']}")
    if context.get("date"):
        parts.append(context["date"])
    if context.get("load_avg"):
        parts.append("load " + " ".join(f"{x:.1f}" for x in context["load_avg"]))
    return "; ".join(parts)


def median_row(rows):
    """One row of the repetitions: each number their median."""
    if len(rows) == 1:
        return rows[0]
    row = dict(rows[0])
    for key, value in rows[0].items():
        if isinstance(value, (int, float)) and not isinstance(value, bool) and key not in (
                "repetition_index", "family_index", "per_family_instance_index", "repetitions"):
            row[key] = statistics.median(r[key] for r in rows if key in r)
    return row


def rows_of(report):
    """(name, row, repetitions) per benchmark in the report's order."""
    order, iterations, medians, errors = [], {}, {}, {}
    for row in report["benchmarks"]:
        name = row.get("run_name", row.get("name"))
        if name is None:
            continue
        if name not in order:
            order.append(name)
        if row.get("error_occurred"):
            errors[name] = row
        elif row.get("run_type") == "aggregate":
            if row.get("aggregate_name") == "median":
                medians[name] = row
        else:
            iterations.setdefault(name, []).append(row)
    result = []
    for name in order:
        if name in errors:
            result.append((name, errors[name], 1))
        elif name in medians:
            result.append((name, medians[name], medians[name].get("repetitions", 1)))
        elif name in iterations:
            result.append((name, median_row(iterations[name]), len(iterations[name])))
    return result


def time_ns(row):
    return row["real_time"] * TIME_UNITS[row.get("time_unit", "ns")]


def time_text(value, unit):
    """In the largest unit that keeps the figure at 1 or more: 2.31 ms, not 2314504 ns."""
    ns = value * TIME_UNITS.get(unit, 1.0)
    for name in ("s", "ms", "us", "ns"):
        if abs(ns) >= TIME_UNITS[name] or name == "ns":
            return f"{significant(ns / TIME_UNITS[name])} {name}"


def rate_of(row):
    if "items_per_second" in row:
        return si(row["items_per_second"], "items/s")
    if "bytes_per_second" in row:
        return si(row["bytes_per_second"], "B/s")
    rates = [f"{si(v, key)}" for key, v in counters_of(row) if key.endswith("/s")]
    return ", ".join(rates)


def counters_of(row):
    for key, value in row.items():
        if key in ROW_FIELDS or key in HIDDEN_COUNTERS or not isinstance(value, (int, float)):
            continue
        yield key, value


def other_counters(row):
    # The benchmarks' own "threads" counter shadows the field; it says
    # something only for a row run on several.
    texts = [f"threads {int(row['threads'])}"] if row.get("threads", 1) > 1 else []
    for key, value in counters_of(row):
        if key.endswith("/s"):
            continue
        if key.startswith("ns/"):
            texts.append(f"{significant(value)} {key}")
        elif float(value).is_integer() and abs(value) < 1e6:
            texts.append(f"{key} {int(value)}")
        else:
            texts.append(f"{key} {si(value)}")
    return ", ".join(texts)


def escape(text):
    return str(text).replace("|", "\\|")


def section(report, path, baselines):
    program = program_of(report, path)
    rows = rows_of(report)
    lines = [f"### {program}", ""]
    context = context_line(report.get("context", {}))
    repetitions = {r for _, row, r in rows if not row.get("error_occurred")}
    if repetitions and max(repetitions) > 1:
        context += ("; " if context else "") + f"medians of {max(repetitions)} repetitions"
    if context:
        lines += [context, ""]
    base = baselines.get(program, {})
    header = ["Benchmark", "Time", "CPU", "Rate", "Counters"]
    if base:
        header.append("Time / baseline")
    lines.append("| " + " | ".join(header) + " |")
    lines.append("|" + "---|" * len(header))
    for name, row, _ in rows:
        title = f"`{name}`" + (f" ({row['label']})" if row.get("label") else "")
        if row.get("error_occurred"):
            cells = [title, row.get("error_message", "failed"), "", "", ""]
            if base:
                cells.append("")
        else:
            unit = row.get("time_unit", "ns")
            if unit not in TIME_UNITS:
                raise ReportError(f"{path}: {name}: unknown time unit {unit}")
            cells = [title, time_text(row["real_time"], unit), time_text(row["cpu_time"], unit),
                     rate_of(row), other_counters(row)]
            if base:
                before = base.get(name)
                cells.append(significant(time_ns(row) / time_ns(before))
                             if before and time_ns(before) > 0 else "")
        lines.append("| " + " | ".join(escape(c) for c in cells) + " |")
    return lines


def write_whole(path, text):
    """Writes beside the file and renames over it, so a crash leaves the old
    table or the new one; the file keeps its permissions."""
    try:
        mode = os.stat(path).st_mode & 0o7777
    except FileNotFoundError:
        umask = os.umask(0)
        os.umask(umask)
        mode = 0o666 & ~umask
    fd, temporary = tempfile.mkstemp(dir=os.path.dirname(os.path.abspath(path)), prefix=".table-")
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write(text)
            f.flush()
            os.fsync(f.fileno())
        os.chmod(temporary, mode)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("reports", nargs="+", metavar="CURRENT.json")
    parser.add_argument("--baseline", action="append", default=[], metavar="BASE.json",
                        help="a report of the same programs to compare with (may be repeated)")
    parser.add_argument("-o", "--output", help="write the table here instead of standard output")
    args = parser.parse_args(argv)
    try:
        baselines = {}
        for path in args.baseline:
            report = load(path)
            rows = baselines.setdefault(program_of(report, path), {})
            for name, row, _ in rows_of(report):
                if not row.get("error_occurred"):
                    rows[name] = row
        out = []
        for path in args.reports:
            if out:
                out.append("")
            out += section(load(path), path, baselines)
    except ReportError as e:
        print(f"make_table: {e}", file=sys.stderr)
        return 1
    except (KeyError, TypeError, ValueError) as e:
        print(f"make_table: a benchmark row lacks or mistypes a field ({e})", file=sys.stderr)
        return 1
    text = "\n".join(out) + "\n"
    if args.output:
        try:
            write_whole(args.output, text)
        except OSError as e:
            print(f"make_table: {args.output}: {e.strerror}", file=sys.stderr)
            return 1
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
