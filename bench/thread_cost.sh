#!/usr/bin/env bash
# What a run's threads cost the whole process: user + system CPU and wall of
# one run at each thread count, beside the same work split over as many
# independent one-thread processes started together. The processes share
# nothing, so what they add over one thread alone is the machine's (cores
# that clock lower, or share caches, when all are busy); what a run of T
# threads adds over them is the run's own.
#
#   bench/thread_cost.sh [-r ROUNDS] [-t "1 2 4 15"] PROGRAM COUNT_OPTION COUNT -- ARGS...
#   bench/thread_cost.sh build/shell/Dunmere --repeats 49980 -- p-levels --method bernoulli \
#       --p 0.2 --p-hyp 0.2 --size 10000
#   bench/thread_cost.sh build/shell/Quillet0.2b --pv-cycles 99990 -- p-levels --seed 5 \
#       --n-emp 100 --n-th 100 --sample-size 10000 --chopping quantile
#
# COUNT should divide by every thread count given. Prints, per count, the
# fastest of the rounds (rounds alternate the counts, so a drift of the
# machine's speed falls on all of them alike).
set -euo pipefail

rounds=5
counts="1 2 4 15"
while getopts "r:t:" opt; do
  case "$opt" in
    r) rounds="$OPTARG" ;;
    t) counts="$OPTARG" ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -lt 4 ] || [ "$4" != "--" ]; then
  sed -n '9,14p' "$0" >&2
  exit 2
fi
program="$1" option="$2" total="$3"
shift 4

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One timed process; appends "cpu wall" to $1.
timed() {
  local out="$1"
  shift
  /usr/bin/time -f "%U %S %e" -o "$work/one" "$@" >/dev/null 2>&1 || {
    echo "failed: $*" >&2
    exit 1
  }
  awk '{ printf "%.2f %.2f\n", $1 + $2, $3 }' "$work/one" >>"$out"
}

for ((r = 1; r <= rounds; ++r)); do
  for t in $counts; do
    timed "$work/run.$t" "$program" "$@" "$option" "$total" --threads "$t" --json
    if [ "$t" -gt 1 ]; then
      # The same work as t processes of one thread each, side by side.
      start=$(date +%s.%N)
      for ((i = 0; i < t; ++i)); do
        /usr/bin/time -f "%U %S" -o "$work/p.$i" "$program" "$@" "$option" $((total / t)) \
          --threads 1 --json >/dev/null 2>&1 &
      done
      wait
      end=$(date +%s.%N)
      cat "$work"/p.* | awk -v w="$(echo "$end - $start" | bc)" \
        '{ s += $1 + $2 } END { printf "%.2f %.2f\n", s, w }' >>"$work/apart.$t"
      rm -f "$work"/p.*
    fi
  done
done

best() { sort -n "$1" | head -1; }
one_cpu=$(best "$work/run.1" | cut -d' ' -f1)
one_wall=$(sort -n -k2 "$work/run.1" | head -1 | cut -d' ' -f2)
printf '%-8s %-22s %-22s %s\n' threads "one run: CPU, wall" "apart: CPU, wall" "run CPU / 1 thread, / apart; speed-up"
for t in $counts; do
  cpu=$(best "$work/run.$t" | cut -d' ' -f1)
  wall=$(sort -n -k2 "$work/run.$t" | head -1 | cut -d' ' -f2)
  if [ "$t" -gt 1 ]; then
    acpu=$(best "$work/apart.$t" | cut -d' ' -f1)
    awall=$(sort -n -k2 "$work/apart.$t" | head -1 | cut -d' ' -f2)
    printf '%-8s %-22s %-22s %s\n' "$t" "$cpu s, $wall s" "$acpu s, $awall s" \
      "$(echo "scale=3; $cpu / $one_cpu" | bc), $(echo "scale=3; $cpu / $acpu" | bc); $(echo "scale=1; $one_wall / $wall" | bc)x"
  else
    printf '%-8s %-22s %-22s %s\n' "$t" "$cpu s, $wall s" "" "1"
  fi
done
