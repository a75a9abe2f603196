"""A screen reader's view of a window showing a run: the chart is named by
its caption with the verdict as its description, the verdict can be read,
and the results table offers its header and one row per cell or point.

Usage (through run_session.sh): results_panel_check.py PROGRAM
The window is expected to show a sample test (a saved experiment opened).
"""
import sys

import atspi_support as a

app = a.find_application(sys.argv[1])

verdict = a.find_one(app, lambda n: a.role(n) == "label" and n.name.startswith("Chi-square "), "verdict label")
if verdict is not None:
    a.check("degree" in verdict.name and "level" in verdict.name, f"verdict {verdict.name!r} names no level")

chart = a.find_one(app, lambda n: n.description.endswith(verdict.name) if verdict is not None else False,
                   "chart whose description ends with the verdict")
if chart is not None:
    a.check(chart.name != "" and ":" in chart.name, f"the chart's name {chart.name!r} is not its caption")

table = a.find_one(app, lambda n: a.role(n) == "table" and n.name == "Results table", "results table")
if table is not None:
    header, rows = a.table_cells(table)
    a.check(header[:3] == ["k", "observed", "expected"] or header[:4] == ["cell", "from", "to", "observed"],
            f"the table's header reads {header}")
    a.check(len(rows) >= 2, f"the table has {len(rows)} rows")
    a.check(all(len(r) == len(header) for r in rows), "a row is short")
    a.check(rows and rows[-1][0] == "Total", f"the last row reads {rows[-1] if rows else None}")
    a.check(bool(rows) and all(cell.replace(".", "", 1).isdigit() for cell in rows[0][:2]),
            f"the first row does not read as numbers: {rows[0] if rows else None}")

a.finish(app)
