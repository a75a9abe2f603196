#!/bin/sh
# Runs one set of Quillet experiments (the sample test and P-Levels, both
# methods and both cell layouts, small to large exponents, 1, 2 and 15
# threads) with two builds of the program and reports every JSON that loses
# or changes a value of the old one; keys only the new one has are shown,
# not counted. The speed test measures the clock and is left out.
#   scripts/compare-quillet.sh OLD_QUILLET NEW_QUILLET
set -eu
old=$1
new=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
differ=0
runs=0
for threads in 1 2 15; do
  for method in max inverse; do
    for chopping in equal-width quantile; do
      for n in 1 5 50 2000; do
        set -- "sample-test --n-emp $n --n-th $n --sample-size 10000" \
          "sample-test --n-emp $n --n-th 3 --sample-size 500 --intervals 20" \
          "p-levels --n-emp $n --n-th $n" \
          "p-levels --n-emp $n --n-th $n --sample-size 1000 --pv-cycles 3000 --intervals 50 --alpha 0.05"
        for args in "$@"; do
          # shellcheck disable=SC2086
          "$old" $args --method $method --chopping $chopping --threads $threads --seed 12345 --json \
            >"$work/old" 2>"$work/old.err" || true
          # shellcheck disable=SC2086
          "$new" $args --method $method --chopping $chopping --threads $threads --seed 12345 --json \
            >"$work/new" 2>"$work/new.err" || true
          runs=$((runs + 1))
          if ! cmp -s "$work/old.err" "$work/new.err" || ! python3 - "$work/old" "$work/new" <<'PY'; then
import json, sys
def load(path):
    text = open(path).read()
    try:
        # Numbers kept as their text, so a changed last digit shows.
        return json.loads(text, parse_float=str, parse_int=str)
    except ValueError:
        return text
old, new = load(sys.argv[1]), load(sys.argv[2])
if isinstance(old, dict) and isinstance(new, dict):
    extra = sorted(set(new) - set(old))
    if extra:
        print("  new keys: " + ", ".join(extra))
    sys.exit(0 if all(k in new and new[k] == v for k, v in old.items()) else 1)
sys.exit(0 if old == new else 1)
PY
            differ=$((differ + 1))
            echo "differs: $args --method $method --chopping $chopping --threads $threads"
          fi
        done
      done
    done
  done
done
echo "$runs runs, $differ differ"
[ "$differ" -eq 0 ]
