#!/usr/bin/env python3
"""Charts of this build against a build of an earlier commit, pixel for pixel.

    scripts/compare_charts.py BASELINE_SHELL_DIR NEW_SHELL_DIR [WORK_DIR]

Both folders hold Quillet0.2b and Dunmere. Every case renders the same
experiment with --chart in both builds, with every View option off (no
--band). A chart must be pixel-identical, except where the bars of a sample
chart are narrower than a pixel: there the new chart may add the expected
series as a line, so a pixel may differ only by turning (or blending) towards
the expected colour. The Time and speed-test charts are left out: their curves
are measured times. Exit status 0 when every case holds.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

PINK = (255, 192, 203)  # Dunmere's expected colour
RED = (255, 0, 0)  # Quillet0.2b's theoretical colour

# (program, arguments, the colour a sub-pixel chart may add or None)
CASES = [
    ("Dunmere", ["sample"], None),
    ("Dunmere", ["sample", "--method", "exponential", "--p", "0.05", "--size", "1000"], None),
    ("Dunmere", ["sample", "--method", "inverse", "--p", "0.002", "--size", "100000"], PINK),
    ("Dunmere", ["sample", "--method", "inverse", "--p", "0.0001", "--size", "100000"], PINK),
    ("Dunmere", ["sample", "--method", "bernoulli", "--p", "0.01", "--size", "5000"], PINK),
    ("Dunmere", ["sample", "--method", "bernoulli", "--p", "0.05", "--size", "5000"], None),
    ("Dunmere", ["sample", "--chart-size", "300x200", "--p", "0.02"], PINK),
    ("Dunmere", ["sample", "--chart-size", "2000x900", "--p", "0.001", "--size", "20000"], PINK),
    ("Dunmere", ["p-levels"], None),
    ("Dunmere", ["p-levels", "--method", "inverse", "--repeats", "2000", "--p-hyp", "0.45"], None),
    ("Dunmere", ["p-levels", "--chart-size", "400x300", "--repeats", "300"], None),
    ("Dunmere", ["power"], None),
    ("Dunmere", ["power", "--method", "exponential", "--alpha", "0.1", "--p", "0.3"], None),
    ("Quillet0.2b", ["sample-test", "--seed", "3"], None),
    ("Quillet0.2b", ["sample-test", "--seed", "5", "--intervals", "50", "--chopping", "quantile",
                     "--sample-size", "10000"], None),
    ("Quillet0.2b", ["sample-test", "--seed", "5", "--method", "inverse", "--n-emp", "3", "--n-th", "2"], None),
    ("Quillet0.2b", ["sample-test", "--seed", "3", "--intervals", "50", "--chopping", "quantile",
                     "--chart-size", "80x60"], RED),
    ("Quillet0.2b", ["sample-test", "--seed", "3", "--intervals", "50", "--chart-size", "120x100"], None),
    ("Quillet0.2b", ["sample-test", "--seed", "3", "--chart-size", "1600x900"], None),
    ("Quillet0.2b", ["p-levels", "--seed", "3"], None),
    ("Quillet0.2b", ["p-levels", "--seed", "7", "--pv-intervals", "5", "--pv-cycles", "300", "--alpha", "0.05"],
     None),
    ("Quillet0.2b", ["p-levels", "--seed", "7", "--chart-size", "300x200"], None),
]


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    at, idat, width, height, kind = 8, b"", 0, 0, 0
    while at < len(data):
        length, tag = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if tag == b"IHDR":
            width, height, depth, kind = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and kind in (2, 6), (path, depth, kind)
        elif tag == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    size = 3 if kind == 2 else 4
    stride = width * size
    rows, prev = [], bytearray(stride)
    for y in range(height):
        filt = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - size] if i >= size else 0
            b = prev[i]
            c = prev[i - size] if i >= size else 0
            if filt == 1:
                line[i] = (line[i] + a) & 255
            elif filt == 2:
                line[i] = (line[i] + b) & 255
            elif filt == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif filt == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * size:x * size + 3]) for x in range(width)])
        prev = line
    return width, height, rows


def towards(old, new, colour):
    """Whether new lies between old and colour, channel by channel."""
    return all(min(o, c) - 1 <= n <= max(o, c) + 1 for o, n, c in zip(old, new, colour))


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    base, new = sys.argv[1], sys.argv[2]
    work = sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp(prefix="compare-charts-")
    os.makedirs(work, exist_ok=True)
    failures = 0
    # The programs run with a home and runtime folder of their own, removed after.
    private = tempfile.TemporaryDirectory(prefix="compare-charts-home-")
    env = dict(os.environ, HOME=private.name, XDG_CONFIG_HOME=os.path.join(private.name, "config"),
               XDG_RUNTIME_DIR=os.path.join(private.name, "runtime"), QT_QPA_PLATFORM="offscreen")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    for index, (program, args, allowed) in enumerate(CASES):
        images = []
        for tag, folder in (("base", base), ("new", new)):
            path = os.path.join(work, f"{index:02d}-{tag}.png")
            subprocess.run([os.path.join(folder, program)] + args + ["--chart", path], check=True,
                           stdout=subprocess.DEVNULL, env=env)
            images.append(read_png(path))
        (w0, h0, a), (w1, h1, b) = images
        name = program + " " + " ".join(args)
        if (w0, h0) != (w1, h1):
            print(f"FAIL {name}: size {w0}x{h0} against {w1}x{h1}")
            failures += 1
            continue
        changed = [(x, y) for y in range(h0) for x in range(w0) if a[y][x] != b[y][x]]
        stray = [(x, y) for x, y in changed if allowed is None or not towards(a[y][x], b[y][x], allowed)]
        if stray:
            x, y = stray[0]
            print(f"FAIL {name}: {len(stray)} pixels differ, first at ({x}, {y}): {a[y][x]} -> {b[y][x]}")
            failures += 1
        elif allowed is not None and not changed:
            print(f"FAIL {name}: the sub-pixel chart gained no expected line")
            failures += 1
        else:
            note = f" ({len(changed)} pixels of the expected line)" if changed else ""
            print(f"ok   {name}{note}")
    private.cleanup()
    print(f"{len(CASES) - failures} of {len(CASES)} charts as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
