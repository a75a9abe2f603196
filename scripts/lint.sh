#!/usr/bin/env bash
# Checks that every C++ file follows .clang-format, and runs clang-tidy's
# bugprone and performance checks (.clang-tidy) over the production code.
# Needs a configured build folder (compile_commands.json): $BUILD_DIR or build/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cd "$root"

unformatted=()
while IFS= read -r f; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
done < <(git ls-files '*.cpp' '*.h')
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "Not formatted with clang-format (run clang-format -i on them):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! run-clang-tidy -j "$(nproc)" -p "$build" -quiet "^$root/(common|platform|power|geometric|shell)/" >"$log" 2>&1; then
  grep -E 'warning:|error:' "$log" | sed 's/\x1b\[[0-9;]*m//g' >&2 || cat "$log" >&2
  echo "clang-tidy found problems" >&2
  exit 1
fi
echo "format and clang-tidy: clean"
