#!/usr/bin/env bash
# Makes the README's pictures in docs/ again from a build (scripts/build.sh):
#   scripts/readme-screenshots.sh [OUT-DIR]   (default docs)
# Each window starts from Dunmere's fixed random state or a --seed, so the
# same build gives the same pictures. The experiment files the windows open
# are written by the programs' own command line; docs/screenshots.md says
# what each picture shows.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out="${1:-$root/docs}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
shot="$root/scripts/screenshot.sh"
dunmere="$build/shell/Dunmere"
quillet="$build/shell/Quillet0.2b"
for exe in "$dunmere" "$quillet"; do
  [ -x "$exe" ] || { echo "readme-screenshots.sh: no $exe (build first: scripts/build.sh)" >&2; exit 1; }
done
files="$(mktemp -d)"
trap 'rm -rf "$files"' EXIT

# The top of the README: a run in each window, with the results panel.
"$shot" Quillet0.2b "$out/quillet.png" 32780 -- --seed 1
"$shot" Dunmere "$out/dunmere.png" 32775

# The results panel section: a sample's cells and groups, P-Levels' points.
"$shot" Dunmere "$out/results_panel_dunmere.png" 32772
"$shot" Quillet0.2b "$out/results_panel_quillet.png" 32781 -- --seed 1

# The legend with the band and the run before: a file holding a P-levels run
# by the exponential whose next run is confirmed for Bernoulli trials.
"$dunmere" p-levels --method exponential --repeats 1000 --save "$files/exponential.json" >/dev/null
sed 's/"p-levels":{"method":1,/"p-levels":{"method":0,/' "$files/exponential.json" >"$files/band.json"
grep -q '"p-levels":{"method":0,' "$files/band.json"
"$shot" Dunmere "$out/dunmere_band.png" 32910,32911,32775 -- "$files/band.json"
# Quillet0.2b's run before is by the inverse function, as is the next.
"$quillet" p-levels --method inverse --seed 1 --save "$files/inverse.json" >/dev/null
"$shot" Quillet0.2b "$out/quillet_band.png" 32910,32911,32781 -- "$files/inverse.json"

# Many cells: the whole sample, then cells 0 to 264 by a zoom over the
# chart's first columns, as a dragged rectangle would.
"$dunmere" sample --method inverse --p 0.0001 --size 100000 --save "$files/many.json" >/dev/null
"$shot" Dunmere "$out/dunmere_many_cells.png" 32772 -- "$files/many.json"
"$shot" Dunmere "$out/dunmere_zoomed.png" 32772 -- --zoom 0.1,0.102 "$files/many.json"

# A run in progress and a sample step by step are caught by the window tests
# mid-way, under Xvfb and openbox.
SIM_ARTIFACTS="$files/artifacts" ctest --test-dir "$build" -R 'ARunDraws|StepByStep' --output-on-failure >/dev/null
cp "$files/artifacts/dunmere_run_in_progress.png" "$out/dunmere_run.png"
cp "$files/artifacts/dunmere_step_by_step.png" "$out/dunmere_steps.png"
if command -v optipng >/dev/null 2>&1; then
  optipng -quiet -o2 -strip all "$out/dunmere_run.png" "$out/dunmere_steps.png"
fi
ls -l "$out"/*.png
