#!/bin/sh
# Runs one set of Dunmere experiments (every experiment with a fixed result
# and every method, p 0.5 to 0.00001, 1, 2 and 15 threads) with two builds
# of the program and reports every JSON that differs. The Time experiment
# measures the clock and is left out.
#   scripts/compare-dunmere.sh OLD_DUNMERE NEW_DUNMERE
set -eu
old=$1
new=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
differ=0
runs=0
for threads in 1 2 15; do
  for method in bernoulli exponential inverse; do
    for p in 0.5 0.2 0.1 0.04 0.01 0.001 0.0003 0.0001 0.00005 0.00001; do
      set -- "p-levels --p $p --p-hyp $p --size 2000 --repeats 60" \
        "p-levels --p $p --p-hyp 0.5 --size 300 --repeats 40"
      if awk "BEGIN{exit !($p >= 0.0001)}"; then set -- "$@" "sample --p $p --size 5000"; fi
      if awk "BEGIN{exit !($p >= 0.01)}"; then set -- "$@" "power --p $p --size 200 --repeats 30"; fi
      # Long samples: the wide scans, stretches of the stream and the cycle's places.
      set -- "$@" "p-levels --p $p --p-hyp $p --size 100000 --repeats 20"
      for args in "$@"; do
        # shellcheck disable=SC2086
        "$old" $args --method $method --threads $threads --seed 12345 --json >"$work/old" 2>&1 || true
        # shellcheck disable=SC2086
        "$new" $args --method $method --threads $threads --seed 12345 --json >"$work/new" 2>&1 || true
        runs=$((runs + 1))
        if ! cmp -s "$work/old" "$work/new"; then
          differ=$((differ + 1))
          echo "differs: $args --method $method --threads $threads"
        fi
      done
    done
  done
done
echo "$runs runs, $differ differ"
[ "$differ" -eq 0 ]
