#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on every library) and runs each of them for
# $1 seconds (default 60), all at once. Fails when a target finds a crash, a
# sanitizer report, a leak or a hang; the input that did it is kept in
# build-fuzz/artifacts/. New inputs go to build-fuzz/corpus/, the seeds in
# fuzz/corpus/ are only read.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSIM_FUZZ=ON -DSIM_WITH_QT=OFF -DSIM_BUILD_TESTS=OFF -DSIM_BUILD_BENCH=OFF >/dev/null
targets=$(cmake --build "$build" --target help | sed -n 's/^\(fuzz_[a-z_]*\):.*/\1/p' | sort -u)
if [ -z "$targets" ]; then
  echo "fuzz.sh: no fuzz targets configured" >&2
  exit 1
fi
# shellcheck disable=SC2086
cmake --build "$build" -j "$(nproc)" --target $targets

mkdir -p "$build/artifacts" "$build/logs"
pids=()
for t in $targets; do
  name="${t#fuzz_}"
  mkdir -p "$build/corpus/$name"
  seeds=()
  [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
  "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name-" "$build/corpus/$name" "${seeds[@]}" \
    >"$build/logs/$name.log" 2>&1 &
  pids+=("$!")
done

status=0
i=0
for t in $targets; do
  name="${t#fuzz_}"
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$name.log" | tail -1)
    echo "fuzz $name: ${runs:-?} inputs, no fault"
  else
    status=1
    echo "fuzz $name: FAULT (log $build/logs/$name.log)" >&2
    tail -n 40 "$build/logs/$name.log" >&2
  fi
  i=$((i + 1))
done
exit $status
