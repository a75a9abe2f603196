#!/usr/bin/env bash
# What the machine itself gives a core when others are busy: the bare
# multiply-and-maximum loop on the widest target (registers only, no memory
# traffic, no threads)
# run as K independent processes at once, each reporting its own draws per
# second. A rate per copy that falls as K grows is the machine's (cores
# that clock lower, or share a physical core, under load), and it bounds
# what any program's threads can keep of one thread's CPU time.
#
#   bench/machine_cost.sh [BUILD_DIR] [ROUNDS] ["1 2 4 15"]
set -euo pipefail
build="${1:-build}"
rounds="${2:-3}"
counts="${3:-1 2 4 15}"
bench="$build/bench/power_bench"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The widest target's row: the rows run plainest first.
row=$("$bench" --benchmark_list_tests --benchmark_filter='BM_BareMaxLoop/.*/draws:10000$' | tail -1)

declare -A best
for ((r = 1; r <= rounds; ++r)); do
  for k in $counts; do
    for ((i = 0; i < k; ++i)); do
      "$bench" --benchmark_filter="^$row\$" --benchmark_min_time=2 \
        >"$work/$i.out" 2>/dev/null &
    done
    wait
    # The mean rate of the copies, in G draws/s.
    rate=$(cat "$work"/*.out | grep -o 'draws/s=[0-9.]*G' | tr -dc '0-9.\n' |
      awk '{ s += $1; n++ } END { printf "%.2f", s / n }')
    rm -f "$work"/*.out
    if [ -z "${best[$k]:-}" ] || awk -v a="$rate" -v b="${best[$k]}" 'BEGIN { exit !(a > b) }'; then
      best[$k]=$rate
    fi
    printf 'round %d, %2d copies: %s G draws/s a copy\n' "$r" "$k" "$rate"
  done
done
one="${best[${counts%% *}]}"
for k in $counts; do
  awk -v k="$k" -v a="${best[$k]}" -v one="$one" \
    'BEGIN { printf "%2d copies: best %.2f G draws/s a copy, CPU per draw %.2fx one copy\n", k, a, one / a }'
done
