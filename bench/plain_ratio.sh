#!/usr/bin/env bash
# Each Dunmere sampler's whole P-levels run on one thread, per value, against
# its plain one-draw loop (BM_PlainPerValue), the two timed back to back in
# each round so that a drift of the machine's speed falls on both.
#
#   bench/plain_ratio.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
build="${1:-build}"
rounds="${2:-5}"
program="$build/shell/Dunmere"
bench="$build/bench/geometric_bench"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT

declare -A code=([bernoulli]=0 [exponential]=1 [inverse]=2)
# method, p, repeats (of size 10000), p as the benchmark names it (p x 1000)
for cfg in "bernoulli 0.2 50000 200" "bernoulli 0.01 5000 10" "exponential 0.2 50000 200" \
  "exponential 0.01 50000 10" "inverse 0.2 50000 200" "inverse 0.01 50000 10"; do
  read -r method p repeats named <<<"$cfg"
  ratios=()
  fastest_plain="" fastest_run=""
  for ((i = 1; i <= rounds; ++i)); do
    plain=$("$bench" --benchmark_filter="BM_PlainPerValue/${code[$method]}/$named/10000\$" \
      --benchmark_min_time=0.3 2>/dev/null | grep -o 'ns/value=[0-9.]*' | cut -d= -f2)
    /usr/bin/time -f "%U %S" -o "$out" "$program" p-levels --method "$method" --p "$p" --p-hyp "$p" \
      --size 10000 --repeats "$repeats" --threads 1 --json >/dev/null 2>&1
    run=$(awk -v n="$repeats" '{ printf "%.3f", ($1 + $2) * 1e5 / n }' "$out")
    ratios+=("$(awk -v a="$plain" -v b="$run" 'BEGIN { printf "%.1f", a / b }')")
    fastest_plain=$(printf '%s\n%s\n' "$plain" "$fastest_plain" | grep . | sort -g | head -1)
    fastest_run=$(printf '%s\n%s\n' "$run" "$fastest_run" | grep . | sort -g | head -1)
  done
  median=$(printf '%s\n' "${ratios[@]}" | sort -g | sed -n "$(((rounds + 1) / 2))p")
  printf '%-12s p %-5s plain %6.2f ns, run %5.3f ns a value (fastest); ratio per round %s; median %s\n' \
    "$method" "$p" "$fastest_plain" "$fastest_run" "${ratios[*]}" "$median"
done
