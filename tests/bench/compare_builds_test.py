#!/usr/bin/python3
"""bench/compare_builds.py on two made-up builds whose benchmark programs
answer from a table of fixed figures, so what the script pairs, divides and
flags is checked without timing anything."""
import json
import os
import stat
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench",
                      "compare_builds.py")

# A benchmark program: lists its rows, runs those the filter matches on the
# --lanes target, writes the JSON report. ROWS maps a name to its CPU time
# in ns (or a target's label to it) and its label; "follows" labels the row
# with the target it was asked for, "reset" with AVX-512 whatever it was.
FAKE = r'''#!/usr/bin/python3
import json, re, sys
ROWS = json.loads(%r)
LABELS = {"portable": "portable", "sse4": "SSE4", "avx2": "AVX2", "avx512": "AVX-512",
          "avx512dl": "AVX-512 DL"}
options = dict(a[2:].split("=", 1) for a in sys.argv[1:] if "=" in a)
if "benchmark_list_tests" in options:
    print("\n".join(ROWS))
    sys.exit(0)
target = LABELS[options.get("lanes", "avx512")]
rows = []
for name, row in ROWS.items():
    if not re.search(options["benchmark_filter"], name):
        continue
    label = {"follows": target, "reset": "AVX-512"}.get(row.get("label"), row.get("label", ""))
    time = row["ns"][label] if isinstance(row["ns"], dict) else row["ns"]
    rows.append({"name": name, "run_name": name, "run_type": "iteration", "iterations": 1,
                 "threads": 1, "real_time": time, "cpu_time": time, "time_unit": "ns",
                 "label": label})
with open(options["benchmark_out"], "w") as f:
    json.dump({"context": {"executable": sys.argv[0]}, "benchmarks": rows}, f)
'''

OLD_LANES = ["portable", "AVX2", "AVX-512"]
NEW_LANES = ["portable", "SSE4", "AVX2", "AVX-512", "AVX-512 DL"]


def lane_rows(lanes, figures):
    """BM_CountBernoulli/200/4096/i for each target i, at the figure given for it."""
    return {f"BM_CountBernoulli/200/4096/{i}": {"ns": figures.get(label, 999.0), "label": label}
            for i, label in enumerate(lanes)}


def make_build(root, name, power_rows, geometric_rows):
    build = os.path.join(root, name)
    for folder in ("bench", "shell"):
        os.makedirs(os.path.join(build, folder))
    programs = {"bench/power_bench": FAKE % json.dumps(power_rows),
                "bench/geometric_bench": FAKE % json.dumps(geometric_rows),
                "shell/Quillet0.2b": "#!/bin/sh\n", "shell/Dunmere": "#!/bin/sh\n"}
    for path, text in programs.items():
        path = os.path.join(build, path)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return build


def compare(old, new, *options):
    return subprocess.run([sys.executable, SCRIPT, old, new, "--rounds", "2", "--no-whole-runs",
                           "--min-time", "0.01", *options],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def table_rows(text):
    """The table's rows from Row on, as lists of cells."""
    return [[c.strip() for c in line.strip("|").split("|")]
            for line in text.splitlines() if line.startswith("| ") and "`" in line]


class CompareBuilds(unittest.TestCase):
    def setUp(self):
        self.temporary = tempfile.TemporaryDirectory()
        self.root = self.temporary.name

    def tearDown(self):
        self.temporary.cleanup()

    def builds(self, old_power, new_power, old_lane_figures, new_lane_figures):
        old = make_build(self.root, "old", old_power, lane_rows(OLD_LANES, old_lane_figures))
        new = make_build(self.root, "new", new_power, lane_rows(NEW_LANES, new_lane_figures))
        return old, new

    def test_lane_rows_pair_by_target_not_by_argument(self):
        # The same argument names another target in each build: 1 is AVX2
        # in the old, SSE4 in the new.
        old, new = self.builds({}, {}, {"AVX2": 100.0, "AVX-512": 50.0},
                               {"SSE4": 400.0, "AVX2": 104.0, "AVX-512": 60.0})
        result = compare(old, new)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(table_rows(result.stdout), [
            ["geometric_bench: `BM_CountBernoulli/200/4096/L`", "avx2", "CPU", "100 ns",
             "104 ns", "1.040", ""],
            ["geometric_bench: `BM_CountBernoulli/200/4096/L`", "avx512", "CPU", "50.0 ns",
             "60.0 ns", "1.200", "**over 1.05**"],
        ])
        self.assertIn("Over 1.05:\n\n- geometric_bench: `BM_CountBernoulli/200/4096/L`, "
                      "avx512, CPU: 1.200\n", result.stdout)

    def test_the_limit_is_a_strict_bound(self):
        old, new = self.builds({}, {}, {"AVX2": 100.0, "AVX-512": 100.0},
                               {"AVX2": 105.0, "AVX-512": 105.1})
        result = compare(old, new, "--targets", "avx2,avx512")
        flags = {r[1]: r[6] for r in table_rows(result.stdout)}
        self.assertEqual(flags, {"avx2": "", "avx512": "**over 1.05**"})

    def test_renamed_rows_pair_and_unpaired_rows_are_named(self):
        old_power = {"BM_Old/5": {"ns": 10.0}, "BM_PLevelsLarge/gone": {"ns": 1.0},
                     "Q1_Threads1/0/real_time": {"ns": 20.0}}
        new_power = {"BM_SampleTest/5": {"ns": 12.0}, "Q1_Threads1/0/real_time": {"ns": 19.0}}
        old, new = self.builds(old_power, new_power, {}, {})
        result = compare(old, new, "--targets", "avx2", "--only", "^(BM_|Q1)",
                         "--rename", r"power_bench:^BM_Old/(\d+)$=BM_SampleTest/\1")
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = {r[0]: r[5] for r in table_rows(result.stdout)}
        self.assertEqual(rows, {
            "power_bench: `Q1_Threads1/0/real_time`": "0.950",
            "power_bench: `BM_SampleTest/5`": "1.200",
            "geometric_bench: `BM_CountBernoulli/200/4096/L`": "1.000",
        })
        self.assertIn("- power_bench BM_PLevelsLarge/gone (avx2): only in the old build",
                      result.stdout)

    def test_a_row_that_ignores_the_target_asked_fails(self):
        # A build that puts its widest target back at the end of a row must
        # not pass its AVX-512 figures off as AVX2's.
        old_power = {"BM_PLevelsPerVariate/1": {"ns": 5.0, "label": "reset"}}
        new_power = {"BM_PLevelsPerVariate/1": {"ns": 5.0, "label": "follows"}}
        old, new = self.builds(old_power, new_power, {}, {})
        result = compare(old, new, "--targets", "avx2")
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr, r"BM_PLevelsPerVariate/1 ran on AVX-512, not AVX2")

    def test_a_target_the_old_build_lacks_is_stood_in_for(self):
        old, new = self.builds({}, {}, {"AVX-512": 50.0}, {"AVX-512 DL": 45.0})
        result = compare(old, new, "--targets", "avx512dl")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(table_rows(result.stdout)[0][3:6], ["50.0 ns", "45.0 ns", "0.900"])
        self.assertIn("the old build has no avx512dl: its avx512 stands in", result.stdout)

    def test_a_build_without_its_programs_is_refused(self):
        old, new = self.builds({}, {}, {}, {})
        os.unlink(os.path.join(new, "shell", "Dunmere"))
        result = compare(old, new)
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr, r"^compare_builds: .*shell/Dunmere: no such program")
        self.assertEqual(result.stdout, "")


if __name__ == "__main__":
    unittest.main()
